// The window front: the controller behind TfrmMainFMX through TMainWindowView, offscreen.
// Start-up fills the window, showing it makes the first attempt, a board shows as linked, and
// closing the window runs the normal shutdown; a start that fails leaves no folder behind;
// SIGTERM ends the real program even while a modal message is open. Race control: the strip's
// flags and "Back to timing" switch the board, the status bar tells the source, the failsafe
// row stores its setting or refuses a bad delay with a message. The settings page's web section.

#include <csignal>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/TMainController.h"
#include "program/MqttSettingsPage.h"
#include "program/TMainWindowView.h"
#include "relay/TSimulatedBoardSource.h"
#include "relay/TSimulatedRelayBoard.h"
#include "storage/TMqttSettings.h"
#include "storage/Utils.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ReportBytes.h"
#include "tests/support/TClosedPort.h"
#include "tests/support/TControllerRig.h"
#include "ui/ChannelFrames.h"
#include "ui/TFailsafeRow.h"
#include "ui/TGlyphImage.h"
#include "ui/TGraphicCheckLabel.h"
#include "ui/TMqttSettingsBox.h"
#include "ui/TRaceControlStrip.h"
#include "ui/TShapeRect.h"
#include "ui/TThemeManager.h"
#include "ui/TWebSettingsBox.h"
#include "ui/TfrmMainFMX.h"
#include "web/TWebFront.h"
#include "web/TWebServer.h"

