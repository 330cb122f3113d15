/*
 * Adapts the window to the controller's view calls, mostly by forwarding each call to the
 * TfrmMainFMX member of the same name. Connect wires the window's signals to the controller's
 * slots; ConnectRaceControl ties the race-control model to the strip and the failsafe row in both
 * directions; ConnectWeb does the same for the web front and the settings box. FStopRequested is
 * the one piece of state the view keeps. Once RequestStop sets it, warnings and errors reach only
 * the debug output, and no new modal box opens.
 */
#include "program/TMainWindowView.h"

#include <QApplication>
#include <QDialog>
#include <QStackedWidget>
#include <QtDebug>

#include "app/TMainController.h"
#include "presentation/StyleFolder.h"
#include "ui/BoardsPage.h"
#include "ui/ChannelFrames.h"
#include "ui/TFailsafeRow.h"
#include "ui/TRaceControlStrip.h"
#include "ui/TThemeManager.h"
#include "ui/TWebSettingsBox.h"
#include "ui/TfrmMainFMX.h"
#include "ui/WindowLanguage.h"
#include "web/TWebFront.h"

TMainWindowView::TMainWindowView(TfrmMainFMX& _Window)
    : FWindow(_Window), FTheme(new TThemeManager(_Window)) {}

// Every connection uses the controller as its context, so it ends when the controller is
// destroyed. The combo boxes' index argument is dropped, because cbLanguageChange and
// cbProtocolChange take none.
void TMainWindowView::Connect(TMainController& _Controller) {
    TMainController* c = &_Controller;
    QObject::connect(&FWindow, &TfrmMainFMX::FormShow, c, &TMainController::FormShow);
    QObject::connect(&FWindow, &TfrmMainFMX::FormClose, c, &TMainController::FormClose);
    QObject::connect(&FWindow, &TfrmMainFMX::btcConnexionClick, c,
                     &TMainController::btcConnexionClick);
    QObject::connect(&FWindow, &TfrmMainFMX::ckLancerAuDemarrageClick, c,
                     &TMainController::ckLancerAuDemarrageClick);
    QObject::connect(&FWindow, &TfrmMainFMX::ckImmediateSwitchingClick, c,
                     &TMainController::ckImmediateSwitchingClick);
    QObject::connect(&FWindow, &TfrmMainFMX::cbLanguageChange, c,
                     [c](int) { c->cbLanguageChange(); });
    QObject::connect(&FWindow, &TfrmMainFMX::cbProtocolChange, c,
                     [c](int) { c->cbProtocolChange(); });
    QObject::connect(&FWindow, &TfrmMainFMX::ErrorRaised, c,
                     [c](const QString& _Text) { c->ReportError(_Text); });
    // The board is selected in the controller before CornerButton1Click runs, so that call follows
    // the new selection.
    QObject::connect(&FWindow, &TfrmMainFMX::BoardConfigureClick, c, [this, c](const QString& _Id) {
        c->SelectBoard(_Id);
        FWindow.CornerButton1Click();
    });
    QObject::connect(&FWindow, &TfrmMainFMX::cbBoardChange, c, &TMainController::SelectBoard);
    QObject::connect(&FWindow, &TfrmMainFMX::BoardLabelEdit, c, &TMainController::SetBoardLabel);
    // When AskNewBoardId is unset or returns nullopt (no answer), no rename is asked of the
    // controller.
    QObject::connect(&FWindow, &TfrmMainFMX::BoardNewIdClick, c,
                     [this, c](const QByteArray& _Path, const QString& _Id) {
                         const std::optional<QString> id =
                             FWindow.AskNewBoardId ? FWindow.AskNewBoardId(_Id) : std::nullopt;
                         if (id) {
                             // By path: the board's identifier may be shared.
                             c->RenameBoard(QString::fromLocal8Bit(_Path), *id);
                         }
                     });
    ConnectRaceControl(_Controller);
    // ckReconnexionAuto has no handler: the link reads it when it re-evaluates its timer.
    // SwitchStyleSwitch, actStyle1Execute and actStyle2Execute go to the theme manager.
}

