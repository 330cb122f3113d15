#pragma once
// The front the tests and benchmarks put behind the main controller: the settings fields as
// plain values (TSettingsView), every display call and hook recorded, nothing shown. Values
// start where no front would set them ("<unset>", -2, no language), so a test sees what the
// controller wrote and what it left alone.

#include <functional>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "app/TSettingsView.h"

class TFakeMainView : public TSettingsView {
public:
    TFakeMainView();

    bool ChannelsPage = false;
    // Status display
    QString Version;
    QString Folder = QStringLiteral("<unset>");
    QString Session = QStringLiteral("<unset>");
    int Flag = -2;
    int LinkImage = -2;
    QString LinkText;
    std::optional<TLinkIndicatorColours> Indicator;
    QString Caption;
    // Every link status shown, as "connected", "connecting", "retrying 2", "idle".
    QStringList LinkStatuses;
    // Messages; an error is "text | detail" when it has a detail.
    QStringList Warnings;
    QStringList Errors;
    // Hooks
    QString StyleFolder;
    std::vector<bool> StyleSwitches;
    std::vector<QString> Builds; // the board identifier, "" for none
    TModuleRelay* LastBuilt = nullptr;
    int MenuShows = 0;
    QStringList Calls; // BuildChannelFrames and ApplyLanguage, in order
    // Boards: the last list shown and its current board, how often; the questions asked and
    // the answer they get.
    std::vector<TBoardStatus> ShownBoards;
    QString ShownCurrent;
    int BoardShows = 0;
    QStringList Questions;
    bool ConfirmAnswer = false;
    // Run inside the hooks, for tests that check or fail there.
    std::function<void()> OnBuild;
    std::function<void(TModuleRelay*)> OnApplyLanguage;

    // Forgets the hooks' history (not the messages): a long run keeps its memory flat.
    void ForgetCalls();

    void ShowChannelsPage() override { ChannelsPage = true; }
    void SetVersionText(const QString& _Text) override { Version = _Text; }
    void SetFolderText(const QString& _Text) override { Folder = _Text; }
    void SetSessionText(const QString& _Text) override { Session = _Text; }
    void SetFlagImageIndex(int _Index) override { Flag = _Index; }
    void SetRelayLink(int _ImageIndex, const QString& _Text) override;
    void SetTimingIndicator(TLinkIndicatorColours _Colours) override { Indicator = _Colours; }
    void SetConnectionCaption(const QString& _Caption) override { Caption = _Caption; }
    void SetLinkStatus(TLinkActivity _Activity, int _RetryInSeconds) override;
    void ShowWarning(const QString& _Text) override { Warnings << _Text; }
    void ShowError(const QString& _Text, const QString& _Detail) override;
    void SetStyleFolder(const QString& _Folder) override { StyleFolder = _Folder; }
    void SwitchStyleSwitch(bool _Dark) override { StyleSwitches.push_back(_Dark); }
    void ApplyLanguage(TModuleRelay* _Module) override;
    void BuildChannelFrames(TModuleRelay* _Module) override;
    void FormShowMenu() override { ++MenuShows; }
    void ShowBoards(const std::vector<TBoardStatus>& _Boards, const QString& _CurrentId) override;
    bool Confirm(const QString& _Text) override;
};