namespace {

TEST(MainWindowFrontTest, TheControllerDrivesTheWindowAndClosingShutsDown) {
    QFile::remove(SettingsFilePath());
    const TClosedPort closed; // every attempt is refused at once
    const quint16 port = closed.Port();
    ASSERT_NE(port, 0);
    WriteRegistry(QStringLiteral("KorvanPort"), QString::number(port));
    WriteRegistry(QStringLiteral("ReconnexionAuto"), QStringLiteral("0"));

    TSimulatedBoardSource* boards = nullptr;
    TMainControllerOptions options;
    options.DMOptions.ExePath = QStringLiteral("/opt/marnox/Marnox");
    options.HidController = TControllerRig::SimulatedBoards(&boards);

    TfrmMainFMX window;
    TMainWindowView view(window);
    TMainController controller(view, std::move(options));
    view.Connect(controller);
    controller.FormCreate();
    ASSERT_FALSE(controller.Terminated());

    EXPECT_EQ(window.edtKorvanIP->text(), "127.0.0.1");
    EXPECT_EQ(window.edtKorvanPort->value(), port);
    EXPECT_FALSE(window.ckReconnexionAuto->isChecked());
    EXPECT_TRUE(window.ckLancerAuDemarrage->isChecked());
    EXPECT_EQ(window.lblVersion->text(), controller.CurrentVersion());
    EXPECT_EQ(window.TabControl1->currentWidget(), window.TabItem1);
    EXPECT_EQ(window.LanguageIndex(), 1);
    EXPECT_EQ(window.Lang(), "en");
    EXPECT_EQ(window.TimingIndicatorFill(), TTimingLink::DisconnectedColours.Fill);
    EXPECT_EQ(window.FlagImageIndex(), -1);
    EXPECT_EQ(view.Theme().StyleFolder(), controller.StyleFolder());
    EXPECT_TRUE(QFileInfo::exists(controller.StyleFolder() + QStringLiteral("GrayLite.style")));
    EXPECT_EQ(view.Theme().CurrentStyleName(), "GrayLite.style"); // light, from the setting

    EXPECT_EQ(window.lblLinkStatus->text(), "Not connected, not trying");
    window.show(); // FormShow: the first, silent attempt
    EXPECT_EQ(controller.TimingLink().AttemptCount(), 1u);
    EXPECT_EQ(window.lblLinkStatus->text(), QStringLiteral("Connecting\u2026"));
    ASSERT_TRUE(WaitUntil([&] { return !controller.TimingLink().IsConnecting(); }));
    EXPECT_EQ(window.TimingIndicatorFill(), TTimingLink::DisconnectedColours.Fill);
    // Nothing is connected, and nothing will be without the operator.
    EXPECT_EQ(window.btcConnexion->text(), "CONNECT");
    EXPECT_EQ(window.lblLinkStatus->text(), "Not connected, not trying");
    window.SetLanguageIndex(0);
    Q_EMIT window.cbLanguageChange(0);
    EXPECT_EQ(window.btcConnexion->text(), "CONNECTER");
    EXPECT_EQ(window.lblLinkStatus->text(), QString::fromUtf8("Non connecté, pas de nouvel essai"));
    window.SetLanguageIndex(1);
    Q_EMIT window.cbLanguageChange(1);
    EXPECT_EQ(window.lblLinkStatus->text(), "Not connected, not trying");

    // Immediate switching: off at a first start, on from the operator's click.
    EXPECT_FALSE(window.ckImmediateSwitching->isChecked());
    window.SetImmediateSwitching(true);
    Q_EMIT window.ckImmediateSwitchingClick(true);
    EXPECT_TRUE(controller.ImmediateSwitching());

    boards->AddBoard(QStringLiteral("ABCDE"));
    ASSERT_TRUE(WaitUntil([&] { return controller.CurrentModule() != nullptr; }));
    EXPECT_EQ(window.lblEtatLink->text(), "LINK");
    EXPECT_FALSE(window.lblNoRelayDetected->isVisible());
    EXPECT_EQ(ChannelFrames(window).size(), 2);
    controller.RaceInformation()->ParseRaceInformation(
        QStringLiteral("dossier;session;0;0;0;0;RED FLAG;"));
    EXPECT_EQ(window.lblDossier->text(), "DOSSIER");
    EXPECT_EQ(window.FlagImageIndex(), 3);

    // Edited, never connected with: the last attempt's address is what is stored.
    window.edtKorvanIP->setText(QStringLiteral("10.1.1.1"));
    EXPECT_TRUE(window.close());
    EXPECT_TRUE(controller.Closed());
    EXPECT_EQ(ReadRegistry(QStringLiteral("KorvanIP")), "127.0.0.1");
    EXPECT_EQ(ReadRegistry(QStringLiteral("KorvanPort")), QString::number(port));
    EXPECT_EQ(ReadRegistry(QStringLiteral("ReconnexionAuto")), "0");
    EXPECT_EQ(ReadRegistry(QStringLiteral("Path")), controller.RepAppData());
    EXPECT_TRUE(QFileInfo::exists(AutostartEntryPath()));
    EXPECT_EQ(controller.DataModule()->GetParam(TMainController::ImmediateSwitchingParam, {}),
              "-1");
    controller.FormDestroy();
}

TEST(MainWindowFrontTest, RaceControlFromTheWindow) {
    QFile::remove(SettingsFilePath());
    const TClosedPort closed;
    WriteRegistry(QStringLiteral("KorvanPort"), QString::number(closed.Port()));
    WriteRegistry(QStringLiteral("ReconnexionAuto"), QStringLiteral("0"));
    TControllerRig rig; // its clock and boards; the window is the front
    TfrmMainFMX window;
    TMainWindowView view(window);
    TMainController controller(view, rig.Options());
    view.Connect(controller);
    controller.FormCreate();
    ASSERT_FALSE(controller.Terminated());
    // Channel 1 on under green and red, channel 2 under the safety car and stop.
    TControllerRig::ConfigureBoard(*controller.DataModule(), QStringLiteral("ABCDE"),
                                   {{0, 1, 0, 1, 0, 0}, {0, 0, 1, 0, 0, 1}}, 0);
    TSimulatedRelayBoard* board = rig.Boards->AddBoard(QStringLiteral("ABCDE"));
    ASSERT_TRUE(WaitUntil([&] { return controller.CurrentModule() != nullptr; }));
    TakeReports(board);
    TRaceControlStrip* strip = window.RaceControlStrip;
    EXPECT_EQ(window.lblFlagSource->text(), "TIMING");
    EXPECT_FALSE(strip->btBackToTiming->isEnabled());

    controller.RaceInformation()->ParseRaceInformation(QStringLiteral("d;s;0;0;0;0;GREEN FLAG;"));
    EXPECT_EQ(TakeReports(board), std::vector<std::string>({ON1, OFF2}));

    // The operator's safety car: at once, held while timing moves on.
    strip->FlagButton(ecJaune)->click();
    EXPECT_EQ(TakeReports(board), std::vector<std::string>({OFF1, ON2}));
    EXPECT_EQ(window.lblFlagSource->text(), "MANUAL");
    EXPECT_EQ(window.FlagImageIndex(), Ord(ecJaune));
    EXPECT_TRUE(strip->FlagButton(ecJaune)->isChecked());
    EXPECT_FALSE(strip->FlagButton(ecVert)->isChecked());
    EXPECT_TRUE(strip->btBackToTiming->isEnabled());
    controller.RaceInformation()->ParseRaceInformation(QStringLiteral("d;s;0;0;0;0;RED FLAG;"));
    EXPECT_TRUE(TakeReports(board).empty());
    EXPECT_EQ(strip->lblTimingSays->text(), "Timing not connected, last flag: RED FLAG");
    // A second click on the held flag keeps it.
    strip->FlagButton(ecJaune)->click();
    EXPECT_TRUE(strip->FlagButton(ecJaune)->isChecked());
    EXPECT_TRUE(TakeReports(board).empty());

    strip->btBackToTiming->click();
    EXPECT_EQ(TakeReports(board), std::vector<std::string>({ON1, OFF2}));
    EXPECT_EQ(window.lblFlagSource->text(), "TIMING");
    EXPECT_EQ(window.FlagImageIndex(), Ord(ecRouge));
    EXPECT_FALSE(strip->FlagButton(ecJaune)->isChecked());

    // A delay that is no number: the controller's message, nothing stored, the row as before.
    TFailsafeRow* row = window.FailsafeRow;
    EXPECT_EQ(row->cbFailsafe->currentIndex(), 0);
    EXPECT_EQ(row->edtFailsafeDelay->text(), "10");
    EXPECT_FALSE(row->edtFailsafeDelay->isEnabled());
    QString message;
    const auto answerBox = [&message] {
        QTimer::singleShot(0, [&message] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                message = box->text();
                box->button(QMessageBox::Ok)->click();
            }
        });
    };
    row->cbFailsafe->setCurrentIndex(Ord(ecStop) + 1);
    row->edtFailsafeDelay->setText(QStringLiteral("ten"));
    answerBox();
    Q_EMIT row->cbFailsafe->activated(Ord(ecStop) + 1);
    EXPECT_TRUE(message.contains(QStringLiteral("whole number of seconds")))
        << message.toStdString();
    EXPECT_EQ(controller.DataModule()->GetParam(TMainController::FailsafeFlagParam, QString()), "");
    EXPECT_EQ(row->cbFailsafe->currentIndex(), 0);
    EXPECT_EQ(row->edtFailsafeDelay->text(), "10");
    EXPECT_FALSE(controller.RaceControl().Failsafe().Flag.has_value());

    // Stop after 2 s without race information: stored, then applied when they have passed.
    row->cbFailsafe->setCurrentIndex(Ord(ecStop) + 1);
    Q_EMIT row->cbFailsafe->activated(Ord(ecStop) + 1);
    EXPECT_TRUE(row->edtFailsafeDelay->isEnabled());
    row->edtFailsafeDelay->setText(QStringLiteral(" 02 "));
    Q_EMIT row->edtFailsafeDelay->editingFinished();
    EXPECT_EQ(row->edtFailsafeDelay->text(), "2");
    EXPECT_EQ(controller.DataModule()->GetParam(TMainController::FailsafeFlagParam, QString()),
              "ecStop");
    EXPECT_EQ(controller.DataModule()->GetParam(TMainController::FailsafeDelayParam, QString()),
              "2");
    rig.Clock.Advance(1999);
    EXPECT_TRUE(TakeReports(board).empty());
    rig.Clock.Advance(1);
    EXPECT_EQ(TakeReports(board), std::vector<std::string>({OFF1, ON2}));
    EXPECT_EQ(window.lblFlagSource->text(), "FAILSAFE");
    EXPECT_EQ(strip->lblTimingSays->text(), "Timing lost, last flag: RED FLAG");
    window.SetLanguageIndex(0);
    Q_EMIT window.cbLanguageChange(0);
    EXPECT_EQ(window.lblFlagSource->text(), "SECOURS");
    EXPECT_EQ(strip->btBackToTiming->text(), "RETOUR AU CHRONO");
    EXPECT_EQ(row->cbFailsafe->currentText(), "STOP");
    // A manual flag wins over the failsafe.
    strip->FlagButton(ecVert)->click();
    EXPECT_EQ(TakeReports(board), std::vector<std::string>({ON1, OFF2}));
    EXPECT_EQ(window.lblFlagSource->text(), "MANUEL");
    controller.FormClose();
    controller.FormDestroy();
}