void TMainWindowView::ConnectRaceControl(TMainController& _Controller) {
    TMainController* c = &_Controller;
    TRaceControl* race = &_Controller.RaceControl();
    TRaceControlStrip* strip = FWindow.RaceControlStrip;
    TFailsafeRow* failsafe = FWindow.FailsafeRow;
    // The operator's flags and the failsafe setting go to the model; what it holds comes back
    // the same way for every front.
    QObject::connect(strip, &TRaceControlStrip::FlagClicked, race, &TRaceControl::SetManualFlag);
    QObject::connect(strip, &TRaceControlStrip::BackToTimingClicked, race,
                     &TRaceControl::ReturnToTiming);
    // The failsafe row is set back from the model after every edit, whether the controller took it
    // or not. The row therefore never keeps a value the model refused.
    QObject::connect(failsafe, &TFailsafeRow::Changed, c,
                     [c, race, failsafe](std::optional<TEtatCourse> _Flag, const QString& _DelayS) {
                         // Refused (told by the controller): the setting in force again;
                         // taken: as the model holds it ("010" shows as "10").
                         c->SetFailsafe(_Flag, _DelayS);
                         failsafe->SetSetting(race->Failsafe().Flag, race->Failsafe().DelayS);
                     });
    const auto showFlag = [this, race] {
        FWindow.SetFlagSource(race->Source());
        FWindow.RaceControlStrip->ShowFlag(race->Flag(), race->Source());
    };
    const auto showTiming = [this, race] {
        FWindow.RaceControlStrip->ShowTiming(race->TimingFlag(), race->LinkConnected(),
                                             race->TimingLost());
    };
    const auto showFailsafe = [this, race] {
        FWindow.FailsafeRow->SetSetting(race->Failsafe().Flag, race->Failsafe().DelayS);
    };
    // The window is the context object, so these updates stop when the window is destroyed.
    QObject::connect(race, &TRaceControl::FlagChanged, &FWindow, showFlag);
    QObject::connect(race, &TRaceControl::TimingChanged, &FWindow, showTiming);
    QObject::connect(race, &TRaceControl::FailsafeChanged, &FWindow, showFailsafe);
    // The three calls show the model's current state at once, without waiting for its first change
    // signal.
    showFlag();
    showTiming();
    showFailsafe();
}

// The getters and setters from here to SetLinkStatus only forward to the window; the view keeps no
// copy of any value.
QString TMainWindowView::KorvanIP() const {
    return FWindow.KorvanIP();
}

double TMainWindowView::KorvanPort() const {
    return FWindow.KorvanPort();
}

bool TMainWindowView::ReconnexionAuto() const {
    return FWindow.ReconnexionAuto();
}

QString TMainWindowView::Lang() const {
    return FWindow.Lang();
}

void TMainWindowView::SetKorvanIP(const QString& _Text) {
    FWindow.SetKorvanIP(_Text);
}

void TMainWindowView::SetKorvanPort(double _Port) {
    FWindow.SetKorvanPort(_Port);
}

void TMainWindowView::SetReconnexionAuto(bool _Checked) {
    FWindow.SetReconnexionAuto(_Checked);
}

void TMainWindowView::SetImmediateSwitching(bool _Checked) {
    FWindow.SetImmediateSwitching(_Checked);
}

bool TMainWindowView::ImmediateSwitching() const {
    return FWindow.ImmediateSwitching();
}

void TMainWindowView::SetLancerAuDemarrage(bool _Checked) {
    FWindow.SetLancerAuDemarrage(_Checked);
}

bool TMainWindowView::LancerAuDemarrage() const {
    return FWindow.LancerAuDemarrage();
}

void TMainWindowView::SetSwitchStyle(bool _On) {
    FWindow.SetSwitchStyle(_On);
}

bool TMainWindowView::SwitchStyleOn() const {
    return FWindow.SwitchStyleOn();
}

void TMainWindowView::SetLanguageIndex(int _Index) {
    FWindow.SetLanguageIndex(_Index);
}

int TMainWindowView::LanguageIndex() const {
    return FWindow.LanguageIndex();
}

void TMainWindowView::SetProtocolIndex(int _Index) {
    FWindow.SetProtocolIndex(_Index);
}

int TMainWindowView::ProtocolIndex() const {
    return FWindow.ProtocolIndex();
}

void TMainWindowView::SetLang(const QString& _Lang) {
    FWindow.SetLang(_Lang);
}

// The channels page is TabItem1 of TabControl1.
void TMainWindowView::ShowChannelsPage() {
    FWindow.TabControl1->setCurrentWidget(FWindow.TabItem1);
}

void TMainWindowView::SetVersionText(const QString& _Text) {
    FWindow.SetVersionText(_Text);
}

void TMainWindowView::SetFolderText(const QString& _Text) {
    FWindow.SetFolderText(_Text);
}

void TMainWindowView::SetSessionText(const QString& _Text) {
    FWindow.SetSessionText(_Text);
}

void TMainWindowView::SetFlagImageIndex(int _Index) {
    FWindow.SetFlagImageIndex(_Index);
}

void TMainWindowView::SetRelayLink(int _ImageIndex, const QString& _Text) {
    FWindow.SetRelayLink(_ImageIndex, _Text);
}

void TMainWindowView::SetTimingIndicator(TLinkIndicatorColours _Colours) {
    FWindow.SetTimingIndicator(_Colours.Fill, _Colours.Font);
}

void TMainWindowView::SetConnectionCaption(const QString& _Caption) {
    FWindow.SetConnectionCaption(_Caption);
}

void TMainWindowView::SetTimingLinkAvailable(bool _Available) {
    FWindow.SetTimingLinkAvailable(_Available);
}

void TMainWindowView::SetLinkStatus(TLinkActivity _Activity, int _RetryInSeconds) {
    FWindow.SetLinkStatus(_Activity, _RetryInSeconds);
}

