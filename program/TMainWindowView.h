#pragma once
// The window front: the controller's view over TfrmMainFMX, and the window's operator events
// wired to the controller's handlers.

#include <QString>

#include "app/TMainView.h"

class TfrmMainFMX;
class TMainController;
class TThemeManager;
class TWebFront;

class TMainWindowView : public TMainView {
public:
    // Gives the window its theme manager, which answers the theme switch and the two style
    // shortcuts by itself.
    explicit TMainWindowView(TfrmMainFMX& _Window);

    // The window's events to _Controller's handlers (FormShow, FormClose when the window
    // closes, the connect button, the start-at-logon and immediate-switching check labels, the
    // language combo box, the boards page and the board selector, the race-control strip and the
    // failsafe row), the errors the window's parts caught to its error path, and the
    // race-control model to the strip, the failsafe row and the status bar.
    void Connect(TMainController& _Controller);
    // The settings page's web section to _Web: the stored address, what is served, the codes,
    // and the operator's address and new codes (asked through Confirm) back to it.
    void ConnectWeb(TWebFront& _Web);

    QString KorvanIP() const override;
    double KorvanPort() const override;
    bool ReconnexionAuto() const override;
    QString Lang() const override;

    void SetKorvanIP(const QString& _Text) override;
    void SetKorvanPort(double _Port) override;
    void SetReconnexionAuto(bool _Checked) override;
    void SetImmediateSwitching(bool _Checked) override;
    bool ImmediateSwitching() const override;
    void SetLancerAuDemarrage(bool _Checked) override;
    bool LancerAuDemarrage() const override;
    void SetSwitchStyle(bool _On) override;
    bool SwitchStyleOn() const override;
    void SetLanguageIndex(int _Index) override;
    int LanguageIndex() const override;
    void SetProtocolIndex(int _Index) override;
    int ProtocolIndex() const override;
    void SetLang(const QString& _Lang) override;
    void ShowChannelsPage() override;

    void SetVersionText(const QString& _Text) override;
    void SetFolderText(const QString& _Text) override;
    void SetSessionText(const QString& _Text) override;
    void SetFlagImageIndex(int _Index) override;
    void SetRelayLink(int _ImageIndex, const QString& _Text) override;
    void SetTimingIndicator(TLinkIndicatorColours _Colours) override;
    void SetConnectionCaption(const QString& _Caption) override;
    void SetTimingLinkAvailable(bool _Available) override;
    void SetLinkStatus(TLinkActivity _Activity, int _RetryInSeconds) override;

    void ShowWarning(const QString& _Text) override;
    void ShowError(const QString& _Text, const QString& _Detail = {}) override;

    void SetStyleFolder(const QString& _Folder) override;
    void SwitchStyleSwitch(bool _Dark) override;
    void ApplyLanguage(TModuleRelay* _CurrentModule) override;
    void BuildChannelFrames(TModuleRelay* _Module) override;
    void FormShowMenu() override;
    void ShowBoards(const std::vector<TBoardStatus>& _Boards, const QString& _CurrentId) override;
    bool Confirm(const QString& _Text) override;
    void ShowBoardError(const QString& _Text) override;

    TThemeManager& Theme() { return *FTheme; }

    // A stop asked from outside (SIGTERM, SIGINT): a modal message on screen is closed, later
    // messages go to the debug output only, and a shown window closes once the event loop
    // is back (FormClose, then the loop ends). Before the window is shown, the front checks
    // StopRequested after start-up.
    void RequestStop();
    bool StopRequested() const { return FStopRequested; }

private:
    void ConnectRaceControl(TMainController& _Controller);

    TfrmMainFMX& FWindow;
    TThemeManager* FTheme; // the window's child
    bool FStopRequested = false;
};