// The settings page's web section over the web front: the codes and what is served shown, an
// address typed is stored and served at once, a bad one refused with a message and put back,
// new codes only once confirmed, the old ones then refused.
TEST(MainWindowFrontTest, WebPageFromTheSettingsPage) {
    QFile::remove(SettingsFilePath());
    WriteRegistry(QStringLiteral("ReconnexionAuto"), QStringLiteral("0"));
    TControllerRig rig;
    TfrmMainFMX window;
    TMainWindowView view(window);
    TMainController controller(view, rig.Options());
    view.Connect(controller);
    controller.FormCreate();
    ASSERT_FALSE(controller.Terminated());
    TWebFront web(controller, std::nullopt, std::nullopt, rig.Clock);
    web.Start();
    view.ConnectWeb(web);
    TWebSettingsBox* box = window.WebSettings;
    const TWebCodes first = web.Codes();
    EXPECT_EQ(box->lblWebViewCode->text(), QStringLiteral("View: %1").arg(first.View));
    EXPECT_EQ(box->lblWebControlCode->text(), QStringLiteral("Control: %1").arg(first.Control));
    EXPECT_EQ(box->lblWebServed->text(), "Off");
    EXPECT_EQ(box->edtWebAddress->text(), "");

    box->edtWebAddress->setText(QStringLiteral("127.0.0.1:0"));
    Q_EMIT box->edtWebAddress->editingFinished();
    ASSERT_FALSE(web.Listening().isEmpty());
    EXPECT_EQ(box->lblWebServed->text(),
              QStringLiteral("Served on http://%1/").arg(web.Listening()));
    EXPECT_EQ(controller.DataModule()->GetParam(TMainController::WebAddressParam, QString()),
              "127.0.0.1:0");

    QString message;
    QTimer::singleShot(0, [&message] {
        if (auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            message = shown->text();
            shown->button(QMessageBox::Ok)->click();
        }
    });
    box->edtWebAddress->setText(QStringLiteral("paddock:80"));
    Q_EMIT box->edtWebAddress->editingFinished();
    EXPECT_TRUE(message.contains(QStringLiteral("PORT or ADDR:PORT"))) << message.toStdString();
    EXPECT_EQ(box->edtWebAddress->text(), "127.0.0.1:0");
    EXPECT_EQ(controller.DataModule()->GetParam(TMainController::WebAddressParam, QString()),
              "127.0.0.1:0");

    QStringList asked;
    bool yes = false;
    window.AskYesNo = [&](const QString& _Question) {
        asked.append(_Question);
        return yes;
    };
    box->btnNewWebCodes->click();
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(web.Codes().View, first.View);
    yes = true;
    box->btnNewWebCodes->click();
    const TWebCodes second = web.Codes();
    EXPECT_NE(second.View, first.View);
    EXPECT_NE(second.Control, first.Control);
    EXPECT_EQ(box->lblWebControlCode->text(), QStringLiteral("Control: %1").arg(second.Control));
    ASSERT_NE(web.Server(), nullptr);
    EXPECT_EQ(web.Server()->Access().Check(QStringLiteral("tablet"), first.Control), walNone);
    EXPECT_EQ(web.Server()->Access().Check(QStringLiteral("tablet"), second.Control), walControl);
    controller.FormClose();
    controller.FormDestroy();
}

