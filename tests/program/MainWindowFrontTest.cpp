// The window front: the controller behind TfrmMainFMX through TMainWindowView, offscreen.
// Start-up fills the window, showing it makes the first attempt, a board shows as linked, and
// closing the window runs the normal shutdown.

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <gtest/gtest.h>

#include "app/TMainController.h"
#include "program/TMainWindowView.h"
#include "relay/TSimulatedBoardSource.h"
#include "storage/Utils.h"
#include "tests/support/EventLoop.h"
#include "tests/support/TClosedPort.h"
#include "tests/support/TControllerRig.h"
#include "ui/ChannelFrames.h"
#include "ui/TGlyphImage.h"
#include "ui/TGraphicCheckLabel.h"
#include "ui/TShapeRect.h"
#include "ui/TThemeManager.h"
#include "ui/TfrmMainFMX.h"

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
    controller.FormDestroy();
}

} // namespace
