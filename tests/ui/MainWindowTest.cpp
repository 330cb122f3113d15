// The main window under the offscreen platform: its components, their places, the side menu's
// state machine (animations driven by hand), page switching, the window commands, the move by
// the status bar, the IP field's filter, and what goes in and out through its API.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "feed/TTimingLink.h"
#include "ui/TFailsafeRow.h"
#include "ui/TGlyphImage.h"
#include "ui/TGraphicCheckLabel.h"
#include "ui/TGroupBox.h"
#include "ui/TMenuButton.h"
#include "ui/TMqttSettingsBox.h"
#include "ui/TRaceControlStrip.h"
#include "ui/TShapeRect.h"
#include "ui/TToggleSwitch.h"
#include "ui/TWebSettingsBox.h"
#include "ui/TWindowButton.h"
#include "ui/TfrmMainFMX.h"

namespace {

// Drives the main window through its API, its signals and synthetic Qt events, without waiting on
// any clock. The fixture builds and shows a fresh window for each test, and the side menu's open
// and close animations are stepped by setting their current time. Helpers turn window coordinates
// into global ones, because the menu's entry and exit handlers take screen positions. Tests that
// must see the first show or the system move build their own window; for the move, a subclass
// counts and answers each request. Signal spies separate what the operator's acts emit from the
// silent setters the program calls.
constexpr int Collapsed = TfrmMainFMX::MenuCollapsedWidth;
constexpr int Expanded = TfrmMainFMX::MenuExpandedWidth;
// Both animations are jumped to this time to finish them; the tests below expect it to be 200 ms.
constexpr int Duration = TfrmMainFMX::MenuAnimationMs;

// A window whose system move can be granted or refused at will, counting the requests.
class TMoveProbeWindow : public TfrmMainFMX {
public:
    // When false the window must follow the pointer itself; when true the move is left to the
    // system and the window stays where it is.
    bool Grant = false;
    // Counts each call, one per press on a part of the status bar that starts a move, whatever the
    // answer.
    int Requests = 0;

protected:
    // Replaces the platform request so no real system move is tried; the real answer of the
    // offscreen platform is checked with a plain window further down.
    bool StartSystemMove() override {
        ++Requests;
        return Grant;
    }
};

// Gives a widget's rectangle in window coordinates: its origin mapped through every parent, with
// its own size. Nested components can then be compared with their designed absolute places.
QRect InWindow(const QWidget* _Widget, const QWidget* _Window) {
    return {_Widget->mapTo(_Window, QPoint(0, 0)), _Widget->size()};
}

// Each test gets its own window, made before SetUp and destroyed after the test, so menu widths,
// pages and field contents never carry over.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        Window.show();
        // A fatal failure in SetUp skips the test body, so no test runs against a window that was
        // never exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
    }

    // Entry and exit handlers take global points, so fixture coordinates go through the window's
    // map; (30, 100) is 30 pixels into the collapsed 74-wide menu wherever the window sits.
    QPointF Global(qreal _X, qreal _Y) const { return Window.mapToGlobal(QPointF(_X, _Y)); }
    void Enter(qreal _X, qreal _Y) { Window.CornerButton1MouseEnter(Global(_X, _Y)); }
    void Leave(qreal _X, qreal _Y) { Window.CornerButton1MouseLeave(Global(_X, _Y)); }
    // Accessors to the window's two animations, which the tests step with setCurrentTime and
    // inspect through state().
    QPropertyAnimation* Open() const { return Window.MenuOpenAnimation(); }
    QPropertyAnimation* Close() const { return Window.MenuCloseAnimation(); }

    // Enters at (30, 100) and jumps the opening to its end, leaving the menu 213 wide; an ASSERT
    // here returns only from this helper, so the calling test reports the failure but goes on.
    void OpenMenuFully() {
        Enter(30, 100);
        ASSERT_EQ(Open()->state(), QAbstractAnimation::Running);
        Open()->setCurrentTime(Duration);
        ASSERT_EQ(Window.MenuWidth(), Expanded);
    }

    // The full logo and its rectangle show only when expanded, the small logo only when not;
    // isHidden reads each widget's own hidden flag, independent of its parents.
    void ExpectLogos(bool _Full) const {
        EXPECT_EQ(!Window.imgLogoFull->isHidden(), _Full);
        EXPECT_EQ(!Window.rectLogo->isHidden(), _Full);
        EXPECT_EQ(!Window.imgLogoMin->isHidden(), !_Full);
    }

    TfrmMainFMX Window;
};