TEST(MainWindowFrontTest, AFailedStartLeavesNoFolderBehind) {
    const struct {
        const char* Name;
        QString Below; // the data folder under the temporary root
    } cases[] = {
        {"database path too long", QStringLiteral("/a/b/") + QString(240, u'd')},
        {"a level too long to create", QStringLiteral("/a/") + QString(300, u'd') + "/data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QFile::remove(SettingsFilePath());
        QTemporaryDir tmp;
        ASSERT_TRUE(tmp.isValid());
        WriteRegistry(QStringLiteral("Path"), tmp.path() + c.Below);
        TMainControllerOptions options;
        options.DMOptions.ExePath = QStringLiteral("/opt/marnox/Marnox");
        TfrmMainFMX window;
        TMainWindowView view(window);
        TMainController controller(view, std::move(options));
        view.Connect(controller);
        QString message;
        QTimer::singleShot(0, [&message] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                message = box->text();
                box->button(QMessageBox::Ok)->click();
            }
        });
        controller.FormCreate();
        EXPECT_TRUE(controller.Terminated());
        EXPECT_EQ(message, TMainController::DatabaseErrorText);
        EXPECT_TRUE(QDir(tmp.path()).isEmpty())
            << QDir(tmp.path())
                   .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                   .join(u' ')
                   .toStdString();
    }
}

