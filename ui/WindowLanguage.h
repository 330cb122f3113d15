#pragma once
// The window's language: which translation list is active, and the captions that the lists do
// not reach (expander headers, the two check labels, the connect button). The
// language combo box's change is the controller's (TMainController::cbLanguageChange), which
// comes here through its view's ApplyLanguage.
//
// Two tables (presentation/TLang.h): the main window's and the channel panels'. With a current
// board the channel-panel list for the chosen language is active (every build of the panels makes
// it so); without one, the main-window list for it is, so that a choice applies at once.

#include <QString>

class TfrmMainFMX;
class TModuleRelay;

// At the window's creation: every translatable caption of the window takes part in the active
// list, and the main-window list for the system's language becomes active (none when the
// system speaks neither French nor English: the captions show as designed).
void InstallWindowLanguage(TfrmMainFMX& _Window);

// Re-applies _Lang ("fr" or "en"). With a current board: for each of its panels that is there,
// the channel-panel list becomes active and the expander caption is set again; then both
// captions of ckReconnexionAuto and of ckLancerAuDemarrage follow that list. Without one: the
// main-window list becomes active and both check labels follow it. Either way the connect button
// keeps its caption, in _Lang (TConnectCaptionGuard), and the link status is written again in
// the window's FLang.
void ApplyLanguage(TfrmMainFMX& _Window, TModuleRelay* _CurrentModule, const QString& _Lang);

// The connect button's captions through a change of the active list. The lists carry them
// through the keys "btConnecter" and "btDeconnecter" of the channel-panel table only, so the
// main-window lists would show a key, or turn "CONNECT" into the translation of "CONNEXION".
// Taken before the change, Restore writes the caption again in _Lang when the button said
// connect or disconnect (in either language, or as a key); any other caption is left as the
// lists made it.
class TConnectCaptionGuard {
public:
    explicit TConnectCaptionGuard(TfrmMainFMX& _Window);
    void Restore(const QString& _Lang);

private:
    enum class TKind { ccOther, ccConnect, ccDisconnect };
    TfrmMainFMX& FWindow;
    TKind FKind;
};
