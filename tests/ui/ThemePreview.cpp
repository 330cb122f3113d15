// Renders the channels page (a simulated two-channel board) and the settings page in the light
// and dark themes, in French and in English, into PNG files:
//   marnox_theme_preview OUTPUT_FOLDER [STYLE_FOLDER]
// STYLE_FOLDER defaults to the shipped style files, copied into a throw-away data folder. Run
// it under xvfb-run for the X11 font stack, or with QT_QPA_PLATFORM=offscreen.
#include <cstdio>
#include <memory>

#include <QApplication>
#include <QDir>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>

#include "feed/TTimingLink.h"
#include "presentation/StyleFolder.h"
#include "relay/TCanalRelay.h"
#include "relay/TModuleRelay.h"
#include "relay/TSimulatedBoardSource.h"
#include "relay/hid/THidDeviceController.h"
#include "storage/TDM1.h"
#include "tests/support/EventLoop.h"
#include "ui/ChannelFrames.h"
#include "ui/TFrameCanal.h"
#include "ui/TFrameParamEtat.h"
#include "ui/TThemeManager.h"
#include "ui/TfrmMainFMX.h"
#include "ui/WindowLanguage.h"

namespace {

// Runs pending events three times so layout, polishing and queued repaints settle before the grab,
// then prints "wrote" or "FAILED" with the path and returns the result so the caller can fold it
// into the exit code.
bool Save(QWidget& _Widget, const QString& _Path) {
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
    }
    // grab() paints the widget and its children as they would show now; save() picks the image
    // format from the ".png" extension.
    const bool ok = _Widget.grab().save(_Path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(_Path));
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Without an output argument the images go to the current folder; mkpath creates any missing
    // parents, and its result is not checked.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);
    // The temporary folder and everything in it, database and copied styles included, is removed
    // when data goes out of scope at the end of main.
    QTemporaryDir data;
    if (!data.isValid()) {
        return 1;
    }
    // An empty second argument counts as none: the shipped style files are then copied into the
    // temporary folder, and EnsureStyleFolder reports failure as a non-empty error text.
    QString styles = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    if (styles.isEmpty()) {
        styles = data.filePath(QStringLiteral("Styles"));
        const QString error = EnsureStyleFolder(styles);
        if (!error.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    }

    // A two-channel simulated board with a configuration worth showing.
    TDM1 dm(data.path() + QStringLiteral("/"),
            TDM1Options{.ExePath = data.filePath(QStringLiteral("Marnox"))});
    dm.CheckVersion(QStringLiteral("0.9.8.0 BETA"));
    dm.OpenDataset();
    // The controller starts with no device sources; the simulated source added next is its only
    // one, so the board created on it is the only device.
    THidDeviceController controller(std::vector<std::unique_ptr<THidDeviceSource>>{});
    auto* source = controller.AddSource(std::make_unique<TSimulatedBoardSource>());
    TSimulatedRelayBoard* board = source->AddBoard(QStringLiteral("BITFT"), 2);
    Pump();
    // Pending events are run before the board is claimed; if CheckOut still refuses it, the
    // program exits with 1 before any window is made.
    if (!controller.CheckOut(board)) {
        std::fprintf(stderr, "cannot claim the simulated board\n");
        return 1;
    }
    TModuleRelay module(dm, board, tr2Relays, board->Identifier());
    TCanalRelay* lights = module.GetCanaux(0);
    lights->SetLibelle(QStringLiteral("Feux de piste"));
    // Each EditAction pairs a flag state with a relay action; the two tempo rows also get a
    // duration, 30 for yellow and 5 for the chequered flag.
    lights->EditAction(ecNull, tarOFF);
    lights->EditAction(ecVert, tarON);
    lights->EditAction(ecJaune, tarTempo);
    lights->EditDuree(ecJaune, 30);
    lights->EditAction(ecRouge, tarON);
    lights->EditAction(ecDamier, tarTempo);
    lights->EditDuree(ecDamier, 5);
    lights->EditAction(ecStop, tarOFF);
    TCanalRelay* siren = module.GetCanaux(1);
    siren->SetLibelle(QStringLiteral("Sir\u00E8ne"));
    siren->SetActif(false);

    TfrmMainFMX window;
    // The style folder is set before any switch, so every style the loop loads is read from it.
    TThemeManager theme(window);
    theme.SetStyleFolder(styles);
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
    window.show();
    window.FormShowMenu();
    // Setting the glyph animation's time to its duration leaves the menu glyph in its final state
    // rather than mid-animation in the screenshots.
    window.GlyphAnimation()->setCurrentTime(window.GlyphAnimation()->duration());

    bool ok = true;
    // Four passes: light then dark, each with language index 0 then 1. The code returned by
    // cbLanguageChange names the files, so light with "fr" gives channels-lite-fr.png and
    // settings-lite-fr.png.
    for (const bool dark : {false, true}) {
        theme.SwitchStyleSwitch(dark);
        for (const int lang : {0, 1}) {
            window.SetLanguageIndex(lang);
            const QString code = cbLanguageChange(window, &module, lang);
            // The channel panels are rebuilt for each language before ApplyLanguage translates the
            // window and module.
            BuildChannelFrames(window, &module, code);
            ApplyLanguage(window, &module, code);
            // A test under way on the first channel's yellow-flag row.
            if (TFrameCanal* panel = FindChannelFrame(window, 0)) {
                // The row is picked by the ordinal of the yellow flag state; if no panel exists
                // for channel 0 the click is skipped.
                panel->Row(Ord(ecJaune))->btTest->click();
            }
            const QString suffix =
                (dark ? QStringLiteral("-dark-") : QStringLiteral("-lite-")) + code + ".png";
            window.CornerButton1Click();
            // Save is called before "&& ok", so every image is still written after an earlier
            // failure, while ok stays false once any save has failed.
            ok = Save(window, out + QStringLiteral("/channels") + suffix) && ok;
            window.CornerButton2Click();
            ok = Save(window, out + QStringLiteral("/settings") + suffix) && ok;
        }
    }
    // The red style by its shortcut, over the light theme.
    theme.SwitchStyleSwitch(false);
    // The red style is applied over the light theme, and only the channels page is saved for it;
    // its file name is fixed and does not come from the loop.
    theme.actStyle2Execute();
    window.CornerButton1Click();
    ok = Save(window, out + QStringLiteral("/channels-red-en.png")) && ok;
    // Rebuilding with a null module clears the channel panels built for module before the board is
    // checked in.
    BuildChannelFrames(window, nullptr, window.Lang());
    controller.CheckIn(board);
    // Exit code 0 only if all nine saves succeeded: eight from the loop and the red one.
    return ok ? 0 : 1;
}