// The real program: a style file that cannot be parsed opens a modal message during
// start-up; SIGTERM closes it and runs the normal shutdown, exit code 0.
TEST(MainWindowFrontTest, SigtermEndsTheProgramWhileAModalMessageIsOpen) {
    constexpr int WaitMs = 15000; // bounded; a healthy run needs a fraction of it
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString home = tmp.path() + QStringLiteral("/home");
    const QString data = tmp.path() + QStringLiteral("/data/");
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("Styles")));
    {
        QFile bad(data + QStringLiteral("Styles/GrayLite.style"));
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        bad.write("CouleurTexte = not a colour\n[sheet]\n");
    }
    const QString settings = home + QStringLiteral("/.config/Quorbeck/Marnox.conf");
    {
        QSettings stored(settings, QSettings::IniFormat);
        stored.setValue(QStringLiteral("Lang"), QStringLiteral("fr"));
        stored.setValue(QStringLiteral("KorvanPort"), QStringLiteral("1"));
    }

    QProcess marnox;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    marnox.setProcessEnvironment(env);
    marnox.start(QStringLiteral(MARNOX_EXE), {QStringLiteral("--data-dir"), data});
    ASSERT_TRUE(marnox.waitForStarted(WaitMs));
    // The message is on its way: the error goes to the debug output as the box opens.
    QByteArray err;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            err += marnox.readAllStandardError();
            return err.contains("GrayLite.style");
        },
        WaitMs))
        << err.toStdString();

    ::kill(static_cast<pid_t>(marnox.processId()), SIGTERM);
    ASSERT_TRUE(marnox.waitForFinished(WaitMs)) << "still running with its message open";
    EXPECT_EQ(marnox.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(marnox.exitCode(), 0);
    // The normal shutdown: the settings written (the language as read), the start-at-login
    // entry made, the data folder released.
    QSettings stored(settings, QSettings::IniFormat);
    EXPECT_EQ(stored.value(QStringLiteral("Lang")).toString(), "fr");
    EXPECT_EQ(stored.value(QStringLiteral("KorvanIP")).toString(), "127.0.0.1");
    EXPECT_EQ(stored.value(QStringLiteral("LancerAuDemarrage")).toString(), "-1");
    EXPECT_TRUE(QFile::exists(home + QStringLiteral("/.config/autostart/marnox.desktop")));
    EXPECT_FALSE(QFile::exists(data + QStringLiteral("marnox.lock")));
}

