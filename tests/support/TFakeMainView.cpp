/*
 * Records what the main controller tells the view instead of showing it: link statuses as short
 * words, errors joined with their detail, and the build and language hooks in call order, with
 * optional test callbacks run inside them. The constructor sets the port to -1, the language index
 * to -2 and the language to empty through the base setters. ForgetCalls clears the hook history
 * but keeps warnings, errors and questions.
 */
#include "tests/support/TFakeMainView.h"

#include "relay/TModuleRelay.h"

TFakeMainView::TFakeMainView() {
    SetKorvanPort(-1);
    SetLanguageIndex(-2);
    SetLang(QString());
}

void TFakeMainView::ForgetCalls() {
    StyleSwitches.clear();
    Builds.clear();
    Calls.clear();
    LinkStatuses.clear();
}

void TFakeMainView::SetRelayLink(int _ImageIndex, const QString& _Text) {
    LinkImage = _ImageIndex;
    LinkText = _Text;
}

void TFakeMainView::SetLinkStatus(TLinkActivity _Activity, int _RetryInSeconds) {
    switch (_Activity) {
    case TLinkActivity::laConnected:
        LinkStatuses << QStringLiteral("connected");
        return;
    case TLinkActivity::laConnecting:
        LinkStatuses << QStringLiteral("connecting");
        return;
    case TLinkActivity::laRetrying:
        LinkStatuses << QStringLiteral("retrying %1").arg(_RetryInSeconds);
        return;
    case TLinkActivity::laIdle:
        LinkStatuses << QStringLiteral("idle");
        // Any activity value not listed adds nothing.
        return;
    }
}

void TFakeMainView::ShowError(const QString& _Text, const QString& _Detail) {
    // An empty detail leaves the text alone, giving "text" rather than "text | ".
    Errors << (_Detail.isEmpty() ? _Text : _Text + QStringLiteral(" | ") + _Detail);
}

void TFakeMainView::ApplyLanguage(TModuleRelay* _Module) {
    Calls << QStringLiteral("ApplyLanguage");
    if (OnApplyLanguage) {
        OnApplyLanguage(_Module);
    }
}

void TFakeMainView::BuildChannelFrames(TModuleRelay* _Module) {
    Calls << QStringLiteral("BuildChannelFrames");
    // A null module is recorded as an empty identifier and makes LastBuilt null.
    Builds.push_back(_Module != nullptr ? _Module->Id() : QString());
    LastBuilt = _Module;
    if (OnBuild) {
        // The callback runs after the call is recorded, so it already sees its own entry in Calls
        // and Builds.
        OnBuild();
    }
}

void TFakeMainView::ShowBoards(const std::vector<TBoardStatus>& _Boards,
                               const QString& _CurrentId) {
    ShownBoards = _Boards;
    ShownCurrent = _CurrentId;
    ++BoardShows;
}

bool TFakeMainView::Confirm(const QString& _Text) {
    Questions << _Text;
    // The question is recorded whatever the answer.
    return ConfirmAnswer;
}
