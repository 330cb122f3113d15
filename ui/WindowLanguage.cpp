/*
 * Puts the main window's texts into a language. InstallWindowLanguage runs once, hooking the
 * widget captions and activating the main window's list in the system language. ApplyLanguage then
 * switches languages later on. It uses the main window's list when no relay module is current, and
 * the channel panels' list otherwise. Around that switch, TConnectCaptionGuard notes whether
 * btcConnexion reads connect or disconnect, and writes that same state back in the new language.
 * The link status is written again last.
 */
#include "ui/WindowLanguage.h"

#include <QPushButton>

#include "feed/TTimingLink.h"
#include "presentation/TLang.h"
#include "presentation/TLangEngine.h"
#include "relay/TModuleRelay.h"
#include "ui/ChannelFrames.h"
#include "ui/TExpander.h"
#include "ui/TFrameCanal.h"
#include "ui/TGraphicCheckLabel.h"
#include "ui/TWidgetCaption.h"
#include "ui/TfrmMainFMX.h"

namespace {

const QString ReconnexionSource = QStringLiteral("Reconnexion Automatique");
const QString ImmediateSource = QStringLiteral("Commutation imm\u00E9diate");

void SetCheckCaptions(TGraphicCheckLabel* _Label, const QString& _Source, const TLang& _Table,
                      const QString& _Lang) {
    // With no list for _Lang, or no entry for _Source, the French source text stays as the
    // caption.
    const TLangList* list = _Table.List(_Lang);
    const QString caption = list != nullptr ? list->Lookup(_Source).value_or(_Source) : _Source;
    // The same text goes to both states, so the label reads alike checked or not.
    _Label->SetCaptionChecked(caption);
    _Label->SetCaptionUnchecked(caption);
}

// The check labels, which the lists do not reach.
void SetCheckLabelCaptions(TfrmMainFMX& _Window, const TLang& _Table, const QString& _Lang) {
    SetCheckCaptions(_Window.ckReconnexionAuto, ReconnexionSource, _Table, _Lang);
    SetCheckCaptions(_Window.ckImmediateSwitching, ImmediateSource, _Table, _Lang);
    SetCheckCaptions(_Window.ckLancerAuDemarrage, TfrmMainFMX::StartAtLoginCaption(), _Table,
                     _Lang);
}

} // namespace

TConnectCaptionGuard::TConnectCaptionGuard(TfrmMainFMX& _Window)
    : FWindow(_Window), FKind(TKind::ccOther) {
    const QString caption = _Window.btcConnexion->text();
    // Every language is tried, and a later match overrides an earlier one. Anything that matches
    // no language stays ccOther.
    for (const QString& lang : LangCodes()) {
        if (caption == TTimingLink::ConnectCaption(lang)) {
            FKind = TKind::ccConnect;
        } else if (caption == TTimingLink::DisconnectCaption(lang)) {
            FKind = TKind::ccDisconnect;
        }
    }
    // The designed names count too, so a caption never yet translated is still recognised.
    if (caption == QLatin1String("btConnecter")) {
        FKind = TKind::ccConnect;
    } else if (caption == QLatin1String("btDeconnecter")) {
        FKind = TKind::ccDisconnect;
    }
}

void TConnectCaptionGuard::Restore(const QString& _Lang) {
    // ccOther writes nothing and keeps the button's current text.
    if (FKind == TKind::ccConnect) {
        FWindow.SetConnectionCaption(TTimingLink::ConnectCaption(_Lang));
    } else if (FKind == TKind::ccDisconnect) {
        FWindow.SetConnectionCaption(TTimingLink::DisconnectCaption(_Lang));
    }
}

void InstallWindowLanguage(TfrmMainFMX& _Window) {
    TWidgetCaption::InstallAll(&_Window);
    TLangEngine::Global().Activate(MainWindowLang(), SystemUiLangCode());
}

void ApplyLanguage(TfrmMainFMX& _Window, TModuleRelay* _CurrentModule, const QString& _Lang) {
    TConnectCaptionGuard button(_Window);
    TLangEngine& engine = TLangEngine::Global();
    if (_CurrentModule == nullptr) {
        engine.Activate(MainWindowLang(), _Lang);
        SetCheckLabelCaptions(_Window, MainWindowLang(), _Lang);
    } else {
        bool found = false;
        // The channel list is activated once per panel found. Each expander gets its caption by
        // its channel index, and indices with no frame are skipped.
        for (int i = 0; i < _CurrentModule->NbCanal(); ++i) {
            TFrameCanal* panel = FindChannelFrame(_Window, i);
            if (panel == nullptr) {
                continue;
            }
            found = true;
            engine.Activate(ChannelPanelLang(), _Lang);
            panel->Expander1->SetCaption(ExpanderCaption(ChannelPanelLang(), _Lang, i));
        }
        // With no panel found, the check labels keep their previous captions.
        if (found) {
            SetCheckLabelCaptions(_Window, ChannelPanelLang(), _Lang);
        }
    }
    button.Restore(_Lang);
    _Window.ShowLinkStatus();
}