// The broker section over the settings store: a usable edit is stored (for the next start),
// a refused one is said on the page and the store keeps what it had; a stored value the run
// could not use is shown, left as it is.
TEST(MainWindowFrontTest, TheBrokerSectionStoresOnlyUsableSettings) {
    QFile::remove(SettingsFilePath());
    TMqttSettings stored;
    stored.Url = QStringLiteral("mqtt://post@broker.lan");
    stored.Node = QStringLiteral("bad/node");
    stored.Write();
    TfrmMainFMX window;
    ShowMqttSettings(window, TMqttSettings::Read(), QStringLiteral("the node wants …"), true);
    TMqttSettingsBox& box = *window.gboxMqtt;
    EXPECT_EQ(box.Settings(), stored);
    EXPECT_EQ(box.Status(), "the node wants …");

    struct TEdit {
        const char* Url;
        const char* Node;
        const char* StatusHas;
        bool Stored;
    };
    const TEdit edits[] = {
        {"mqtt://post:secret@broker.lan", "post1", "no password", false},
        {"mqtt://post@broker.lan", "post/1", "the node wants", false},
        {"http://broker.lan", "post1", "mqtt://", false},
        {"mqtt://post@broker.lan:1884", "post1", "next start", true},
        {"", "", "next start", true}, // off again
    };
    for (const TEdit& e : edits) {
        const TMqttSettings before = TMqttSettings::Read();
        TMqttSettings edit = box.Settings();
        edit.Url = QString::fromUtf8(e.Url);
        edit.Node = QString::fromUtf8(e.Node);
        Q_EMIT box.Changed(edit);
        EXPECT_TRUE(box.Status().contains(QString::fromUtf8(e.StatusHas)))
            << e.Url << ": " << box.Status().toStdString();
        EXPECT_FALSE(box.Status().contains(QStringLiteral("secret")));
        EXPECT_EQ(TMqttSettings::Read(), e.Stored ? edit : before) << e.Url;
    }
    // The page's own note follows the window's language.
    box.SetLang(QStringLiteral("fr"));
    EXPECT_TRUE(box.Status().contains(QString::fromUtf8("prochain démarrage")))
        << box.Status().toStdString();
    // Never a password in what was stored.
    QFile file(SettingsFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("secret"));
}

// A follower's window: no timing link, so no connect button to press.
TEST(MainWindowFrontTest, AFollowerWindowHasNoTimingConnection) {
    QFile::remove(SettingsFilePath());
    TMainControllerOptions options;
    options.DMOptions.ExePath = QStringLiteral("/opt/marnox/Marnox");
    options.TimingLink = false;
    TfrmMainFMX window;
    TMainWindowView view(window);
    TMainController controller(view, std::move(options));
    view.Connect(controller);
    controller.FormCreate();
    ASSERT_FALSE(controller.Terminated());
    EXPECT_FALSE(window.btcConnexion->isEnabled());
    controller.btcConnexionClick();
    EXPECT_EQ(controller.TimingLink().AttemptCount(), 0);
    controller.FormClose();
}

} // namespace