TEST_F(MainWindowTest, HasItsComponentsByName) {
    EXPECT_EQ(Window.objectName(), "frmMainFMX");
    EXPECT_EQ(Window.windowTitle(), "MARNOX");
    EXPECT_TRUE(Window.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(Window.size(), QSize(730, 562));
    const char* names[] = {
        "rtStatusBar",
        "lblDossier",
        "lblSession",
        "imgDrapeau",
        "RectContourEtat",
        "imgLink",
        "lblEtatLink",
        "rtKorvanCouleur",
        "lblKorvanLink",
        "CornerButton5",
        "CornerButton6",
        "CornerButton7",
        "rtMenu",
        "rectMenu",
        "imgLogoMin",
        "imgLogoFull",
        "CornerButton1",
        "CornerButton2",
        "CornerButton3",
        "rectLogo",
        "lblVersion",
        "Rectangle3",
        "TabControl1",
        "TabItem1",
        "TabItem2",
        "GroupBox1",
        "VertScrollBox1",
        "lblNoRelayDetected",
        "GroupBox3",
        "gboxSoftChrono",
        "edtKorvanIP",
        "edtKorvanPort",
        "btcConnexion",
        "ckReconnexionAuto",
        "ckImmediateSwitching",
        "gboxAffichage",
        "SwitchStyle",
        "gboxLanguage",
        "cbLanguage",
        "GroupBox2",
        "ckLancerAuDemarrage",
        "ActionList1",
        "actStyle1",
        "actStyle2",
    };
    // findChild searches all descendants by object name, so nested components are found too; the
    // streamed name tells which one is missing.
    for (const char* name : names) {
        EXPECT_NE(Window.findChild<QObject*>(QLatin1String(name)), nullptr) << name;
    }
    // Design texts and fixed settings.
    EXPECT_EQ(Window.lblDossier->text(), "DOSSIER");
    EXPECT_EQ(Window.lblSession->text(), "Session");
    EXPECT_EQ(Window.lblEtatLink->text(), "NO LINK");
    EXPECT_EQ(Window.lblKorvanLink->text(), "KORVANv3");
    EXPECT_EQ(Window.lblVersion->text(), "v0.0.0");
    EXPECT_EQ(Window.btcConnexion->text(), "CONNEXION");
    EXPECT_EQ(Window.lblNoRelayDetected->text(), "No Relay Detected");
    // With no channel panels yet, the no-relay label is shown at start.
    EXPECT_FALSE(Window.lblNoRelayDetected->isHidden());
    EXPECT_EQ(Window.CornerButton1->text(), "CANAUX");
    EXPECT_EQ(Window.CornerButton2->text(), "PARAMETRES");
    EXPECT_EQ(Window.CornerButton3->text(), "rien");
    EXPECT_EQ(Window.edtKorvanIP->placeholderText(), "Adresse IP");
    EXPECT_EQ(Window.edtKorvanPort->minimum(), 0);
    EXPECT_EQ(Window.edtKorvanPort->maximum(), 65535);
    // Asserted first so that itemText below never reads a missing item.
    ASSERT_EQ(Window.cbLanguage->count(), 2);
    EXPECT_EQ(Window.cbLanguage->itemText(0), QString::fromUtf8("Français"));
    EXPECT_EQ(Window.cbLanguage->itemText(1), "Anglais");
    EXPECT_EQ(Window.ckReconnexionAuto->Caption(), "Reconnexion Automatique");
    EXPECT_EQ(Window.ckImmediateSwitching->Caption(), QString::fromUtf8("Commutation immédiate"));
    EXPECT_FALSE(Window.ImmediateSwitching());
    // Windows is named only where the program runs on it.
#ifdef Q_OS_WIN
    EXPECT_EQ(Window.ckLancerAuDemarrage->Caption(),
              QString::fromUtf8("Lancer au démarrage de Windows"));
#else
    EXPECT_EQ(Window.ckLancerAuDemarrage->Caption(),
              QString::fromUtf8("Lancer à l'ouverture de session"));
#endif
    EXPECT_FALSE(Window.SwitchStyleOn());
    // No flag is selected at start; -1 is also what out-of-range indexes give, as the status
    // setters test shows.
    EXPECT_EQ(Window.FlagImageIndex(), -1);
    EXPECT_EQ(Window.imgLink->ImageIndex(), 0);
}

TEST_F(MainWindowTest, PlacesTheStatusBarAndMenuAsDesigned) {
    struct Case {
        QWidget* Widget;
        QRect Expected;
    };
    // Expected rectangles are in window coordinates, so each place is checked whatever the
    // widget's parent chain.
    const Case cases[] = {
        {Window.rtStatusBar, {0, 0, 730, 25}},
        {Window.lblDossier, {80, 0, 121, 25}},
        {Window.lblSession, {192, 0, 184, 25}},
        {Window.imgDrapeau, {392, 4, 16, 16}},
        {Window.lblFlagSource, {412, 4, 56, 17}},
        // Wider than designed, to the left: room for the French "NON CONNECTé".
        {Window.RectContourEtat, {474, 4, 160, 17}},
        {Window.imgLink, {483, 5, 15, 15}},
        {Window.lblEtatLink, {502, 4, 76, 17}},
        {Window.rtKorvanCouleur, {582, 6, 50, 13}},
        {Window.lblKorvanLink, {585, 4, 49, 17}},
        {Window.CornerButton5, {655, 0, 25, 25}},
        {Window.CornerButton6, {680, 0, 25, 25}},
        {Window.CornerButton7, {705, 0, 25, 25}},
        {Window.rtMenu, {0, 0, 74, 562}},
        {Window.rectMenu, {0, 0, 74, 562}},
        {Window.imgLogoMin, {18, 16, 41, 50}},
        {Window.CornerButton1, {16, 80, 58, 50}},
        {Window.CornerButton2, {16, 130, 58, 50}},
        {Window.Rectangle3, {0, 25, 72, 537}},
        {Window.TabControl1, {72, 25, 658, 537}},
        {Window.GroupBox1, {92, 45, 618, 497}},
        {Window.RaceControlStrip, {112, 95, 578, 64}},
        {Window.VertScrollBox1, {112, 169, 578, 353}},
    };
    for (const Case& c : cases) {
        // The object name tells which case failed.
        EXPECT_EQ(InWindow(c.Widget, &Window), c.Expected) << c.Widget->objectName().toStdString();
    }
    // The menu lies over everything, the left end of the status bar included.
    EXPECT_EQ(Window.childAt(10, 10), Window.rectMenu);
    EXPECT_EQ(Window.childAt(40, 300), Window.rectMenu);
}

// The strip and the failsafe row tell only what the operator did: the front's own updates
// emit nothing (no loop through the model), a held flag clicked again is still held, and the
// delay goes out once it is left changed.
TEST_F(MainWindowTest, RaceControlPartsTellOnlyTheOperatorsActs) {
    TRaceControlStrip* strip = Window.RaceControlStrip;
    TFailsafeRow* row = Window.FailsafeRow;
    QSignalSpy flags(strip, &TRaceControlStrip::FlagClicked);
    QSignalSpy back(strip, &TRaceControlStrip::BackToTimingClicked);
    QSignalSpy changed(row, &TFailsafeRow::Changed);
    strip->ShowFlag(ecRouge, fsManual);
    strip->ShowTiming(ecVert, true, false);
    row->SetSetting(ecJaune, 30);
    // All three spies are still empty after the three front-side calls above.
    EXPECT_TRUE(flags.isEmpty() && back.isEmpty() && changed.isEmpty());
    EXPECT_TRUE(strip->FlagButton(ecRouge)->isChecked());
    EXPECT_EQ(strip->lblTimingSays->text(), "Timing says: GREEN FLAG");
    EXPECT_EQ(row->cbFailsafe->currentText(), "SAFETY CAR");
    EXPECT_EQ(row->edtFailsafeDelay->text(), "30");

    // The red flag is already checked by ShowFlag; clicking it emits but leaves it checked.
    strip->FlagButton(ecRouge)->click();
    EXPECT_TRUE(strip->FlagButton(ecRouge)->isChecked());
    strip->FlagButton(ecStop)->click(); // pressed only once the model says so
    EXPECT_FALSE(strip->FlagButton(ecStop)->isChecked());
    // Two emissions, the red click and the stop click; the second carries ecStop as its first
    // argument.
    ASSERT_EQ(flags.size(), 2);
    EXPECT_EQ(flags[1][0].value<TEtatCourse>(), ecStop);
    strip->btBackToTiming->click();
    EXPECT_EQ(back.size(), 1);
    // Under a failsafe source the back-to-timing button is disabled.
    strip->ShowFlag(ecVert, fsFailsafe);
    EXPECT_FALSE(strip->btBackToTiming->isEnabled());

    // The signal is raised directly with no edit, to take the unchanged path.
    Q_EMIT row->edtFailsafeDelay->editingFinished(); // left unchanged
    EXPECT_TRUE(changed.isEmpty());
    row->edtFailsafeDelay->setText(QStringLiteral("x5"));
    Q_EMIT row->edtFailsafeDelay->editingFinished();
    ASSERT_EQ(changed.size(), 1);
    // The delay goes out as text, as the second signal argument, unvalidated here.
    EXPECT_EQ(changed[0][1].toString(), "x5"); // the controller judges it
    // With no failsafe flag the delay field is disabled and the combo shows the no-action entry.
    row->SetSetting(std::nullopt, 10);
    EXPECT_FALSE(row->edtFailsafeDelay->isEnabled());
    EXPECT_EQ(row->cbFailsafe->currentText(), "Keep the lights");
}

// The web section: the front's updates emit nothing; the address goes out once left changed;
// new codes only once the operator confirmed; what is served and the codes in either language.
TEST_F(MainWindowTest, WebSectionTellsOnlyTheOperatorsActs) {
    TWebSettingsBox* box = Window.WebSettings;
    QSignalSpy edited(box, &TWebSettingsBox::AddressEdited);
    QSignalSpy renew(box, &TWebSettingsBox::NewCodesAsked);
    QStringList asked;
    bool answer = false;
    // The confirmation question is answered by this callback, which records each question and
    // returns what the test sets, so no modal dialog opens.
    box->Confirm = [&](const QString& _Question) {
        asked.append(_Question);
        return answer;
    };
    box->SetAddress(QStringLiteral("0.0.0.0:8080"));
    box->SetServed(QStringLiteral("0.0.0.0:8080"), false);
    box->SetCodes(QStringLiteral("VVVVVVVVVVVV"), QStringLiteral("CCCCCCCCCCCC"));
    EXPECT_TRUE(edited.isEmpty());
    EXPECT_EQ(box->lblWebServed->text(), "Served on http://0.0.0.0:8080/");
    EXPECT_EQ(box->lblWebViewCode->text(), "View: VVVVVVVVVVVV");
    EXPECT_EQ(box->lblWebControlCode->text(), "Control: CCCCCCCCCCCC");

    Q_EMIT box->edtWebAddress->editingFinished(); // left unchanged
    EXPECT_TRUE(edited.isEmpty());
    // The surrounding spaces check trimming: the signal carries 9000.
    box->edtWebAddress->setText(QStringLiteral(" 9000 "));
    Q_EMIT box->edtWebAddress->editingFinished();
    ASSERT_EQ(edited.size(), 1);
    EXPECT_EQ(edited[0][0].toString(), "9000");

    // Declined: the question was asked once and no renewal signal went out.
    box->btnNewWebCodes->click(); // declined
    EXPECT_EQ(asked.size(), 1);
    EXPECT_TRUE(renew.isEmpty());
    answer = true;
    box->btnNewWebCodes->click();
    EXPECT_EQ(renew.size(), 1);

    // After switching to French, an empty address with the second flag true gives the stopped
    // text, and the code labels are relabelled in French.
    box->SetLang(QStringLiteral("fr"));
    box->SetServed(QString(), true);
    EXPECT_EQ(box->lblWebServed->text(), QString::fromUtf8("Arrêtée (--web pour cette fois)"));
    EXPECT_EQ(box->lblWebViewCode->text(), "Vue : VVVVVVVVVVVV");
}

TEST_F(MainWindowTest, PlacesTheSettingsPageAsDesigned) {
    // Switches to the settings page and lets pending events run, so the layout has placed the
    // sections before any geometry is read.
    Window.CornerButton2Click();
    QApplication::processEvents();
    struct Case {
        QWidget* Widget;
        QRect Expected;
    };
    // Sections 20 in from the page box, stacked with the sum of their margins between them.
    const Case cases[] = {
        {Window.GroupBox3, {92, 45, 618, 497}},
        {Window.gboxSoftChrono, {112, 95, 578, 189}},
        {Window.gboxAffichage, {112, 294, 578, 72}},
        {Window.gboxLanguage, {112, 381, 578, 79}},
        {Window.GroupBox2, {112, 470, 578, 70}},
        {Window.edtKorvanIP, {208, 127, 137, 22}},
        {Window.edtKorvanPort, {208, 157, 65, 22}},
        {Window.btcConnexion, {504, 127, 113, 33}},
        {Window.ckReconnexionAuto, {208, 181, 175, 50}},
        {Window.ckImmediateSwitching, {408, 181, 282, 50}},
        {Window.FailsafeRow, {208, 257, 472, 22}},
        {Window.SwitchStyle, {208, 332, 41, 20}},
        {Window.cbLanguage, {208, 419, 145, 22}},
        {Window.ckLancerAuDemarrage, {208, 498, 409, 40}},
        // Below the fold, scrolled to.
        {Window.gboxMqtt, {112, 550, 578, TMqttSettingsBox::BoxHeight}},
        {Window.WebSettings, {112, 732, 578, 130}},
        {Window.WebSettings->edtWebAddress, {208, 764, 137, 22}},
        {Window.WebSettings->btnNewWebCodes, {548, 828, 120, 26}},
    };
    // For example gboxSoftChrono ends at 95 + 189 = 284 and gboxAffichage starts at 294, a gap of
    // 10; the next gap, 366 to 381, is 15.
    for (const Case& c : cases) {
        EXPECT_EQ(InWindow(c.Widget, &Window), c.Expected) << c.Widget->objectName().toStdString();
    }
    // Every section fits inside the scrolled page, across its width.
    QWidget* page = Window.SettingsScroll->widget();
    // Casting the broker and web sections to TGroupBox gives the braced list a single element
    // type, which the range loop needs to deduce it.
    for (QWidget* box :
         {Window.gboxSoftChrono, Window.gboxAffichage, Window.gboxLanguage, Window.GroupBox2,
          static_cast<TGroupBox*>(Window.gboxMqtt), static_cast<TGroupBox*>(Window.WebSettings)}) {
        EXPECT_TRUE(page->rect().contains(box->geometry())) << box->objectName().toStdString();
        for (QWidget* child : box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            EXPECT_TRUE(box->rect().contains(child->geometry()))
                << child->objectName().toStdString();
        }
    }
    // The last section is reached by scrolling, and then shown whole.
    auto* scroll = Window.findChild<QScrollArea*>(QStringLiteral("SettingsScroll"));
    ASSERT_NE(scroll, nullptr);
    // Zero margins: the whole web section must fit in the viewport with no slack.
    scroll->ensureWidgetVisible(Window.WebSettings, 0, 0);
    QApplication::processEvents();
    // The section's rectangle in viewport coordinates, compared with the viewport's own rectangle.
    const QRect shown(Window.WebSettings->mapTo(scroll->viewport(), QPoint(0, 0)),
                      Window.WebSettings->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(shown));
}

TEST_F(MainWindowTest, TheBrokerSectionScrollsIntoViewInsideThePageBox) {
    Window.CornerButton2Click();
    QApplication::processEvents();
    // The page box is taken before scrolling; at the end it must be unchanged.
    const QRect pageBox = InWindow(Window.GroupBox3, &Window);
    // Before scrolling, the broker section is not wholly inside the page box.
    EXPECT_FALSE(pageBox.contains(InWindow(Window.gboxMqtt, &Window)));
    Window.SettingsScroll->ensureWidgetVisible(Window.gboxMqtt->ckMqttDiscovery);
    QApplication::processEvents();
    EXPECT_TRUE(pageBox.contains(InWindow(Window.gboxMqtt->lblMqttStatus, &Window)));
    // Only the sections moved.
    EXPECT_LT(InWindow(Window.gboxSoftChrono, &Window).top(), 95);
    EXPECT_EQ(InWindow(Window.GroupBox3, &Window), pageBox);
}

TEST_F(MainWindowTest, TheBrokerSectionTellsOnlyTheOperatorsChanges) {
    TMqttSettingsBox& box = *Window.gboxMqtt;
    QSignalSpy changed(&box, &TMqttSettingsBox::Changed);
    TMqttSettings stored;
    stored.Url = QStringLiteral("mqtt://race@broker");
    stored.Follow = QStringLiteral("control");
    stored.Discovery = true;
    // Settings read back equal to what was set, and setting them emits nothing.
    box.SetSettings(stored);
    EXPECT_EQ(box.Settings(), stored);
    EXPECT_EQ(changed.count(), 0);

    Window.CornerButton2Click();
    Window.SettingsScroll->ensureWidgetVisible(box.ckMqttDiscovery);
    QApplication::processEvents();
    // Leaving a field unchanged says nothing; an edit says it once, as trimmed.
    box.edtMqttNode->setFocus();
    box.edtMqttUrl->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(changed.count(), 0);
    box.edtMqttNode->setFocus();
    // keyClicks types the spaces too; the emitted settings hold the trimmed node and the stored
    // values otherwise.
    QTest::keyClicks(box.edtMqttNode, QStringLiteral(" post1 "));
    box.edtMqttUrl->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(changed.count(), 1);
    TMqttSettings expected = stored;
    expected.Node = QStringLiteral("post1");
    EXPECT_EQ(changed.at(0).at(0).value<TMqttSettings>(), expected);
    // A click on a box says it at once.
    QTest::mouseClick(box.ckMqttCommands, Qt::LeftButton, {}, QPoint(10, 15));
    ASSERT_EQ(changed.count(), 2);
    EXPECT_TRUE(changed.at(1).at(0).value<TMqttSettings>().Commands);

    // The status comes from the program, not the operator, so there is no third emission.
    box.SetStatus(QStringLiteral("refused"), true);
    EXPECT_EQ(box.Status(), "refused");
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(MainWindowTest, AFollowerHasNoConnectButton) {
    // Without a timing link the button is disabled, with a non-empty tooltip; a click on a
    // disabled button delivers nothing, so the spy stays at zero.
    Window.SetTimingLinkAvailable(false);
    EXPECT_FALSE(Window.btcConnexion->isEnabled());
    EXPECT_FALSE(Window.btcConnexion->toolTip().isEmpty());
    QSignalSpy clicked(&Window, &TfrmMainFMX::btcConnexionClick);
    Window.CornerButton2Click();
    QTest::mouseClick(Window.btcConnexion, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 0);
    Window.SetTimingLinkAvailable(true);
    EXPECT_TRUE(Window.btcConnexion->isEnabled());
}

TEST_F(MainWindowTest, RightAnchoredPartsFollowTheWindowWidth) {
    // The width grows by 270 and the height by 138. Right-anchored parts move by 270 (474 to 744,
    // 655 to 925, 705 to 975) and left ones stay. The menu takes the new height, and the tab
    // control grows to 658 + 270 = 928 by 537 + 138 = 675.
    Window.resize(1000, 700);
    QApplication::processEvents();
    EXPECT_EQ(InWindow(Window.RectContourEtat, &Window), QRect(744, 4, 160, 17));
    EXPECT_EQ(InWindow(Window.CornerButton5, &Window), QRect(925, 0, 25, 25));
    EXPECT_EQ(InWindow(Window.CornerButton7, &Window), QRect(975, 0, 25, 25));
    EXPECT_EQ(InWindow(Window.lblSession, &Window), QRect(192, 0, 184, 25));
    EXPECT_EQ(Window.rtMenu->geometry(), QRect(0, 0, 74, 700));
    EXPECT_EQ(Window.TabControl1->geometry(), QRect(72, 25, 928, 675));
}

TEST(MainWindowShow, CentresOnTheWorkAreaTheFirstTimeOnly) {
    // Builds its own window, since the fixture's is already shown and its first show is past.
    TfrmMainFMX window;
    QSignalSpy shown(&window, &TfrmMainFMX::FormShow);
    window.move(0, 0);
    window.show();
    const QRect area = window.screen()->availableGeometry();
    // Integer centring on the work area: a 1920 by 1080 area at the origin gives ((1920 - 730) /
    // 2, (1080 - 562) / 2) = (595, 259), overriding the earlier move to (0, 0).
    EXPECT_EQ(window.pos(),
              QPoint(area.x() + (area.width() - 730) / 2, area.y() + (area.height() - 562) / 2));
    EXPECT_EQ(shown.count(), 1);
    window.hide();
    // A later show keeps wherever the window was put, though FormShow is still emitted each time.
    window.move(3, 4);
    window.show();
    EXPECT_EQ(window.pos(), QPoint(3, 4));
    EXPECT_EQ(shown.count(), 2);
}

// ---- Side menu --------------------------------------------------------------------------

TEST_F(MainWindowTest, EntryOpensOnceAndAnExitWhileOpeningIsIgnored) {
    ExpectLogos(false);
    Enter(30, 100);
    EXPECT_TRUE(Window.MenuAnimated());
    ASSERT_EQ(Open()->state(), QAbstractAnimation::Running);
    // Both animations run 200 ms with a linear curve.
    EXPECT_EQ(Open()->duration(), 200);
    EXPECT_EQ(Open()->easingCurve().type(), QEasingCurve::Linear);

    // The width runs linearly from 74 to 213, so at 100 of 200 ms it is (74 + 213) / 2 = 143.5;
    // the logos switch only once the menu is fully open.
    Open()->setCurrentTime(100);
    EXPECT_DOUBLE_EQ(Window.MenuWidth(), 143.5);
    ExpectLogos(false);
    // Passing from one menu control to another during the opening starts nothing new.
    Enter(40, 150);
    // Still at 100: the opening was neither restarted nor reset.
    EXPECT_EQ(Open()->currentTime(), 100);
    // Leaving while it opens, even across the right edge, does not close it.
    Leave(300, 100);
    EXPECT_NE(Close()->state(), QAbstractAnimation::Running);

    // At the end the opening stops and MenuAnimated falls back to false; the buttons, starting at
    // x 16, stretch to 213 - 16 = 197.
    Open()->setCurrentTime(Duration);
    EXPECT_EQ(Open()->state(), QAbstractAnimation::Stopped);
    EXPECT_FALSE(Window.MenuAnimated());
    EXPECT_EQ(Window.MenuWidth(), Expanded);
    EXPECT_EQ(Window.rtMenu->width(), Expanded);
    EXPECT_EQ(Window.CornerButton1->geometry(), QRect(16, 80, Expanded - 16, 50));
    EXPECT_EQ(Window.CornerButton2->width(), Expanded - 16);
    ExpectLogos(true);
    // It stays open: nothing runs any more.
    EXPECT_NE(Close()->state(), QAbstractAnimation::Running);
}

TEST_F(MainWindowTest, EntryCountsOnlyInsideTheMenu) {
    // The menu area is the half-open rectangle 0 <= x < 74, 0 <= y < 562 in window coordinates:
    // each of the first three points lies just outside it, the last just inside.
    Enter(74, 100); // just past the right edge
    Enter(30, -1);  // above the window
    Enter(30, 562); // below it
    EXPECT_FALSE(Window.MenuAnimated());
    EXPECT_NE(Open()->state(), QAbstractAnimation::Running);
    Enter(73.5, 561.5);
    EXPECT_TRUE(Window.MenuAnimated());
}

TEST_F(MainWindowTest, ClosesOnlyWhenLeftAcrossTheRightEdge) {
    struct Case {
        const char* Name;
        QPointF Exit;
        bool Closes;
    };
    const Case cases[] = {
        {"top edge", {150, -1}, false},
        {"bottom edge", {100, 562}, false},
        {"left edge", {-1, 300}, false},
        {"onto its own background", {120, 300}, false},
        {"just short of x 213", {212.9, 300}, false},
        {"at x 213", {213, 300}, true},
        {"far right, above", {400, -5}, true},
    };
    // Each case starts from the collapsed width and a full opening, because the previous case may
    // have left the menu open.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Window.SetMenuWidth(Collapsed);
        OpenMenuFully();
        Leave(c.Exit.x(), c.Exit.y());
        // Only a running close counts: the exit's y does not matter, only whether x reaches the
        // expanded width of 213.
        EXPECT_EQ(Close()->state() == QAbstractAnimation::Running, c.Closes);
        // MenuAnimated stays false whether or not a close started; it is true only while opening.
        EXPECT_FALSE(Window.MenuAnimated());
        // Steps the close to its end; where no close started, the width stays expanded, as the
        // next line expects.
        Close()->setCurrentTime(Duration);
        EXPECT_EQ(Window.MenuWidth(), c.Closes ? Collapsed : Expanded);
        ExpectLogos(!c.Closes);
    }
}

TEST_F(MainWindowTest, EntryWhileClosingIsIgnoredUntilTheMenuIsCollapsed) {
    OpenMenuFully();
    Leave(250, 100);
    ASSERT_EQ(Close()->state(), QAbstractAnimation::Running);
    EXPECT_EQ(Close()->duration(), 200);
    EXPECT_EQ(Close()->easingCurve().type(), QEasingCurve::Linear);
    // The close is linear too, so halfway gives 143.5 again, and the small logo is back as soon as
    // closing runs.
    Close()->setCurrentTime(100);
    EXPECT_DOUBLE_EQ(Window.MenuWidth(), 143.5);
    EXPECT_FALSE(Window.MenuAnimated());
    ExpectLogos(false);

    // An entry while closing starts no opening.
    Enter(30, 100);
    EXPECT_FALSE(Window.MenuAnimated());
    EXPECT_NE(Open()->state(), QAbstractAnimation::Running);
    // An exit during the closing changes nothing either.
    Leave(250, 100);
    // Still at 100: the second exit neither restarts nor jumps the close.
    EXPECT_EQ(Close()->currentTime(), 100);

    Close()->setCurrentTime(Duration);
    EXPECT_EQ(Window.MenuWidth(), Collapsed);
    EXPECT_EQ(Window.rtMenu->width(), Collapsed);
    ExpectLogos(false);
    // Collapsed again: the next entry opens it.
    Enter(30, 100);
    EXPECT_TRUE(Window.MenuAnimated());
}

TEST_F(MainWindowTest, MenuControlsReportEntryAndExit) {
    // Entry through a real enter event on a menu button.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), Global(26, 140));
    QApplication::sendEvent(Window.CornerButton2, &enter);
    ASSERT_TRUE(Window.MenuAnimated());
    Open()->setCurrentTime(Duration);
    // A leave event takes the pointer's current position.
    QCursor::setPos(Global(260, 300).toPoint());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(Window.rectLogo, &leave);
    EXPECT_EQ(Close()->state(), QAbstractAnimation::Running);
    // Controls outside the lists do not count: the status bar is not part of the menu.
    Close()->setCurrentTime(Duration);
    // (30, 10) lies inside the menu's area, yet an enter on the status bar opens nothing.
    QEnterEvent barEnter(QPointF(1, 1), QPointF(1, 1), Global(30, 10));
    QApplication::sendEvent(Window.rtStatusBar, &barEnter);
    EXPECT_FALSE(Window.MenuAnimated());
}

// The side menu's diagnostic lines, captured from the "marnox.menu" category.
QStringList* CapturedLines = nullptr;
// Installed as the application's message handler for one test. It keeps only lines of the menu
// category, and keeps nothing while CapturedLines is null.
void CaptureMenuLines(QtMsgType, const QMessageLogContext& _Context, const QString& _Text) {
    if (CapturedLines != nullptr && QLatin1String(_Context.category) == "marnox.menu") {
        CapturedLines->append(_Text);
    }
}

TEST_F(MainWindowTest, WritesTheMenuDiagnosticLines) {
    QStringList lines;
    CapturedLines = &lines;
    // Turns the category's debug lines on for this test; empty rules reset the filters afterwards.
    QLoggingCategory::setFilterRules(QStringLiteral("marnox.menu.debug=true"));
    // The previous handler is restored before any expectation is checked, so a failure below never
    // leaves the capture active.
    const QtMessageHandler previous = qInstallMessageHandler(CaptureMenuLines);

    Enter(30, 100);
    Enter(40, 150); // still 74 wide, but opening: nothing
    Leave(100, 100);
    Open()->setCurrentTime(Duration);
    Leave(300, 100);

    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    CapturedLines = nullptr;
    // In order: the first entry logs a line and an empty one; the second entry during opening logs
    // nothing; the exit during opening logs the flag and the width, still 74. Finishing the
    // opening logs its end with widths 213 and 197; the exit past 213 logs the flag, the width and
    // the start of the close.
    const QStringList expected{
        "MouseEnter",
        "",
        "MouseLeave FMenuAnimated = -1",
        "MouseLeave rtMenu.Width = 74",
        "TERMINE",
        "MENU WIDTH = 213",
        "BTN  WIDTH = 197",
        "",
        "MouseLeave FMenuAnimated = 0",
        "MouseLeave rtMenu.Width = 213",
        "MOUSELEAVE ANIMATE",
    };
    EXPECT_EQ(lines, expected);
}

// ---- Pages ------------------------------------------------------------------------------

TEST_F(MainWindowTest, MenuButtonsSwitchPagesWithExactlyOnePressed) {
    // Checks the current page and that the given button is the only one checked; the third button
    // stays hidden throughout.
    const auto expectPage = [this](QWidget* _Page, TMenuButton* _Pressed) {
        EXPECT_EQ(Window.TabControl1->currentWidget(), _Page);
        for (TMenuButton* button :
             {Window.CornerButton1, Window.CornerButton2, Window.CornerButton3}) {
            EXPECT_EQ(button->isChecked(), button == _Pressed)
                << button->objectName().toStdString();
        }
        EXPECT_TRUE(Window.CornerButton3->isHidden());
    };
    expectPage(Window.TabItem1, Window.CornerButton1);
    QTest::mouseClick(Window.CornerButton2, Qt::LeftButton);
    expectPage(Window.TabItem2, Window.CornerButton2);
    // A click on the pressed button keeps it pressed.
    QTest::mouseClick(Window.CornerButton2, Qt::LeftButton);
    expectPage(Window.TabItem2, Window.CornerButton2);
    QTest::mouseClick(Window.CornerButton1, Qt::LeftButton);
    expectPage(Window.TabItem1, Window.CornerButton1);
}

TEST_F(MainWindowTest, FirstShowPressesChannelsAndFadesTheSettingsGlyph) {
    // Settings is pressed first, so the show handler has a different page to undo.
    Window.CornerButton2Click();
    const QColor before = Window.CornerButton2->GlyphColor();
    // FormShowMenu presses the channels button again and starts a glyph fade on the settings
    // button, stepped here to its middle and its end.
    Window.FormShowMenu();
    EXPECT_TRUE(Window.CornerButton1->isChecked());
    EXPECT_FALSE(Window.CornerButton2->isChecked());
    EXPECT_FALSE(Window.CornerButton3->isChecked());
    QPropertyAnimation* fade = Window.GlyphAnimation();
    ASSERT_EQ(fade->state(), QAbstractAnimation::Running);
    EXPECT_EQ(fade->duration(), 200);
    EXPECT_EQ(fade->easingCurve().type(), QEasingCurve::Linear);
    fade->setCurrentTime(100);
    EXPECT_NE(Window.CornerButton2->GlyphColor(), before);
    fade->setCurrentTime(200);
    EXPECT_EQ(Window.CornerButton2->GlyphColor().rgba(), 0xFFF5F5F5u);
}

// ---- Window commands --------------------------------------------------------------------

TEST_F(MainWindowTest, MaximiseButtonTogglesAndMinimiseMinimises) {
    // The same button toggles maximised on and then off.
    QTest::mouseClick(Window.CornerButton6, Qt::LeftButton);
    EXPECT_TRUE(Window.isMaximized());
    QTest::mouseClick(Window.CornerButton6, Qt::LeftButton);
    EXPECT_FALSE(Window.isMaximized());
    QTest::mouseClick(Window.CornerButton5, Qt::LeftButton);
    EXPECT_TRUE(Window.isMinimized());
}

TEST_F(MainWindowTest, CloseButtonRunsTheCloseHandlingFirst) {
    int calls = 0;
    bool visibleDuringHandling = false;
    // Records whether the window was still visible when FormClose was emitted; the direct
    // connection runs it inside the click.
    QObject::connect(&Window, &TfrmMainFMX::FormClose, [&] {
        ++calls;
        visibleDuringHandling = Window.isVisible();
    });
    QTest::mouseClick(Window.CornerButton7, Qt::LeftButton);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(visibleDuringHandling);
    EXPECT_FALSE(Window.isVisible());
}

// ---- Moving the window by its status bar ------------------------------------------------

// Mouse events at screen positions fixed before the drag starts, as a real pointer gives
// them while the window moves under it.
void SendMouse(QWidget* _Target, QEvent::Type _Type, QPoint _Global, Qt::MouseButton _Button,
               Qt::MouseButtons _Buttons) {
    // The local position is computed at send time from the fixed global point, so once the window
    // has moved, the same global point maps to a different local one, as with a real pointer.
    QMouseEvent event(_Type, QPointF(_Target->mapFromGlobal(_Global)), QPointF(_Global), _Button,
                      _Buttons, Qt::NoModifier);
    QApplication::sendEvent(_Target, &event);
}

// Presses the left button at _From (in _Target's coordinates), then moves by each offset.
QPoint Drag(QWidget* _Target, QPoint _From, const QList<QPoint>& _Offsets) {
    // Returns the global press point so the caller can release at a matching place.
    const QPoint start = _Target->mapToGlobal(_From);
    SendMouse(_Target, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    for (const QPoint& offset : _Offsets) {
        // Each offset is taken from the press point, not from the previous move.
        SendMouse(_Target, QEvent::MouseMove, start + offset, Qt::NoButton, Qt::LeftButton);
    }
    return start;
}

TEST(MainWindowMove, FollowsThePointerWhereTheSystemRefusesTheMove) {
    TMoveProbeWindow window;
    window.show();
    const QPoint start = window.pos();
    // Over a label of the bar: the label passes the mouse on to the bar.
    const QPoint pressed = Drag(window.lblDossier, {10, 10}, {{40, 25}, {60, 5}});
    // One request per press, not per move.
    EXPECT_EQ(window.Requests, 1);
    EXPECT_EQ(window.pos(), start + QPoint(60, 5));
    SendMouse(window.lblDossier, QEvent::MouseButtonRelease, pressed + QPoint(60, 5),
              Qt::LeftButton, Qt::NoButton);
    // Moves without the button held move nothing.
    SendMouse(window.lblDossier, QEvent::MouseMove, pressed + QPoint(200, 200), Qt::NoButton,
              Qt::NoButton);
    // After the release, a move with no button held leaves the window where it was.
    EXPECT_EQ(window.pos(), start + QPoint(60, 5));
    // The next drag asks the system again.
    Drag(window.imgDrapeau, {2, 2}, {{-10, 0}});
    EXPECT_EQ(window.Requests, 2);
    EXPECT_EQ(window.pos(), start + QPoint(50, 5));
}

TEST(MainWindowMove, LeavesTheMoveToTheSystemWhenItAccepts) {
    TMoveProbeWindow window;
    window.Grant = true;
    window.show();
    const QPoint start = window.pos();
    // Granted: the move is left to the system, and the window does not move itself.
    Drag(window.rtStatusBar, {300, 10}, {{40, 20}, {60, 30}});
    EXPECT_EQ(window.Requests, 1);
    EXPECT_EQ(window.pos(), start);
}

TEST(MainWindowMove, StartsNothingFromTheIndicatorsOrTheButtons) {
    TMoveProbeWindow window;
    window.show();
    const QPoint start = window.pos();
    // Each of these sits in the status bar, yet none of them asks for a move.
    for (QWidget* target :
         std::initializer_list<QWidget*>{window.RectContourEtat, window.rtKorvanCouleur,
                                         window.lblKorvanLink, window.CornerButton6}) {
        Drag(target, {5, 5}, {{40, 40}});
    }
    EXPECT_EQ(window.Requests, 0);
    EXPECT_EQ(window.pos(), start);
}

TEST(MainWindowMove, MaximisedWindowStaysPut) {
    TMoveProbeWindow window;
    window.show();
    // Maximised: the request is still made, but after the refusal the window does not follow the
    // pointer.
    window.showMaximized();
    const QPoint start = window.pos();
    Drag(window.rtStatusBar, {300, 10}, {{40, 20}});
    EXPECT_EQ(window.Requests, 1);
    EXPECT_EQ(window.pos(), start);
}

TEST(MainWindowMove, OffscreenPlatformRefusesAndTheWindowStillMoves) {
    // The real request: the offscreen platform has no interactive move.
    TfrmMainFMX window;
    window.show();
    const QPoint start = window.pos();
    // Without the probe the real request is made; the window moves by the offset, so the refused
    // path was taken.
    Drag(window.rtStatusBar, {300, 10}, {{20, 12}});
    EXPECT_EQ(window.pos(), start + QPoint(20, 12));
}

// ---- Settings page ----------------------------------------------------------------------

TEST_F(MainWindowTest, IpFieldTakesOnlyDigitsAndDotsFromTheKeyboard) {
    QLineEdit* ip = Window.edtKorvanIP;
    ip->clear();
    ip->setFocus();
    // Letters, the comma and the space are dropped, leaving 192.168.1.
    QTest::keyClicks(ip, "19a2.16,8 .1x");
    EXPECT_EQ(ip->text(), "192.168.1");
    // Shift+A is dropped too, and Backspace then removes the final 1.
    QTest::keyClick(ip, Qt::Key_A, Qt::ShiftModifier);
    QTest::keyClick(ip, Qt::Key_Backspace);
    EXPECT_EQ(ip->text(), "192.168.");
    // Home and then Delete remove the leading 1.
    QTest::keyClick(ip, Qt::Key_Home);
    QTest::keyClick(ip, Qt::Key_Delete);
    EXPECT_EQ(ip->text(), "92.168.");
    // Pasting goes through unfiltered.
    QApplication::clipboard()->setText(QStringLiteral("host-a"));
    QTest::keyClick(ip, Qt::Key_End);
    QTest::keyClick(ip, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(ip->text(), "92.168.host-a");
}

TEST_F(MainWindowTest, IpFieldRefusesWhatCanNeverBeAnAddressOrAHostName) {
    QLineEdit* ip = Window.edtKorvanIP;
    struct Case {
        QString pasted;
        QString kept; // the field's text afterwards
    };
    // 63 characters is the longest label accepted; label63 + "a" makes one of 64, which is
    // refused.
    const QString label63(63, u'a');
    const Case cases[] = {
        {"10.0.0.2", "10.0.0.2"},
        {"timing-pc.local", "timing-pc.local"},
        {"192.168.", "192.168."}, // still being typed
        {label63 + "." + label63, label63 + "." + label63},
        {label63 + "a", ""},
        {"timing pc", ""},
        {"10.0.0.2\n", ""},
        {"h\u00f4te", ""},
        {QString(1024 * 1024, u'a'), ""},
    };
    // The field is cleared before each paste, so a refused paste leaves it empty.
    for (const Case& c : cases) {
        // The trace shows only the first 40 characters, since one case is a megabyte long.
        SCOPED_TRACE(c.pasted.left(40).toStdString());
        ip->clear();
        QApplication::clipboard()->setText(c.pasted);
        ip->paste();
        EXPECT_EQ(ip->text(), c.kept);
    }
    // A megabyte of short labels is cut to the longest host name there can be.
    ip->clear();
    // 1 048 576 characters of valid short labels are not refused like the single overlong label
    // above; they are cut to KorvanHostMaxLength.
    QApplication::clipboard()->setText(QStringLiteral("a.").repeated(512 * 1024));
    ip->paste();
    EXPECT_EQ(ip->text().size(), KorvanHostMaxLength);
}

TEST_F(MainWindowTest, ServesTheTimingLinkItsSettings) {
    Window.CornerButton2Click();
    QApplication::processEvents();
    // The window itself provides the timing link's settings; this reference reads them as the link
    // would.
    const TTimingLinkSettings& settings = Window;
    Window.SetKorvanIP(QStringLiteral("10.0.0.2"));
    // 14000.9 reads back as 14000; further down, 70000 and -3 are clamped to the spin box range of
    // 0 to 65535.
    Window.SetKorvanPort(14000.9);
    Window.SetReconnexionAuto(false);
    Window.SetLang(QStringLiteral("fr"));
    EXPECT_EQ(settings.KorvanIP(), "10.0.0.2");
    EXPECT_EQ(settings.KorvanPort(), 14000.0);
    EXPECT_FALSE(settings.ReconnexionAuto());
    EXPECT_EQ(settings.Lang(), "fr");
    Window.SetKorvanPort(70000);
    EXPECT_EQ(settings.KorvanPort(), 65535.0);
    Window.SetKorvanPort(-3);
    EXPECT_EQ(settings.KorvanPort(), 0.0);
    // The operator's own typing reaches the link the same way.
    Window.edtKorvanPort->clear();
    QTest::keyClicks(Window.edtKorvanPort, "2101");
    EXPECT_EQ(settings.KorvanPort(), 2101.0);
    // Clicked at (10, 25) on its check area, the box turns the false set above back to true.
    QTest::mouseClick(Window.ckReconnexionAuto, Qt::LeftButton, {}, QPoint(10, 25));
    EXPECT_TRUE(settings.ReconnexionAuto());
}

TEST_F(MainWindowTest, OperatorActionsEmitSignalsAndCodeChangesDoNot) {
    Window.CornerButton2Click();
    QApplication::processEvents();
    QSignalSpy connect(&Window, &TfrmMainFMX::btcConnexionClick);
    QSignalSpy reconnect(&Window, &TfrmMainFMX::ckReconnexionAutoClick);
    QSignalSpy startup(&Window, &TfrmMainFMX::ckLancerAuDemarrageClick);
    QSignalSpy immediate(&Window, &TfrmMainFMX::ckImmediateSwitchingClick);
    QSignalSpy style(&Window, &TfrmMainFMX::SwitchStyleSwitch);
    QSignalSpy language(&Window, &TfrmMainFMX::cbLanguageChange);

    // These setters change the state but emit none of the operator signals spied above.
    Window.SetLancerAuDemarrage(true);
    Window.SetReconnexionAuto(true);
    Window.SetImmediateSwitching(true);
    Window.SetSwitchStyle(true);
    Window.SetLanguageIndex(1);
    EXPECT_TRUE(Window.LancerAuDemarrage());
    EXPECT_TRUE(Window.ImmediateSwitching());
    EXPECT_TRUE(Window.SwitchStyleOn());
    EXPECT_EQ(Window.LanguageIndex(), 1);
    EXPECT_EQ(startup.count() + reconnect.count() + immediate.count() + style.count() +
                  language.count(),
              0);

    // Each click or key emits once with the new state: the boxes set true above turn false, and Up
    // on the combo moves from index 1 to 0.
    QTest::mouseClick(Window.btcConnexion, Qt::LeftButton);
    EXPECT_EQ(connect.count(), 1);
    QTest::mouseClick(Window.ckLancerAuDemarrage, Qt::LeftButton, {}, QPoint(10, 25));
    ASSERT_EQ(startup.count(), 1);
    EXPECT_FALSE(startup.at(0).at(0).toBool());
    EXPECT_FALSE(Window.LancerAuDemarrage());
    QTest::mouseClick(Window.ckReconnexionAuto, Qt::LeftButton, {}, QPoint(10, 25));
    ASSERT_EQ(reconnect.count(), 1);
    EXPECT_FALSE(reconnect.at(0).at(0).toBool());
    QTest::mouseClick(Window.ckImmediateSwitching, Qt::LeftButton, {}, QPoint(10, 25));
    ASSERT_EQ(immediate.count(), 1);
    EXPECT_FALSE(immediate.at(0).at(0).toBool());
    EXPECT_FALSE(Window.ImmediateSwitching());
    QTest::mouseClick(Window.SwitchStyle, Qt::LeftButton);
    ASSERT_EQ(style.count(), 1);
    EXPECT_FALSE(style.at(0).at(0).toBool());
    Window.cbLanguage->setFocus();
    QTest::keyClick(Window.cbLanguage, Qt::Key_Up);
    ASSERT_EQ(language.count(), 1);
    EXPECT_EQ(language.at(0).at(0).toInt(), 0);
    // Out of range: no item.
    Window.SetLanguageIndex(-1);
    EXPECT_EQ(Window.LanguageIndex(), -1);
    Window.SetLanguageIndex(2);
    EXPECT_EQ(Window.LanguageIndex(), -1);
    EXPECT_EQ(language.count(), 1);
}

TEST_F(MainWindowTest, StyleShortcutsTriggerTheirActions) {
    EXPECT_EQ(Window.actStyle1->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C));
    EXPECT_EQ(Window.actStyle2->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F));
    EXPECT_EQ(Window.actStyle1->property("Category").toString(), "Style");
    QSignalSpy style1(&Window, &TfrmMainFMX::actStyle1Execute);
    QSignalSpy style2(&Window, &TfrmMainFMX::actStyle2Execute);
    // Shortcuts reach the actions only in the active window, so it is activated and awaited first.
    Window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
    QTest::keyClick(&Window, Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
    QTest::keyClick(&Window, Qt::Key_F, Qt::ControlModifier | Qt::AltModifier);
    // Ctrl+Alt+F is pressed twice, and the second action counts each press.
    QTest::keyClick(&Window, Qt::Key_F, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(style1.count(), 1);
    EXPECT_EQ(style2.count(), 2);
}

// ---- What the program writes ------------------------------------------------------------

TEST_F(MainWindowTest, StatusSettersReachTheirComponents) {
    Window.SetFolderText(QStringLiteral("24H KARTING"));
    Window.SetSessionText(QStringLiteral("ESSAIS 2"));
    EXPECT_EQ(Window.lblDossier->text(), "24H KARTING");
    EXPECT_EQ(Window.lblSession->text(), "ESSAIS 2");

    const char* flags[] = {"flag_ready", "flag_vert",   "flag_jaune",
                           "flag_rouge", "flag_damier", "flag_stop"};
    // Indexes 0 to 5 each select the flag image whose path contains the matching name.
    for (int index = 0; index < 6; ++index) {
        Window.SetFlagImageIndex(index);
        EXPECT_EQ(Window.FlagImageIndex(), index);
        EXPECT_TRUE(Window.imgDrapeau->CurrentImage().contains(QLatin1String(flags[index])));
    }
    for (const int none : {-1, 6, -7}) {
        // Each out-of-range value is set after a valid 2, so the clearing itself is seen: -1 and
        // an empty image.
        Window.SetFlagImageIndex(2);
        Window.SetFlagImageIndex(none);
        EXPECT_EQ(Window.FlagImageIndex(), -1) << none;
        EXPECT_TRUE(Window.imgDrapeau->CurrentImage().isEmpty());
    }

    // State 1 shows the link image and 0 the link-off one; the text goes to the label as given.
    Window.SetRelayLink(1, QStringLiteral("LINK"));
    EXPECT_TRUE(Window.imgLink->CurrentImage().endsWith(QLatin1String("/link.svg")));
    EXPECT_EQ(Window.lblEtatLink->text(), "LINK");
    Window.SetRelayLink(0, QStringLiteral("NO LINK"));
    EXPECT_TRUE(Window.imgLink->CurrentImage().endsWith(QLatin1String("/link_off.svg")));

    for (const bool connected : {true, false}) {
        // Colours come from the timing link for both states; the fill is stored and read back, and
        // the font colour goes to the label's palette.
        const TLinkIndicatorColours colours = TTimingLink::IndicatorColours(connected);
        Window.SetTimingIndicator(colours.Fill, colours.Font);
        EXPECT_EQ(Window.rtKorvanCouleur->Fill().rgba(), colours.Fill);
        EXPECT_EQ(Window.TimingIndicatorFill(), colours.Fill);
        EXPECT_EQ(Window.lblKorvanLink->palette().color(QPalette::WindowText).rgba(), colours.Font);
        // What shows on screen: the pill's middle, left of the label's text.
        const QImage pill = Window.rtKorvanCouleur->grab().toImage();
        EXPECT_EQ(pill.pixel(4, 6), colours.Fill);
    }

    Window.SetConnectionCaption(QStringLiteral("DISCONNECT"));
    EXPECT_EQ(Window.btcConnexion->text(), "DISCONNECT");
    Window.SetVersionText(QStringLiteral("0.9.8.0 BETA"));
    EXPECT_EQ(Window.lblVersion->text(), "0.9.8.0 BETA");
}

TEST_F(MainWindowTest, ChannelPanelsStackFromTheTopAndGoAway) {
    // Plain widgets of fixed height; the window takes them over as children of its panel host.
    auto* first = new QWidget;
    first->setFixedHeight(257);
    auto* second = new QWidget;
    second->setFixedHeight(25);
    Window.AddChannelPanel(first);
    Window.AddChannelPanel(second);
    Window.SetNoRelayDetectedVisible(false);
    first->show();
    second->show();
    QApplication::processEvents();
    EXPECT_EQ(Window.ChannelPanels(), (QList<QWidget*>{first, second}));
    EXPECT_EQ(first->parentWidget(), Window.ChannelPanelHost());
    EXPECT_TRUE(Window.VertScrollBox1->isAncestorOf(first));
    EXPECT_EQ(first->y(), 0);
    // The first panel is 257 high, so the second at 258 leaves one pixel between them.
    EXPECT_EQ(second->y(), 258);
    // Panels are given the viewport's width.
    EXPECT_EQ(first->width(), Window.VertScrollBox1->viewport()->width());
    EXPECT_TRUE(Window.lblNoRelayDetected->isHidden());

    // A QPointer becomes null when its object is deleted, which proves the clear destroyed the
    // panels rather than only detaching them.
    QPointer<QWidget> gone1(first), gone2(second);
    Window.ClearChannelPanels();
    EXPECT_TRUE(gone1.isNull());
    EXPECT_TRUE(gone2.isNull());
    EXPECT_TRUE(Window.ChannelPanels().isEmpty());
    Window.SetNoRelayDetectedVisible(true);
    QApplication::processEvents();
    // Alone, the label fills the box.
    EXPECT_EQ(Window.lblNoRelayDetected->size(), Window.VertScrollBox1->viewport()->size());
}

TEST_F(MainWindowTest, MessagesAreModalWithASingleOk) {
    struct Seen {
        QString Text;
        QMessageBox::Icon Icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons Buttons;
        bool Modal = false;
    };
    // Queues a zero-delay timer before the box opens. The modal box's own event loop runs it, so
    // it records what is shown and clicks Ok, letting the Show call return; its ASSERT returns
    // only from the timer's lambda.
    const auto answer = [](Seen& _Seen) {
        QTimer::singleShot(0, [&_Seen] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            _Seen = {box->text(), box->icon(), box->standardButtons(), box->isModal()};
            box->button(QMessageBox::Ok)->click();
        });
    };
    Seen warning;
    answer(warning);
    // Returns only after the queued click has closed the box, so the fields are filled when
    // checked.
    Window.ShowWarning(QStringLiteral("Can't connect to Timing software"));
    EXPECT_EQ(warning.Text, "Can't connect to Timing software");
    EXPECT_EQ(warning.Icon, QMessageBox::Warning);
    EXPECT_EQ(warning.Buttons, QMessageBox::Ok);
    EXPECT_TRUE(warning.Modal);

    Seen error;
    answer(error);
    Window.ShowError(QStringLiteral("Error Create Database"));
    EXPECT_EQ(error.Text, "Error Create Database");
    EXPECT_EQ(error.Icon, QMessageBox::Critical);
    EXPECT_EQ(error.Buttons, QMessageBox::Ok);
}

} // namespace
