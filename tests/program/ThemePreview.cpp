// Renders the channels page (a simulated two-channel board) and the settings page in the light
// and dark themes, in French and in English, the race-control strip with a manual flag held and
// with the failsafe's, then the boards page with three simulated boards (an eight-relay one, two
// sharing an identifier) and the channels page with its board selector, into PNG files:
//   marnox_theme_preview OUTPUT_FOLDER [STYLE_FOLDER]
// STYLE_FOLDER defaults to the shipped style files, copied into a throw-away data folder. Run
// it under xvfb-run for the X11 font stack, or with QT_QPA_PLATFORM=offscreen.
#include <cstdio>
#include <memory>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include "app/TMainController.h"
#include "feed/TTimingLink.h"
#include "presentation/StyleFolder.h"
#include "program/TMainWindowView.h"
#include "relay/TCanalRelay.h"
#include "relay/TModuleRelay.h"
#include "relay/TRelayList.h"
#include "relay/TSimulatedBoardSource.h"
#include "relay/hid/THidDeviceController.h"
#include "tests/support/EventLoop.h"
#include "ui/ChannelFrames.h"
#include "ui/TFailsafeRow.h"
#include "ui/TFrameCanal.h"
#include "ui/TFrameParamEtat.h"
#include "ui/TMqttSettingsBox.h"
#include "ui/TRaceControlStrip.h"
#include "ui/TThemeManager.h"
#include "ui/TWebSettingsBox.h"
#include "ui/TfrmMainFMX.h"

