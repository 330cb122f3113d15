#pragma once
// What the main controller needs of a front: the settings-page fields it restores at start and
// stores at closing, the status display, the two modal messages and the hooks of the window's
// own operations (theme, language, channel panels, menu). The window implements it over its
// widgets, the headless console over plain values and the event log, tests over a fake.
//
// The timing link reads the settings fields through the TTimingLinkSettings part, at the
// moment it needs them. Setting a field from the controller runs no handler of the front.

#include <vector>

#include <QString>

#include "feed/TTimingLink.h"
#include "feed/TTimingLinkSettings.h"
#include "relay/TBoardStatus.h"

class TModuleRelay;

class TMainView : public TTimingLinkSettings {
public:
    // ---- Settings page ----------------------------------------------------------------------
    virtual void SetKorvanIP(const QString& _Text) = 0;
    // The port box holds 0 to 65535.
    virtual void SetKorvanPort(double _Port) = 0;
    virtual void SetReconnexionAuto(bool _Checked) = 0;
    // Immediate switching: the feed read as it arrives, a completed block checked at once.
    virtual void SetImmediateSwitching(bool _Checked) = 0;
    virtual bool ImmediateSwitching() const = 0;
    virtual void SetLancerAuDemarrage(bool _Checked) = 0;
    virtual bool LancerAuDemarrage() const = 0;
    // SwitchStyle: on is the dark theme.
    virtual void SetSwitchStyle(bool _On) = 0;
    virtual bool SwitchStyleOn() const = 0;
    // cbLanguage's item: 0 "Français", 1 "Anglais", -1 none.
    virtual void SetLanguageIndex(int _Index) = 0;
    virtual int LanguageIndex() const = 0;
    // cbProtocol's item: the timing protocol's ordinal (TTimingProtocol), -1 none.
    virtual void SetProtocolIndex(int _Index) = 0;
    virtual int ProtocolIndex() const = 0;
    // FLang as the front and the link read it.
    virtual void SetLang(const QString& _Lang) = 0;
    // Makes the channels page (TabItem1) the active page.
    virtual void ShowChannelsPage() = 0;

    // ---- Status display ---------------------------------------------------------------------
    virtual void SetVersionText(const QString& _Text) = 0;                // lblVersion
    virtual void SetFolderText(const QString& _Text) = 0;                 // lblDossier
    virtual void SetSessionText(const QString& _Text) = 0;                // lblSession
    virtual void SetFlagImageIndex(int _Index) = 0;                       // imgDrapeau, -1 none
    virtual void SetRelayLink(int _ImageIndex, const QString& _Text) = 0; // imgLink, lblEtatLink
    virtual void SetTimingIndicator(TLinkIndicatorColours _Colours) = 0;  // rtKorvanCouleur
    virtual void SetConnectionCaption(const QString& _Caption) = 0;       // btcConnexion
    // What the link is doing, in words on the settings page; _RetryInSeconds counts down to the
    // next attempt while retrying (0 otherwise).
    virtual void SetLinkStatus(TLinkActivity _Activity, int _RetryInSeconds) = 0;
    // False in a follower (no timing link): the connect control is disabled.
    virtual void SetTimingLinkAvailable(bool /*_Available*/) {}

    // ---- Messages ---------------------------------------------------------------------------
    // A warning (the connection failure of an attempt the operator started, a rebuilt
    // database): modal warning with OK in the window, an error line of the event log headless.
    virtual void ShowWarning(const QString& _Text) = 0;
    // An error: modal error message with OK in the window, an error line of the event log
    // headless. _Detail (may be empty) is what the log adds; the window's box shows _Text.
    virtual void ShowError(const QString& _Text, const QString& _Detail = {}) = 0;

    // ---- Hooks of the window's own operations -----------------------------------------------
    // Where the style files are: the data folder's "Styles" folder, with a final separator.
    virtual void SetStyleFolder(const QString& _Folder) = 0;
    // Applies the light (false) or dark (true) theme.
    virtual void SwitchStyleSwitch(bool _Dark) = 0;
    // Re-applies FLang to the captions, with the current board's panels (null: none).
    virtual void ApplyLanguage(TModuleRelay* _CurrentModule) = 0;
    // Rebuilds the channel panels for _Module, or shows that no relay is detected (null).
    // _Module belongs to the relay list and is valid until its next change.
    virtual void BuildChannelFrames(TModuleRelay* _Module) = 0;
    // When first shown: the channels button pressed, the others released, and the settings
    // button's glyph fading in.
    virtual void FormShowMenu() = 0;

    // ---- Boards (a front without a boards page keeps the defaults) --------------------------
    // Every connected board, listed or not, and the identifier of the board the channels page
    // shows (empty: none); again after every change of what they show.
    virtual void ShowBoards(const std::vector<TBoardStatus>& /*_Boards*/,
                            const QString& /*_CurrentId*/) {}
    // Asks the operator a yes/no question (taking over a stored configuration). Nobody to
    // ask: no.
    virtual bool Confirm(const QString& /*_Text*/) { return false; }
    // A fault of one board that its row on the boards page shows: the window does not stop
    // the operator with a box for it; elsewhere it is an error like any other.
    virtual void ShowBoardError(const QString& _Text) { ShowError(_Text); }
};