void TMainWindowView::ShowWarning(const QString& _Text) {
    // Also to the debug output, so a session's log keeps it.
    qWarning().noquote() << _Text;
    // After RequestStop, a warning box would open a modal loop of its own during the shutdown, so
    // the text reaches only the debug output.
    if (!FStopRequested) {
        FWindow.ShowWarning(_Text);
    }
}

void TMainWindowView::ShowError(const QString& _Text, const QString& _Detail) {
    // The box shows the program's own text; the debug output gets it with its cause.
    if (_Detail.isEmpty()) {
        qWarning().noquote() << _Text;
    } else {
        qWarning().noquote() << _Text << ":" << _Detail;
    }
    // Only _Text reaches the box; _Detail is seen in the debug output alone.
    if (!FStopRequested) {
        FWindow.ShowError(_Text);
    }
}

// The flag is set first, so no message opened while dialogs close can start a new modal loop. Each
// rejected dialog's exec returns to the code that opened it. The window is closed by a queued
// call, which runs once the event loop gets back to it. During start-up the window is not visible
// yet: nothing is closed, and RunWindow reads StopRequested instead.
void TMainWindowView::RequestStop() {
    FStopRequested = true;
    // A modal message runs an event loop of its own: closed, it lets the code that opened it
    // go on, and no later message opens (see ShowError).
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows) {
        // Only visible QDialog top-level widgets are rejected; other top-level widgets and hidden
        // dialogs are left alone.
        if (auto* dialog = qobject_cast<QDialog*>(w); dialog != nullptr && dialog->isVisible()) {
            dialog->reject();
        }
    }
    if (FWindow.isVisible()) {
        QMetaObject::invokeMethod(&FWindow, &QWidget::close, Qt::QueuedConnection);
    }
}

void TMainWindowView::SetStyleFolder(const QString& _Folder) {
    // A new user gets the shipped style files. Without them the built-in look stays, which is
    // no reason for a message at every start: the cause goes to the debug output.
    const QString error = EnsureStyleFolder(_Folder);
    if (!error.isEmpty()) {
        qWarning().noquote() << "Style folder:" << error;
    }
    // The folder goes to the theme manager even when EnsureStyleFolder reported an error.
    FTheme->SetStyleFolder(_Folder);
}

void TMainWindowView::SwitchStyleSwitch(bool _Dark) {
    FTheme->SwitchStyleSwitch(_Dark);
}

// The language is read from the window, so a SetLang made before this call decides what is
// applied. The channel page, the boards page and the race-control texts all get the same language.
void TMainWindowView::ApplyLanguage(TModuleRelay* _CurrentModule) {
    ::ApplyLanguage(FWindow, _CurrentModule, FWindow.Lang());
    ::ApplyBoardsLanguage(FWindow, FWindow.Lang());
    FWindow.ApplyRaceControlLanguage();
}

// The frames are built in the window's current language, as read from Lang.
void TMainWindowView::BuildChannelFrames(TModuleRelay* _Module) {
    ::BuildChannelFrames(FWindow, _Module, FWindow.Lang());
}

void TMainWindowView::FormShowMenu() {
    FWindow.FormShowMenu();
}

void TMainWindowView::ShowBoards(const std::vector<TBoardStatus>& _Boards,
                                 const QString& _CurrentId) {
    ::ShowBoards(FWindow, _Boards, _CurrentId, FWindow.Lang());
}

// Without an AskYesNo handler the answer is no, and no question is shown.
bool TMainWindowView::Confirm(const QString& _Text) {
    return FWindow.AskYesNo && FWindow.AskYesNo(_Text);
}

void TMainWindowView::ShowBoardError(const QString& _Text) {
    // The board's row says so in red; a box a second would stop the operator.
    qWarning().noquote() << _Text;
}

// show reads everything from the web front: the address stored in the controller, what is served,
// whether the command line holds it, and the codes. It runs once now and again on every Changed.
// The box's questions go through Confirm, so with no AskYesNo handler every question is answered
// no.
void TMainWindowView::ConnectWeb(TWebFront& _Web) {
    TWebSettingsBox* box = FWindow.WebSettings;
    const auto show = [box, &_Web] {
        box->SetAddress(_Web.Controller().StoredWebAddress());
        box->SetServed(_Web.Listening(), _Web.HeldByCommandLine());
        const TWebCodes codes = _Web.Codes();
        box->SetCodes(codes.View, codes.Control);
    };
    show();
    box->Confirm = [this](const QString& _Question) { return Confirm(_Question); };
    QObject::connect(&_Web, &TWebFront::Changed, box, show);
    QObject::connect(box, &TWebSettingsBox::AddressEdited, &_Web,
                     [box, &_Web](const QString& _Text) {
                         // SetAddress returns false when it refuses the text; the box then shows
                         // the stored address again in place of the operator's edit.
                         if (!_Web.SetAddress(_Text)) {
                             // Refused and said: the address in force comes back.
                             box->SetAddress(_Web.Controller().StoredWebAddress());
                         }
                     });
    // The web front is the context object: when it is destroyed, this connection and the address
    // connection above end with it.
    QObject::connect(box, &TWebSettingsBox::NewCodesAsked, &_Web, [&_Web] { _Web.RenewCodes(); });
}
