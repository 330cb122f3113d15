// The boards page and the channels page's board selector on the window front: the controller
// behind TfrmMainFMX through TMainWindowView, simulated boards through its relay list, the
// timers on a manual clock. One row a board (listed or not), the operator's actions reaching
// the controller, live relay states, both languages, and every text fitting its room.
#include <memory>
#include <ostream>
#include <vector>

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOption>
#include <QTemporaryDir>
#include <QTest>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include "app/TMainController.h"
#include "presentation/StyleFolder.h"
#include "program/TMainWindowView.h"
#include "relay/TModuleRelay.h"
#include "relay/TRelayList.h"
#include "relay/TSimulatedBoardSource.h"
#include "relay/hid/THidDeviceController.h"
#include "storage/Utils.h"
#include "tests/support/EventLoop.h"
#include "tests/support/TManualClock.h"
#include "ui/BoardsPage.h"
#include "ui/ChannelFrames.h"
#include "ui/TBoardRow.h"
#include "ui/TExitEdit.h"
#include "ui/TMenuButton.h"
#include "ui/TRelayLamps.h"
#include "ui/TThemeManager.h"
#include "ui/TfrmMainFMX.h"

// Lets googletest print a failing QString comparison as the quoted text, converted to a
// std::string, rather than as raw bytes.
inline void PrintTo(const QString& _Text, std::ostream* _Out) {
    *_Out << '"' << _Text.toStdString() << '"';
}

namespace {

// Each test starts a fresh program: a temporary data folder, French settings, a manual clock,
// simulated boards, and the window, view and controller built over them.
class BoardsPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Data.isValid());
        // The old settings file is removed before the two keys are written, so every run starts in
        // French with automatic reconnection off, whatever an earlier run left.
        QFile::remove(SettingsFilePath());
        WriteRegistry(QStringLiteral("Lang"), QStringLiteral("fr"));
        WriteRegistry(QStringLiteral("ReconnexionAuto"), QStringLiteral("0"));
        TMainControllerOptions options;
        options.DataDir = Data.path();
        options.DMOptions.ExePath = QStringLiteral("/opt/marnox/Marnox");
        // The controller's timers read this clock, so a poll happens only when a test advances it
        // (as the relay test does by TRelayList::PollMs).
        options.Clock = &Clock;
        // The controller calls this factory itself. Boards stays null until then, so PlugThree
        // works only after FormCreate. The source is moved into the HID controller, and Boards is
        // a pointer into it.
        options.HidController = [this] {
            auto hid = std::make_unique<THidDeviceController>(
                std::vector<std::unique_ptr<THidDeviceSource>>{});
            Boards = hid->AddSource(std::make_unique<TSimulatedBoardSource>());
            return hid;
        };
        // The construction order follows the references: the view wraps the window, and the
        // controller drives the view.
        Window = std::make_unique<TfrmMainFMX>();
        View = std::make_unique<TMainWindowView>(*Window);
        Controller = std::make_unique<TMainController>(*View, std::move(options));
        Controller->FormCreate();
        ASSERT_FALSE(Controller->Terminated());
        Window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
        // Wired only after the window is exposed, so the operator's signals reach the controller
        // from here on.
        View->Connect(*Controller);
        // Questions get the test's answers, never a modal box.
        Window->AskNewBoardId = [this](const QString& _Id) {
            Asked << _Id;
            return NewId;
        };
        // Records each question text and answers with Yes. Yes starts false, so an unexpected
        // question is refused.
        Window->AskYesNo = [this](const QString& _Text) {
            Questions << _Text;
            return Yes;
        };
    }

    // Teardown runs in reverse of construction, after FormDestroy. Widgets released with
    // deleteLater are then deleted at once, so none outlive the test.
    void TearDown() override {
        if (Controller) {
            Controller->FormDestroy();
        }
        Controller.reset();
        View.reset();
        Window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // An eight-relay board at the start line, two boards that share an identifier.
    void PlugThree() {
        // Two boards share "HURTM". The later one is expected to be listed as ignored, which is
        // the third row in the first test. Pump lets the controller take the arrivals in.
        Eight = Boards->AddBoard(QStringLiteral("QX7TB"), 8);
        Boards->AddBoard(QStringLiteral("HURTM"), 2);
        Twin = Boards->AddBoard(QStringLiteral("HURTM"), 2);
        Pump();
    }
    QList<TBoardRow*> Rows() const { return BoardRows(*Window); }
    // Item 0 is French and item 1 is English. The method returns the code the controller settled
    // on.
    QString Choose(int _Lang) {
        Window->SetLanguageIndex(_Lang);
        Controller->cbLanguageChange();
        return Controller->Lang();
    }
    std::string StoredLabel(const char* _Id) {
        SQLite::Statement q(Controller->DataModule()->FDConnection1(),
                            "select Libelle from RELAIS_MODULE where IdModule = ?");
        q.bind(1, _Id);
        return q.executeStep() ? q.getColumn(0).getString() : "<none>";
    }

    QTemporaryDir Data;
    TManualClock Clock;
    TSimulatedBoardSource* Boards = nullptr;
    TSimulatedRelayBoard* Eight = nullptr;
    TSimulatedRelayBoard* Twin = nullptr;
    std::unique_ptr<TfrmMainFMX> Window;
    std::unique_ptr<TMainWindowView> View;
    std::unique_ptr<TMainController> Controller;
    QStringList Asked;
    std::optional<QString> NewId;
    QStringList Questions;
    bool Yes = false;
};