namespace {

bool Save(QWidget& _Widget, const QString& _Path) {
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
    }
    const bool ok = _Widget.grab().save(_Path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(_Path));
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);
    QTemporaryDir data;
    if (!data.isValid()) {
        return 1;
    }
    QString styles = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    if (styles.isEmpty()) {
        styles = data.filePath(QStringLiteral("Styles"));
        const QString error = EnsureStyleFolder(styles);
        if (!error.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    }

    // The program on the throw-away data folder with one simulated two-channel board. It
    // writes no settings, and its front's events are not wired: no connection attempt.
    TSimulatedBoardSource* source = nullptr;
    TMainControllerOptions options;
    options.DataDir = data.path();
    options.WriteSettings = false;
    options.DMOptions.ExePath = data.filePath(QStringLiteral("Marnox"));
    options.HidController = [&source] {
        auto hid = std::make_unique<THidDeviceController>(
            std::vector<std::unique_ptr<THidDeviceSource>>{});
        source = hid->AddSource(std::make_unique<TSimulatedBoardSource>());
        return hid;
    };
    TfrmMainFMX window;
    TMainWindowView view(window);
    TMainController controller(view, std::move(options));
    controller.FormCreate();
    if (controller.Terminated()) {
        return 1;
    }
    // The stored settings may ask for automatic reconnection: not here.
    window.SetReconnexionAuto(false);
    controller.TimingLink().UpdateReconnectTimer();
    view.Theme().SetStyleFolder(styles);

    // The board arrives with a configuration worth showing.
    source->AddBoard(QStringLiteral("BITFT"), 2);
    Pump();
    TModuleRelay* module = controller.CurrentModule();
    if (module == nullptr) {
        std::fprintf(stderr, "the simulated board was not listed\n");
        return 1;
    }
    TCanalRelay* lights = module->GetCanaux(0);
    lights->SetLibelle(QStringLiteral("Feux de piste"));
    lights->EditAction(ecNull, tarOFF);
    lights->EditAction(ecVert, tarON);
    lights->EditAction(ecJaune, tarTempo);
    lights->EditDuree(ecJaune, 30);
    lights->EditAction(ecRouge, tarFlash); // flashing, with its line under the row
    lights->EditPeriode(ecRouge, 500);
    lights->EditAction(ecDamier, tarTempo);
    lights->EditDuree(ecDamier, 5);
    lights->EditAction(ecStop, tarOFF);
    TCanalRelay* siren = module->GetCanaux(1);
    siren->SetLibelle(QStringLiteral("Sir\u00E8ne"));
    siren->SetActif(false);

    window.SetFolderText(QStringLiteral("24H KARTING"));
    window.SetSessionText(QStringLiteral("ESSAIS LIBRES 2"));
    window.SetFlagImageIndex(1);
    window.SetRelayLink(1, QStringLiteral("LINK"));
    const auto connected = TTimingLink::IndicatorColours(true);
    window.SetTimingIndicator(connected.Fill, connected.Font);
    window.SetVersionText(QStringLiteral("0.9.8.0 BETA"));
    window.SetKorvanIP(QStringLiteral("192.168.1.20"));
    window.SetKorvanPort(14000);
    window.SetReconnexionAuto(true);
    window.SetLancerAuDemarrage(false);
    window.SetConnectionCaption(QStringLiteral("DISCONNECT"));
    window.SetLinkStatus(TLinkActivity::laConnected, 0);
    window.RaceControlStrip->ShowTiming(ecVert, true, false);
    window.FailsafeRow->SetSetting(ecRouge, 10);
    window.show();
    window.FormShowMenu();
    window.GlyphAnimation()->setCurrentTime(window.GlyphAnimation()->duration());

    bool ok = true;
    for (const bool dark : {false, true}) {
        view.SwitchStyleSwitch(dark);
        for (const int lang : {0, 1}) {
            // The operator's choice, then the panels afresh as an arrival builds them (no test
            // left under way from the last picture).
            window.SetLanguageIndex(lang);
            controller.cbLanguageChange();
            const QString code = controller.Lang();
            view.BuildChannelFrames(module);
            view.ApplyLanguage(module);
            // A test under way on the first channel's yellow-flag row.
            if (TFrameCanal* panel = FindChannelFrame(window, 0)) {
                panel->Row(Ord(ecJaune))->btTest->click();
            }
            const QString suffix =
                (dark ? QStringLiteral("-dark-") : QStringLiteral("-lite-")) + code + ".png";
            window.CornerButton1Click();
            ok = Save(window, out + QStringLiteral("/channels") + suffix) && ok;
            window.CornerButton2Click();
            ok = Save(window, out + QStringLiteral("/settings") + suffix) && ok;
            // The broker's section, scrolled to.
            window.SettingsScroll->ensureWidgetVisible(window.gboxMqtt);
            ok = Save(window, out + QStringLiteral("/settings-mqtt") + suffix) && ok;
            // The web page's section, served on the paddock network.
            window.WebSettings->SetAddress(QStringLiteral("0.0.0.0:8080"));
            window.WebSettings->SetServed(QStringLiteral("0.0.0.0:8080"), false);
            window.WebSettings->SetCodes(QStringLiteral("7KQ2MX9HDR4T"),
                                         QStringLiteral("P3WN8CV5JZ6E"));
            window.SettingsScroll->ensureWidgetVisible(window.WebSettings, 0, 0);
            ok = Save(window, out + QStringLiteral("/settings-web") + suffix) && ok;
            window.SettingsScroll->ensureWidgetVisible(window.gboxSoftChrono);
        }
    }
    // Race control: the operator holds the red flag while timing says green; then timing lost,
    // the failsafe's red on the track.
    for (const bool dark : {false, true}) {
        view.SwitchStyleSwitch(dark);
        const QString theme =
            dark ? QStringLiteral("-dark-en.png") : QStringLiteral("-lite-en.png");
        window.CornerButton1Click();
        window.SetFlagImageIndex(Ord(ecRouge));
        window.SetFlagSource(fsManual);
        window.RaceControlStrip->ShowFlag(ecRouge, fsManual);
        ok = Save(window, out + QStringLiteral("/race-control-manual") + theme) && ok;
        window.SetFlagSource(fsFailsafe);
        window.RaceControlStrip->ShowFlag(ecRouge, fsFailsafe);
        window.RaceControlStrip->ShowTiming(ecVert, false, true);
        window.SetRelayLink(1, QStringLiteral("LINK"));
        const auto lost = TTimingLink::IndicatorColours(false);
        window.SetTimingIndicator(lost.Fill, lost.Font);
        ok = Save(window, out + QStringLiteral("/race-control-failsafe") + theme) && ok;
        window.SetFlagImageIndex(Ord(ecVert));
        window.SetFlagSource(fsTiming);
        window.RaceControlStrip->ShowFlag(ecVert, fsTiming);
        window.RaceControlStrip->ShowTiming(ecVert, true, false);
        window.SetTimingIndicator(connected.Fill, connected.Font);
    }

    // The red style by its shortcut, over the light theme.
    view.SwitchStyleSwitch(false);
    view.Theme().actStyle2Execute();
    window.CornerButton1Click();
    ok = Save(window, out + QStringLiteral("/channels-red-en.png")) && ok;

    // Three boards: an eight-relay one at the start line, and two that left the factory with
    // the same identifier; the first of them listed, the other left aside.
    source->Boards()[0]->Unplug();
    TSimulatedRelayBoard* start = source->AddBoard(QStringLiteral("QX7TB"), 8);
    source->AddBoard(QStringLiteral("HURTM"), 2);
    source->AddBoard(QStringLiteral("HURTM"), 2);
    Pump();
    TRelayList* list = controller.RelayListObject();
    controller.SetBoardLabel(QStringLiteral("QX7TB"), QStringLiteral("Ligne de d\u00E9part"));
    controller.SetBoardLabel(QStringLiteral("HURTM"), QStringLiteral("Sortie des stands"));
    TModuleRelay* eight = list->GetList(list->IndexOfId(QStringLiteral("QX7TB")));
    for (int n : {1, 2, 3, 6}) {
        eight->SetRelayON(n);
    }
    list->GetList(list->IndexOfId(QStringLiteral("HURTM")))->SetRelayON(1);
    Pump();
    // Relay 8 no longer switches: its lamp gets the red ring.
    start->SetStuck(true);
    eight->SetRelayON(8);
    Pump();
    view.SwitchStyleSwitch(false);
    view.Theme().actStyle1Execute();
    for (const bool dark : {false, true}) {
        view.SwitchStyleSwitch(dark);
        for (const int lang : {0, 1}) {
            window.SetLanguageIndex(lang);
            controller.cbLanguageChange();
            const QString suffix = (dark ? QStringLiteral("-dark-") : QStringLiteral("-lite-")) +
                                   controller.Lang() + ".png";
            window.CornerButton4Click();
            ok = Save(window, out + QStringLiteral("/boards") + suffix) && ok;
        }
    }
    view.SwitchStyleSwitch(false);
    controller.SelectBoard(QStringLiteral("QX7TB"));
    window.CornerButton1Click();
    ok = Save(window, out + QStringLiteral("/channels-selector-en.png")) && ok;
    controller.FormDestroy();
    return ok ? 0 : 1;
}
