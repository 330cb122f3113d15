#include "app/MainWindowView.h"

#include <QStackedWidget>
#include <QtDebug>

#include "app/MainController.h"
#include "app/MainWindow.h"

void TMainWindowView::Connect(TMainController& _Controller) {
    TMainController* c = &_Controller;
    QObject::connect(&FWindow, &TfrmMainFMX::FormShow, c, &TMainController::FormShow);
    QObject::connect(&FWindow, &TfrmMainFMX::FormClose, c, &TMainController::FormClose);
    QObject::connect(&FWindow, &TfrmMainFMX::btcConnexionClick, c,
                     &TMainController::btcConnexionClick);
    QObject::connect(&FWindow, &TfrmMainFMX::ckLancerAuDemarrageClick, c,
                     &TMainController::ckLancerAuDemarrageClick);
    QObject::connect(&FWindow, &TfrmMainFMX::SwitchStyleSwitch, c,
                     [c](bool) { c->SwitchStyleSwitch(); });
    QObject::connect(&FWindow, &TfrmMainFMX::cbLanguageChange, c,
                     [c](int) { c->cbLanguageChange(); });
    // ckReconnexionAuto has no handler: the link reads it when it re-evaluates its timer.
    // actStyle1Execute / actStyle2Execute load a style file: the themes' part of the window.
}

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

void TMainWindowView::SetLang(const QString& _Lang) {
    FWindow.SetLang(_Lang);
}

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

void TMainWindowView::ShowWarning(const QString& _Text) {
    FWindow.ShowWarning(_Text);
}

void TMainWindowView::ShowError(const QString& _Text, const QString& _Detail) {
    // The box shows the program's own text; the cause goes to the debug output.
    if (!_Detail.isEmpty()) {
        qWarning().noquote() << _Text << ":" << _Detail;
    }
    FWindow.ShowError(_Text);
}

void TMainWindowView::SwitchStyleSwitch(bool /*_Dark*/) {
    // The theme files and colours come with the themes' part of the window.
}

void TMainWindowView::ApplyLanguage() {
    // The channel panels' languages come with the channel panels.
}

void TMainWindowView::BuildChannelFrames(TModuleRelay* _Module) {
    // Until the channel panels exist, the page tells whether a board is there.
    FWindow.ClearChannelPanels();
    FWindow.SetNoRelayDetectedVisible(_Module == nullptr);
}

void TMainWindowView::FormShowMenu() {
    FWindow.FormShowMenu();
}