TEST_F(BoardsPageTest, EveryBoardHasARowAndItsActionsReachTheController) {
    EXPECT_TRUE(Window->lblNoBoard->isVisibleTo(Window->TabItem3));
    PlugThree();
    QTest::mouseClick(Window->CornerButton4, Qt::LeftButton);
    EXPECT_EQ(Window->TabControl1->currentWidget(), Window->TabItem3);
    EXPECT_TRUE(Window->CornerButton4->isChecked());
    EXPECT_FALSE(Window->CornerButton1->isChecked());
    EXPECT_FALSE(Window->lblNoBoard->isVisible());

    QList<TBoardRow*> rows = Rows();
    ASSERT_EQ(rows.size(), 3);
    // A row that is not listed still has a lamp per relay and a working new-identifier button. Its
    // configure button is disabled and its label edit is hidden.
    const struct {
        const char* Id;
        const char* Count;
        int Lamps;
        const char* Status;
        bool Listed;
    } expected[] = {
        {"QX7TB", "8 relais", 8, "en service", true},
        {"HURTM", "2 relais", 2, "en service", true},
        {"HURTM", "2 relais", 2, "ignor\u00E9e : m\u00EAme identifiant qu'une autre carte", false},
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i]->lblId->text(), QString::fromUtf8(expected[i].Id));
        EXPECT_EQ(rows[i]->lblCount->text(), QString::fromUtf8(expected[i].Count));
        EXPECT_EQ(rows[i]->Lamps->Count(), expected[i].Lamps);
        EXPECT_EQ(rows[i]->lblStatus->text(), QString::fromUtf8(expected[i].Status));
        EXPECT_EQ(rows[i]->btConfigure->isEnabled(), expected[i].Listed);
        EXPECT_EQ(rows[i]->edtLibelle->isVisible(), expected[i].Listed);
        EXPECT_TRUE(rows[i]->btNewId->isEnabled());
    }
    // Both "HURTM" boards show the same text, so only the device path in the tooltip tells them
    // apart.
    EXPECT_EQ(rows[1]->lblId->toolTip(), "simulated:2") << "twins told apart by their path";

    // The label, saved as it is committed; the selector names the board by it.
    rows[1]->edtLibelle->setFocus();
    rows[1]->edtLibelle->setText(QStringLiteral("Sortie des stands"));
    QTest::keyClick(rows[1]->edtLibelle, Qt::Key_Return);
    EXPECT_EQ(StoredLabel("HURTM"), "Sortie des stands");
    // Two entries, because the ignored twin has no place in the selector.
    ASSERT_EQ(Window->cbBoard->count(), 2);
    EXPECT_FALSE(Window->cbBoard->isHidden());
    // The selector shows an entry as "identifier · label" once the board has a label.
    EXPECT_EQ(Window->cbBoard->itemText(1), QString::fromUtf8("HURTM \u00B7 Sortie des stands"));
    EXPECT_EQ(Window->cbBoard->currentIndex(), 0) << "the first board listed, as before";

    // Configure: that board's channels on the channels page.
    QTest::mouseClick(rows[0]->btConfigure, Qt::LeftButton);
    EXPECT_EQ(Window->TabControl1->currentWidget(), Window->TabItem1);
    EXPECT_EQ(ChannelFrames(*Window).size(), 8);
    // The selector: the other one.
    Q_EMIT Window->cbBoard->activated(1);
    EXPECT_EQ(Controller->CurrentModuleId(), "HURTM");
    EXPECT_EQ(ChannelFrames(*Window).size(), 2);
    EXPECT_EQ(Window->cbBoard->currentIndex(), 1);

    // A new identifier for the twin (by its path), then it has a row of its own and a place
    // in the selector.
    NewId = QStringLiteral("PIT2");
    // The dialog is offered the twin's current identifier. The answer renames the simulated board
    // itself, which lets it leave the "ignored" state.
    QTest::mouseClick(rows[2]->btNewId, Qt::LeftButton);
    EXPECT_EQ(Asked, QStringList({"HURTM"}));
    rows = Rows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[2]->lblId->text(), "PIT2");
    EXPECT_EQ(rows[2]->lblStatus->text(), "en service");
    EXPECT_EQ(Twin->Identifier(), "PIT2");
    EXPECT_EQ(Window->cbBoard->count(), 3);
    EXPECT_EQ(Controller->CurrentModuleId(), "HURTM") << "the board shown stays";

    // Taking over a stored configuration asks first.
    Controller->DataModule()->RelaisModuleAddorUpdate(QStringLiteral("POST1"),
                                                      QStringLiteral("Drapeau"));
    NewId = QStringLiteral("POST1");
    Yes = true;
    QTest::mouseClick(rows[0]->btNewId, Qt::LeftButton);
    ASSERT_EQ(Questions.size(), 1);
    EXPECT_TRUE(Questions[0].contains(QStringLiteral("POST1")));
    // Rows() is read again after each action instead of reusing the old list.
    EXPECT_EQ(Rows()[0]->lblId->text(), "POST1");
    EXPECT_EQ(Rows()[0]->edtLibelle->text(), "Drapeau");
    // Cancelled: nothing happens.
    NewId.reset();
    QTest::mouseClick(Rows()[1]->btNewId, Qt::LeftButton);
    EXPECT_EQ(Rows()[1]->lblId->text(), "HURTM");
}

TEST_F(BoardsPageTest, RelayStatesShowLiveAndRowsKeepWhatIsBeingTyped) {
    PlugThree();
    Window->CornerButton4Click();
    TBoardRow* first = Rows()[0];
    TModuleRelay* eight = Controller->RelayListObject()->GetList(0);
    // Relays are numbered from 1. Relay 1 sets bit 0 and relay 6 sets bit 5, giving 0b00100001.
    eight->SetRelayON(1);
    eight->SetRelayON(6);
    Pump();
    EXPECT_EQ(first->Lamps->Relays(), 0b00100001);
    EXPECT_EQ(first->Lamps->Differing(), 0);

    // The operator types a label while the states are read: the row stays, the text too.
    first->edtLibelle->setFocus();
    QTest::keyClicks(first->edtLibelle, QStringLiteral("Ligne"));
    Eight->Glitch(0); // a reset: read at the next poll, both relays commanded again
    // Advancing by exactly one poll period triggers the read that sees the glitch.
    Clock.Advance(TRelayList::PollMs);
    Pump();
    // The same pointer shows that the row was updated in place rather than rebuilt, which is why
    // the typed text survives.
    EXPECT_EQ(Rows()[0], first);
    EXPECT_EQ(first->edtLibelle->text(), "Ligne");
    EXPECT_EQ(first->Lamps->Relays(), 0b00100001);

    // A relay that no longer switches: ringed, and the status says so.
    Eight->SetStuck(true);
    // The board is stuck, so relay 8 is commanded but does not switch. Bit 7 (0b10000000) is
    // therefore marked as differing from the command.
    eight->SetRelayON(8);
    Pump();
    EXPECT_EQ(first->Lamps->Differing(), 0b10000000);
    EXPECT_EQ(first->lblStatus->text(), QString::fromUtf8("relais diff\u00E9rents de la commande"));
    EXPECT_TRUE(first->lblStatus->styleSheet().contains(QStringLiteral("color")));

    // The page in English; a board unplugged takes its row with it.
    ASSERT_EQ(Choose(1), "en");
    EXPECT_EQ(first->lblStatus->text(), "relays differ from the command");
    EXPECT_EQ(first->lblCount->text(), "8 relays");
    EXPECT_EQ(first->btConfigure->text(), "Configure");
    EXPECT_EQ(Window->CornerButton4->text(), "BOARDS");
    EXPECT_EQ(Rows()[2]->lblStatus->text(), "ignored: same identifier as another board");
    Twin->Unplug();
    Pump();
    EXPECT_EQ(Rows().size(), 2);
    // Unplugging a board leaves the operator on the boards page.
    EXPECT_EQ(Window->TabControl1->currentWidget(), Window->TabItem3);
}

// "where: text (width) > room" for every text of the boards page and the channels page's
// caption band that is wider than the room it is drawn in.
QStringList TextsThatDoNotFit(TfrmMainFMX& _Window) {
    QStringList faults;
    // Empty or hidden texts are skipped. A 130-pixel text in a 120-pixel room is reported as
    // `name: "text" 130 > 120`.
    const auto check = [&faults](QWidget* _W, const QString& _Text, int _Room) {
        const int width = QFontMetrics(_W->font()).horizontalAdvance(_Text);
        if (!_Text.isEmpty() && _W->isVisible() && width > _Room) {
            faults << QStringLiteral("%1: \"%2\" %3 > %4")
                          .arg(_W->objectName(), _Text)
                          .arg(width)
                          .arg(_Room);
        }
    };
    // The roots are the boards page and the widget that holds lblBoardTitle, which is the channels
    // page's caption band.
    QList<QWidget*> roots{_Window.TabItem3, _Window.lblBoardTitle->parentWidget()};
    for (QWidget* root : roots) {
        for (QLabel* label : root->findChildren<QLabel*>()) {
            // Polishing first makes the measured font the one the style sheet gives.
            label->ensurePolished();
            check(label, label->text(), label->contentsRect().width());
        }
        for (QPushButton* button : root->findChildren<QPushButton*>()) {
            button->ensurePolished();
            // A button's room is the style's contents rectangle, not its whole width, so the frame
            // and padding are left out.
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            check(button, button->text(),
                  button->style()
                      ->subElementRect(QStyle::SE_PushButtonContents, &option, button)
                      .width());
        }
        for (QLineEdit* edit : root->findChildren<QLineEdit*>()) {
            edit->ensurePolished();
            check(edit, edit->placeholderText(), edit->contentsRect().width() - 16);
        }
        for (QComboBox* combo : root->findChildren<QComboBox*>()) {
            combo->ensurePolished();
            check(combo, combo->currentText(), combo->width() - 34);
        }
    }
    return faults;
}

TEST_F(BoardsPageTest, TextsFitTheirRoomInBothLanguagesAndThemes) {
    QTemporaryDir styles;
    ASSERT_TRUE(styles.isValid());
    // An empty string means the style folder was written without error. The theme then reads its
    // sheets from this folder.
    ASSERT_EQ(EnsureStyleFolder(styles.path()), QString());
    View->Theme().SetStyleFolder(styles.path() + u'/');
    PlugThree();
    // The long label, the stuck relay and the differing relay 3 put the widest texts on screen.
    Controller->SetBoardLabel(QStringLiteral("QX7TB"), QStringLiteral("Ligne de d\u00E9part"));
    Eight->SetStuck(true);
    Controller->RelayListObject()->GetList(0)->SetRelayON(3);
    Pump();
    // Each theme is paired with each language. Both pages are checked every time, since each theme
    // and language changes fonts and texts.
    for (const bool dark : {false, true}) {
        View->SwitchStyleSwitch(dark);
        for (const int lang : {0, 1}) {
            SCOPED_TRACE((dark ? "dark " : "lite ") + Choose(lang).toStdString());
            Window->CornerButton4Click();
            QCoreApplication::processEvents();
            EXPECT_EQ(TextsThatDoNotFit(*Window), QStringList());
            // The status names what is wrong in full, no "…".
            for (TBoardRow* row : Rows()) {
                // An empty tooltip shows that the status was not shortened.
                EXPECT_TRUE(row->lblStatus->toolTip().isEmpty())
                    << row->lblStatus->text().toStdString();
            }
            Window->CornerButton1Click();
            QCoreApplication::processEvents();
            EXPECT_EQ(TextsThatDoNotFit(*Window), QStringList());
        }
    }
}

} // namespace
