// The channel panels: building them from the current board, the rows' handlers, the TEST
// button, the expander, the label and the switch, and errors caught at the handlers.
#include <initializer_list>
#include <set>

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

#include "relay/TCanalRelay.h"
#include "tests/ui/PanelRig.h"
#include "ui/ChannelFrames.h"
#include "ui/TExitEdit.h"
#include "ui/TExpander.h"
#include "ui/TFrameCanal.h"
#include "ui/TFrameParamEtat.h"
#include "ui/TToggleSwitch.h"
#include "ui/WindowLanguage.h"

namespace {

// Sends FocusOut straight to the widget, so exit handlers run without a real focus change or an
// active window.
void LoseFocus(QWidget* _Edit) {
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(_Edit, &out);
}

const TActionRelay& Stored(const TCanalRelay* _Canal, TEtatCourse _Etat) {
    // The channel's action table is indexed by the ordinal of the race state.
    return _Canal->TabAction()[static_cast<std::size_t>(Ord(_Etat))];
}

// Fixture on PanelRig that adds French panel building and row lookup.
class ChannelPanelTest : public PanelRig {
protected:
    // Builds the panels for a new board in French.
    TModuleRelay* Build(int _Channels) {
        TModuleRelay* module = Board(_Channels);
        BuildChannelFrames(*Window, module, QStringLiteral("fr"));
        Pump();
        // Writes and reports made while building are discarded, so each test counts only what it
        // does itself.
        Db.TakeWrites();
        TakeReports(Sim());
        return module;
    }
    TFrameParamEtat* Row(int _Panel, TEtatCourse _Etat) const {
        // _Panel is 0-based, as is the row index taken from the race state.
        return FindChannelFrame(*Window, _Panel)->Row(Ord(_Etat));
    }
};

TEST_F(ChannelPanelTest, NoBoardShowsOnlyTheNoRelayLabel) {
    BuildChannelFrames(*Window, nullptr, QStringLiteral("fr"));
    EXPECT_TRUE(ChannelFrames(*Window).isEmpty());
    // With no board, no panels exist and only the "no relay" label shows.
    EXPECT_TRUE(Window->lblNoRelayDetected->isVisible());

    // A board, then none again: the panels go, the label comes back.
    Build(2);
    EXPECT_EQ(ChannelFrames(*Window).size(), 2);
    EXPECT_FALSE(Window->lblNoRelayDetected->isVisible());
    QPointer<TFrameCanal> old = FindChannelFrame(*Window, 0);
    BuildChannelFrames(*Window, nullptr, QStringLiteral("fr"));
    EXPECT_TRUE(ChannelFrames(*Window).isEmpty());
    EXPECT_EQ(FindChannelFrame(*Window, 0), nullptr);
    EXPECT_TRUE(Window->lblNoRelayDetected->isVisible());
    // The old panels are only scheduled for deletion; flushing deferred deletes shows they are
    // destroyed, not just hidden.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
}

TEST_F(ChannelPanelTest, FourChannelsStackFromTheTopInOrder) {
    TModuleRelay* module = Build(4);
    const QList<TFrameCanal*> panels = ChannelFrames(*Window);
    ASSERT_EQ(panels.size(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        TFrameCanal* panel = panels.at(i);
        EXPECT_EQ(panel->objectName(), QStringLiteral("FrameCanal%1").arg(i + 1));
        EXPECT_EQ(panel, FindChannelFrame(*Window, i));
        EXPECT_EQ(panel->Expander1->Caption(), QStringLiteral("CANAL%1").arg(i + 1));
        EXPECT_EQ(panel->CanalRelay(), module->GetCanaux(i));
        EXPECT_EQ(panel->height(), TFrameCanal::ExpandedHeight);
        EXPECT_EQ(panel->Expander1->height(), TFrameCanal::ExpandedHeight);
        // Panels stack with a 1 px gap: panel i starts at i * (ExpandedHeight + 1).
        EXPECT_EQ(panel->y(), i * (TFrameCanal::ExpandedHeight + 1));
        EXPECT_EQ(panel->width(), Window->ChannelPanelHost()->width());
        for (int j = 0; j < TFrameCanal::RowCount; ++j) {
            TFrameParamEtat* row = panel->Row(j);
            EXPECT_EQ(row->objectName(), QStringLiteral("FrameParamEtat%1").arg(j));
            EXPECT_EQ(Ord(row->EtatCourse()), j);
            EXPECT_EQ(row->CanalRelay(), module->GetCanaux(i));
            // Rows start below the 32 px header, 32 px apart: row 0 at 32, row 5 at 192.
            EXPECT_EQ(row->y(), 32 + 32 * j);
        }
    }
    // In English the headers read CHANNEL1 ...
    BuildChannelFrames(*Window, module, QStringLiteral("en"));
    EXPECT_EQ(FindChannelFrame(*Window, 3)->Expander1->Caption(), QStringLiteral("CHANNEL4"));
}

TEST_F(ChannelPanelTest, RowsShowTheStoredActionsAndBuildingSavesNothing) {
    // Board rather than Build, so the edits below are in place before any panel exists.
    TModuleRelay* module = Board(2);
    TCanalRelay* canal = module->GetCanaux(1);
    canal->EditAction(ecNull, tarTempo);
    canal->EditDuree(ecNull, 5);
    canal->EditAction(ecVert, tarON);
    canal->EditDuree(ecVert, 9); // kept, but not shown for an action that is not timed
    canal->EditAction(ecJaune, tarOFF);
    canal->SetLibelle(QStringLiteral("Feux"));
    canal->SetActif(false);
    Db.TakeWrites();

    BuildChannelFrames(*Window, module, QStringLiteral("fr"));
    // Showing stored settings must write nothing to the database.
    EXPECT_EQ(Db.TakeWrites(), 0);
    TFrameCanal* panel = FindChannelFrame(*Window, 1);
    EXPECT_EQ(panel->edtLibelle->text(), QStringLiteral("Feux"));
    EXPECT_FALSE(panel->Switch1->isChecked());
    EXPECT_TRUE(FindChannelFrame(*Window, 0)->Switch1->isChecked());

    // Each case names a race state, the radio that must be the only one checked (as a pointer to
    // member), and the seconds field text, which shows only for a timed action.
    struct {
        TEtatCourse Etat;
        QRadioButton* TFrameParamEtat::*Checked;
        const char* Field;
    } const cases[] = {
        {ecNull, &TFrameParamEtat::RadioButton3, "5"},
        {ecVert, &TFrameParamEtat::RadioButton1, ""},
        {ecJaune, &TFrameParamEtat::RadioButton2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Ord(c.Etat));
        TFrameParamEtat* row = panel->Row(Ord(c.Etat));
        for (QRadioButton* radio : {row->RadioButton1, row->RadioButton2, row->RadioButton3}) {
            // Exactly one radio per row is checked: the expected one.
            EXPECT_EQ(radio->isChecked(), radio == row->*c.Checked)
                << radio->objectName().toStdString();
        }
        EXPECT_EQ(row->edtSecondesTempo->text(), QLatin1String(c.Field));
    }
}

TEST_F(ChannelPanelTest, EveryRowIsARadioGroupOfItsOwn) {
    Build(8);
    std::set<QString> names;
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < TFrameCanal::RowCount; ++j) {
            const QString name = FindChannelFrame(*Window, i)->Row(j)->GroupName();
            // The name is "gr" followed by the panel index and then the row index; with 8 panels
            // and 6 rows, each pair gives a distinct name.
            EXPECT_EQ(name, QStringLiteral("gr%1%2").arg(i).arg(j));
            names.insert(name);
        }
    }
    // 8 panels times 6 rows make 48 groups, so no two rows share a radio group.
    EXPECT_EQ(names.size(), 48u);
    EXPECT_EQ(FindChannelFrame(*Window, 1)->Row(0)->GroupName(), QStringLiteral("gr10"));

    // Choosing in one row leaves the others as they were.
    TFrameParamEtat* a = Row(0, ecNull);
    TFrameParamEtat* b = Row(0, ecVert);
    a->RadioButton1->click();
    b->RadioButton3->click();
    EXPECT_TRUE(a->RadioButton1->isChecked());
    EXPECT_TRUE(b->RadioButton3->isChecked());
    EXPECT_FALSE(b->RadioButton2->isChecked());
}

TEST_F(ChannelPanelTest, RadioClicksStoreTheKindAndTimerTheSeconds) {
    TModuleRelay* module = Build(2);
    TCanalRelay* canal = module->GetCanaux(0);
    TFrameParamEtat* row = Row(0, ecRouge);

    row->RadioButton1->click();
    EXPECT_EQ(Stored(canal, ecRouge).TypeAction, tarON);
    // The database is 1-based: panel 0 is NumCanal 1, and ecRouge is stored as EtatCourse 3; On is
    // stored as Action 1.
    EXPECT_EQ(Db.Text("select Action from RELAIS_ACTION where NumCanal = 1 and EtatCourse = 3"),
              "1");

    row->edtSecondesTempo->setText(QStringLiteral("7"));
    // Choosing the timed radio reads the seconds field at that moment.
    row->RadioButton3->click();
    EXPECT_EQ(Stored(canal, ecRouge).TypeAction, tarTempo);
    EXPECT_EQ(Stored(canal, ecRouge).DureeS, 7);
    EXPECT_EQ(Db.Text("select DureeS from RELAIS_ACTION where NumCanal = 1 and EtatCourse = 3"),
              "7");

    // An empty field stores 0 seconds.
    row->RadioButton2->click();
    row->edtSecondesTempo->clear();
    row->RadioButton3->click();
    EXPECT_EQ(Stored(canal, ecRouge).DureeS, 0);

    row->RadioButton2->click();
    EXPECT_EQ(Stored(canal, ecRouge).TypeAction, tarOFF);
    // Nothing switched a relay.
    EXPECT_TRUE(TakeReports(Sim()).empty());
}

TEST_F(ChannelPanelTest, LeavingTheSecondsFieldStoresTheDurationOnly) {
    TModuleRelay* module = Build(2);
    TCanalRelay* canal = module->GetCanaux(0);
    TFrameParamEtat* row = Row(0, ecDamier);
    // ecDamier starts as Off on a new board.
    ASSERT_TRUE(row->RadioButton2->isChecked());

    row->edtSecondesTempo->setText(QStringLiteral("12"));
    LoseFocus(row->edtSecondesTempo);
    EXPECT_EQ(Stored(canal, ecDamier).DureeS, 12);
    // Leaving the field stores the seconds but does not change the kind of action.
    EXPECT_EQ(Stored(canal, ecDamier).TypeAction, tarOFF);
    EXPECT_TRUE(row->RadioButton2->isChecked());
    EXPECT_EQ(Db.Text("select Action from RELAIS_ACTION where NumCanal = 1 and EtatCourse = 4"),
              "0");

    // A rebuild shows the kind stored, with its field empty.
    BuildChannelFrames(*Window, module, QStringLiteral("fr"));
    EXPECT_TRUE(Row(0, ecDamier)->RadioButton2->isChecked());
    // The field shows seconds only for a timed action, so it is empty after the rebuild.
    EXPECT_TRUE(Row(0, ecDamier)->edtSecondesTempo->text().isEmpty());
}

TEST_F(ChannelPanelTest, ATimerWithoutSecondsSaysItStaysOnUntilTheNextFlag) {
    TModuleRelay* module = Board(2);
    TCanalRelay* canal = module->GetCanaux(0);
    canal->EditAction(ecJaune, tarTempo); // 0 s: on until the next flag in a race
    // A duration of -3 shows the note, as a duration of 0 does.
    canal->EditAction(ecRouge, tarTempo);
    canal->EditDuree(ecRouge, 30);
    canal->EditAction(ecDamier, tarTempo);
    canal->EditDuree(ecDamier, -3); // switched as 0
    BuildChannelFrames(*Window, module, QStringLiteral("fr"));
    Pump();
    TFrameCanal* panel = FindChannelFrame(*Window, 0);
    TFrameCanal* below = FindChannelFrame(*Window, 1);
    const QString french =
        QStringLiteral("sans dur\u00E9e : allum\u00E9 jusqu'au prochain drapeau");

    // Each row's note, and where the rows, the panel and the panel below stand with them.
    const auto check = [&](std::set<TEtatCourse> _Notes, const char* _When) {
        SCOPED_TRACE(_When);
        Pump();
        // Each row sits DesignHeight - 1 below the previous one (the borders overlap), plus
        // NoteHeight when the previous row shows its note.
        int y = 32;
        for (int j = 0; j < TFrameCanal::RowCount; ++j) {
            TFrameParamEtat* row = panel->Row(j);
            const bool note = _Notes.count(static_cast<TEtatCourse>(j)) > 0;
            EXPECT_EQ(row->NoDurationShown(), note) << "row " << j;
            EXPECT_EQ(row->lblNoDuration->isVisible(), note) << "row " << j;
            EXPECT_EQ(row->y(), y) << "row " << j;
            y += TFrameParamEtat::DesignHeight - 1 + (note ? TFrameParamEtat::NoteHeight : 0);
        }
        // Each shown note makes the panel NoteHeight taller, and the panel below moves down by the
        // same amount.
        const int height =
            TFrameCanal::ExpandedHeight + int(_Notes.size()) * TFrameParamEtat::NoteHeight;
        EXPECT_EQ(panel->height(), height);
        EXPECT_EQ(below->y(), height + 1);
        // The note reads in full below its row's radio buttons, inside the panel.
        for (const TEtatCourse etat : _Notes) {
            const QLabel* note = panel->Row(Ord(etat))->lblNoDuration;
            EXPECT_EQ(note->text(), french);
            EXPECT_LE(note->fontMetrics().horizontalAdvance(note->text()), note->width());
            const QRect inPanel(note->mapTo(panel, QPoint(0, 0)), note->size());
            EXPECT_TRUE(panel->rect().contains(inPanel));
        }
    };
    check({ecJaune, ecDamier}, "as stored");

    // The operator's choices, as they happen.
    TFrameParamEtat* row = panel->Row(Ord(ecNull));
    row->RadioButton3->click();
    check({ecNull, ecJaune, ecDamier}, "timer, no seconds");
    row->edtSecondesTempo->setText(QStringLiteral("0"));
    check({ecNull, ecJaune, ecDamier}, "timer, 0 s");
    // Typing 5 after the 0 gives a nonzero duration, which hides the note.
    QTest::keyClicks(row->edtSecondesTempo, QStringLiteral("5"));
    check({ecJaune, ecDamier}, "timer, 5 s typed");
    row->edtSecondesTempo->clear();
    check({ecNull, ecJaune, ecDamier}, "timer, field cleared");
    row->RadioButton1->click();
    check({ecJaune, ecDamier}, "on");
    panel->Row(Ord(ecJaune))->RadioButton2->click();
    check({ecDamier}, "off");
    // The stored 30 s remain, yet the note follows the field's text as typed.
    panel->Row(Ord(ecRouge))->edtSecondesTempo->clear();
    check({ecRouge, ecDamier}, "a pulse's seconds cleared");

    // Collapsed, the panel is its header; opened again, the notes are back.
    QTest::mouseClick(panel->Expander1, Qt::LeftButton, {}, QPoint(40, 10));
    Pump();
    EXPECT_EQ(panel->height(), TFrameCanal::CollapsedHeight);
    QTest::mouseClick(panel->Expander1, Qt::LeftButton, {}, QPoint(40, 10));
    check({ecRouge, ecDamier}, "collapsed and opened");

    // In English, also for a note first shown after the language changed.
    ApplyLanguage(*Window, module, QStringLiteral("en"));
    panel->Row(Ord(ecStop))->RadioButton3->click();
    Pump();
    for (const TEtatCourse etat : {ecRouge, ecDamier, ecStop}) {
        EXPECT_EQ(panel->Row(Ord(etat))->lblNoDuration->text(),
                  QStringLiteral("no duration: on until the next flag"));
    }
    ApplyLanguage(*Window, module, QStringLiteral("fr"));
    EXPECT_EQ(panel->Row(Ord(ecStop))->lblNoDuration->text(), french);
    // Nothing of this switched a relay.
    EXPECT_TRUE(TakeReports(Sim()).empty());
}

TEST_F(ChannelPanelTest, TheSecondsFieldTakesWholeNumbersUpToTheLongestPulse) {
    Build(2);
    QLineEdit* field = Row(0, ecNull)->edtSecondesTempo;
    // Each case gives the keys typed and the text the validator keeps: non-digits are dropped, and
    // any keystroke taking the value above 4294967 is refused.
    struct {
        const char* Typed;
        const char* Kept;
    } const cases[] = {
        {"120", "120"},
        {"1a2-3 4", "1234"},
        {"-5", "5"},
        {"4294967", "4294967"},
        {"4294968", "429496"},
        {"99999999", "999999"},
        {"+7", "7"},
        {"1.5", "15"},
        {"0", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Typed);
        field->clear();
        field->setFocus();
        QTest::keyClicks(field, QLatin1String(c.Typed));
        EXPECT_EQ(field->text(), QLatin1String(c.Kept));
    }
    EXPECT_EQ(TFrameParamEtat::ReadSeconds(QStringLiteral("4294967")), 4294967);
    // ReadSeconds rejects the same values the field refuses to take.
    EXPECT_EQ(TFrameParamEtat::ReadSeconds(QStringLiteral("4294968")), std::nullopt);
}

TEST_F(ChannelPanelTest, TestWithoutSecondsPulsesTwoSecondsAndCancelRestores) {
    TModuleRelay* module = Build(2);
    TCanalRelay* canal = module->GetCanaux(0);
    TFrameParamEtat* row = Row(0, ecJaune);
    row->RadioButton3->click();
    row->edtSecondesTempo->clear();
    Db.TakeWrites();
    // The relay starts off, so Cancel must switch it off again.
    ASSERT_EQ(canal->LastAction(), tarOFF);

    row->btTest->click();
    EXPECT_TRUE(row->Testing());
    EXPECT_EQ(row->btTest->text(), QStringLiteral("ANNULER"));
    EXPECT_EQ(row->InitialAction(), tarOFF);
    EXPECT_EQ(canal->LastAction(), tarTempo);
    EXPECT_TRUE(canal->Timer().Running());
    // With an empty field, TEST sends a 2 s pulse: the interval is 2000 ms.
    EXPECT_EQ(canal->Timer().Interval(), 2000u);
    EXPECT_EQ(TakeReports(Sim()), std::vector<std::string>{ON1});

    // The pulse ends by itself; the row stays in its test until clicked.
    EXPECT_TRUE(TCanalRelayTestAccess::Expire(*canal));
    EXPECT_EQ(row->btTest->text(), QStringLiteral("ANNULER"));
    TakeReports(Sim());

    row->btTest->click();
    EXPECT_FALSE(row->Testing());
    EXPECT_EQ(row->btTest->text(), QStringLiteral("TEST"));
    EXPECT_EQ(canal->LastAction(), tarOFF);
    EXPECT_FALSE(canal->Timer().Running());
    EXPECT_EQ(TakeReports(Sim()), std::vector<std::string>{OFF1});
    // A test changes nothing in the configuration.
    EXPECT_EQ(Db.TakeWrites(), 0);
    EXPECT_EQ(Stored(canal, ecJaune).DureeS, 0);
}

TEST_F(ChannelPanelTest, CancelAfterARunningPulseRestartsTheRowsStoredDuration) {
    TModuleRelay* module = Build(2);
    TCanalRelay* canal = module->GetCanaux(1);
    canal->EditAction(ecRouge, tarTempo);
    canal->EditDuree(ecRouge, 3);
    BuildChannelFrames(*Window, module, QStringLiteral("fr"));
    TFrameParamEtat* row = Row(1, ecRouge);
    // A 10 s pulse is running when the test starts, unrelated to the row's stored 3 s.
    canal->SetRelayTimer(10);

    // Tests "On" on a row that stores a 3 s pulse, while a 10 s pulse runs.
    row->RadioButton1->setChecked(true);
    row->btTest->click();
    EXPECT_EQ(row->InitialAction(), tarTempo);
    EXPECT_EQ(canal->LastAction(), tarON);
    // Testing On stops the running pulse timer.
    EXPECT_FALSE(canal->Timer().Running());

    const auto starts = canal->Timer().Starts();
    row->btTest->click();
    EXPECT_EQ(canal->LastAction(), tarTempo);
    EXPECT_TRUE(canal->Timer().Running());
    EXPECT_EQ(canal->Timer().Interval(), 3000u);
    // Cancel restarts the pulse with the row's stored 3 s, not the 10 s that ran, and the start
    // count shows a new start.
    EXPECT_GT(canal->Timer().Starts(), starts);

    // From "On", cancelling switches on again; the timed test uses the field as typed.
    canal->SetRelayON();
    row->RadioButton3->setChecked(true);
    row->edtSecondesTempo->setText(QStringLiteral("6"));
    row->btTest->click();
    // The timed test takes the field's 6 as typed, not the stored 3.
    EXPECT_EQ(canal->Timer().Interval(), 6000u);
    row->btTest->click();
    EXPECT_EQ(canal->LastAction(), tarON);
    EXPECT_FALSE(canal->Timer().Running());

    // A field reading 0 is no empty field: the test holds the relay on, no 2 s pulse.
    row->edtSecondesTempo->setText(QStringLiteral("0"));
    row->btTest->click();
    EXPECT_EQ(canal->LastAction(), tarTempo);
    EXPECT_EQ(canal->Timer().Interval(), 0u);
    // A field reading 0 gives a zero interval and no timer: the relay stays on until cancelled.
    EXPECT_FALSE(canal->Timer().Running());
    row->btTest->click();
    EXPECT_EQ(canal->LastAction(), tarON);
}

TEST_F(ChannelPanelTest, TheFlashChoiceStoresItsSettingsAndShowsItsLine) {
    TModuleRelay* module = Build(2);
    TCanalRelay* canal = module->GetCanaux(0);
    TFrameCanal* panel = FindChannelFrame(*Window, 0);
    TFrameCanal* below = FindChannelFrame(*Window, 1);
    TFrameParamEtat* row = Row(0, ecJaune);
    const auto actionRow = [&] {
        // Returns Action/DureeS/PeriodeMs/Inverse for channel 1, state 2 (ecJaune).
        return Db.Text("select Action || '/' || DureeS || '/' || PeriodeMs || '/' || Inverse "
                       "from RELAIS_ACTION where NumCanal = 1 and EtatCourse = 2");
    };
    // The line under the row, the rows below it and the panel below, as the choice stands.
    const auto layout = [&](bool _Line, const char* _When) {
        SCOPED_TRACE(_When);
        Pump();
        EXPECT_EQ(row->FlashLineShown(), _Line);
        for (QWidget* w : std::initializer_list<QWidget*>{row->lblPeriode, row->edtPeriode,
                                                          row->swInverse, row->lblInverse}) {
            EXPECT_EQ(w->isVisible(), _Line) << w->objectName().toStdString();
            if (_Line) {
                const QRect inPanel(w->mapTo(panel, QPoint(0, 0)), w->size());
                EXPECT_TRUE(panel->rect().contains(inPanel)) << w->objectName().toStdString();
                // Every flash widget lies inside the panel and below the row's design height, with
                // a 3 px tolerance.
                EXPECT_GE(inPanel.top(),
                          row->mapTo(panel, QPoint(0, 0)).y() + TFrameParamEtat::DesignHeight - 3);
            }
        }
        const int extra = _Line ? TFrameParamEtat::FlashLineHeight : 0;
        EXPECT_EQ(row->height(), TFrameParamEtat::DesignHeight + extra);
        // The row below starts 1 px above this row's bottom edge, however tall the flash line
        // makes this row.
        EXPECT_EQ(Row(0, ecRouge)->y(), row->y() + row->height() - 1);
        EXPECT_EQ(panel->height(), TFrameCanal::ExpandedHeight + extra);
        EXPECT_EQ(below->y(), panel->height() + 1);
    };
    layout(false, "off");

    row->edtSecondesTempo->setText(QStringLiteral("20"));
    row->RadioButton4->click();
    EXPECT_EQ(Stored(canal, ecJaune).TypeAction, tarFlash);
    // Flash is stored as Action 3, keeps the 20 s typed earlier, and starts with a 1000 ms period
    // and no inversion.
    EXPECT_EQ(actionRow(), "3/20/1000/0");
    EXPECT_EQ(row->edtPeriode->text(), QStringLiteral("1000"));
    layout(true, "flash chosen");

    row->edtPeriode->setFocus();
    row->edtPeriode->selectAll();
    QTest::keyClicks(row->edtPeriode, QStringLiteral("300"));
    // The period is stored when its field loses focus; the inversion switch stores on click.
    LoseFocus(row->edtPeriode);
    EXPECT_EQ(actionRow(), "3/20/300/0");
    row->swInverse->click();
    EXPECT_EQ(actionRow(), "3/20/300/1");
    EXPECT_FALSE(row->NoDurationShown()) << "the note is the timer's";

    // Built again, the row shows what is stored; in English too.
    BuildChannelFrames(*Window, module, QStringLiteral("en"));
    // The rebuild replaces the panels, so every pointer is fetched again.
    panel = FindChannelFrame(*Window, 0);
    below = FindChannelFrame(*Window, 1);
    row = Row(0, ecJaune);
    EXPECT_TRUE(row->RadioButton4->isChecked());
    EXPECT_EQ(row->edtSecondesTempo->text(), QStringLiteral("20"));
    EXPECT_EQ(row->edtPeriode->text(), QStringLiteral("300"));
    EXPECT_TRUE(row->swInverse->isChecked());
    EXPECT_EQ(row->RadioButton4->text(), QStringLiteral("Flash"));
    EXPECT_EQ(row->lblPeriode->text(), QStringLiteral("Period (ms)"));
    EXPECT_EQ(row->lblInverse->text(), QStringLiteral("Inverted"));
    layout(true, "built again");
    ApplyLanguage(*Window, module, QStringLiteral("fr"));
    EXPECT_EQ(row->RadioButton4->text(), QStringLiteral("Clignotant"));
    EXPECT_EQ(row->lblPeriode->text(), QStringLiteral("P\u00E9riode (ms)"));
    EXPECT_EQ(row->lblInverse->text(), QStringLiteral("Invers\u00E9"));

    // Another kind hides the line and keeps the flash's settings for later.
    row->RadioButton1->click();
    layout(false, "on chosen");
    // Choosing On keeps the duration, period and inversion that Flash stored.
    EXPECT_EQ(actionRow(), "1/20/300/1");
    EXPECT_TRUE(TakeReports(Sim()).empty()) << "no edit switches a relay";
}

TEST_F(ChannelPanelTest, APeriodOutOfRangeIsRefusedWithAClearErrorAndNothingChanges) {
    TModuleRelay* module = Build(2);
    TCanalRelay* canal = module->GetCanaux(1);
    TFrameParamEtat* row = Row(1, ecRouge);
    row->RadioButton4->click();
    QSignalSpy errors(Window.get(), &TfrmMainFMX::ErrorRaised);
    Db.TakeWrites();
    const QString range = QStringLiteral("it must be from 200 to 10000 ms");
    // Each case gives the keys typed, the text the validator keeps, the start of the expected
    // error (null when accepted) and the period stored afterwards.
    const struct {
        const char* Typed;
        const char* Kept;  // what the validator lets through
        const char* Error; // the start of the message, none when taken
        int Stored;
    } cases[] = {
        {"199", "199", "Flashing period 199 ms refused: ", 1000},
        {"10001", "10001", "Flashing period 10001 ms refused: ", 1000},
        {"123456", "12345", "Flashing period 12345 ms refused: ", 1000},
        {"0", "0", "Flashing period 0 ms refused: ", 1000},
        {"-5x", "5", "Flashing period 5 ms refused: ", 1000},
        {"", "", "Flashing period \"\" refused: ", 1000},
        {"200", "200", nullptr, 200},
        {"10000", "10000", nullptr, 10000},
        {"750", "750", nullptr, 750},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Typed);
        errors.clear();
        row->edtPeriode->setFocus();
        row->edtPeriode->clear();
        QTest::keyClicks(row->edtPeriode, QLatin1String(c.Typed));
        EXPECT_EQ(row->edtPeriode->text(), QLatin1String(c.Kept));
        LoseFocus(row->edtPeriode);
        if (c.Error != nullptr) {
            ASSERT_EQ(errors.size(), 1);
            EXPECT_EQ(errors[0].at(0).toString(), QLatin1String(c.Error) + range);
            EXPECT_EQ(Db.TakeWrites(), 0);
        } else {
            EXPECT_EQ(errors.size(), 0);
            // An accepted period writes 7 times to the database, counted by the test database.
            EXPECT_EQ(Db.TakeWrites(), 7);
        }
        EXPECT_EQ(Stored(canal, ecRouge).PeriodeMs, c.Stored);
        // Refused or taken, the field shows what the channel holds.
        EXPECT_EQ(row->edtPeriode->text(), QString::number(c.Stored));
    }
}

// TEST flashes the row's period and inversion until cancelled, in step with any other flash;
// CANCEL puts back what ran before, a running flash included.
TEST_F(ChannelPanelTest, TestFlashesTheRowAndCancelPutsBackWhatRan) {
    TModuleRelay* module = Build(2);
    TFrameParamEtat* one = Row(0, ecRouge);
    TFrameParamEtat* two = Row(1, ecRouge);
    for (TFrameParamEtat* row : {one, two}) {
        // Both rows flash at 400 ms: 200 ms on, then 200 ms off.
        row->RadioButton4->click();
        row->edtPeriode->setText(QStringLiteral("400"));
        LoseFocus(row->edtPeriode);
    }
    // The second row is inverted: on while a normal flash of the same period is off.
    two->swInverse->click();
    Db.TakeWrites();

    one->btTest->click();
    EXPECT_EQ(one->btTest->text(), QStringLiteral("ANNULER"));
    EXPECT_EQ(module->GetCanaux(0)->LastAction(), tarFlash);
    EXPECT_EQ(TakeReports(Sim()), std::vector<std::string>{ON1});
    Clock.Advance(200);
    EXPECT_EQ(TakeReports(Sim()), std::vector<std::string>{OFF1});
    // The flashes share a phase taken from clock time: at 300 a normal flash is off, so row two's
    // inverted flash starts on.
    Clock.Advance(100);
    two->btTest->click(); // at 300: inverted, on
    EXPECT_EQ(TakeReports(Sim()), std::vector<std::string>{ON2});
    Clock.Advance(100);
    // At 400 a new period begins: relay 1 switches on and the inverted relay 2 switches off.
    EXPECT_EQ(TakeReports(Sim()), (std::vector<std::string>{ON1, OFF2}));

    // The first row's test ends: its relay goes back off; the other flashes on.
    one->btTest->click();
    EXPECT_EQ(TakeReports(Sim()), std::vector<std::string>{OFF1});
    Clock.Advance(200);
    // At 600 it is the second half of the period again, so the inverted relay 2 switches on.
    EXPECT_EQ(TakeReports(Sim()), std::vector<std::string>{ON2});

    // A period the field cannot take starts no test.
    QSignalSpy errors(Window.get(), &TfrmMainFMX::ErrorRaised);
    // setText bypasses the keystroke validator; the 150 is refused only when TEST is clicked.
    one->edtPeriode->setText(QStringLiteral("150"));
    one->btTest->click();
    EXPECT_FALSE(one->Testing());
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0].at(0).toString(),
              QStringLiteral("Flashing period \"150\" refused: it must be from 200 to 10000 ms"));
    EXPECT_TRUE(TakeReports(Sim()).empty());

    // A flash under way (the flag's) comes back as it was after a test of "On": in step.
    two->btTest->click();
    TakeReports(Sim());
    TCanalRelay* canal = module->GetCanaux(1);
    // At 600, a 1000 ms inverted flash is in the second half of its period (500 to 1000), so it
    // switches on.
    canal->SetRelayFlash(1000, true, 0); // at 600: inverted, on
    two->RadioButton1->setChecked(true);
    two->btTest->click();
    Clock.Advance(1000);
    // Two ON2 reports: the flag's flash switching on at 600, then the On test holding the relay
    // on.
    EXPECT_EQ(TakeReports(Sim()), (std::vector<std::string>{ON2, ON2})) << "held on";
    two->btTest->click(); // at 1600: inverted, on
    // Cancel at 1600 restores the flag's flash unchanged; 600 ms into its period, the inverted
    // flash is on.
    EXPECT_EQ(canal->Flash(), (TActionRelay{tarFlash, 0, 1000, true}));
    Clock.Advance(400);
    // The ON2 comes from the restore; at 2000 a new period starts and the inverted flash switches
    // off.
    EXPECT_EQ(TakeReports(Sim()), (std::vector<std::string>{ON2, OFF2}));
    EXPECT_EQ(Db.TakeWrites(), 0) << "a test changes nothing in the configuration";
}

TEST_F(ChannelPanelTest, CollapsingAPanelMovesThePanelsBelowUp) {
    Build(3);
    TFrameCanal* second = FindChannelFrame(*Window, 1);
    TFrameCanal* third = FindChannelFrame(*Window, 2);
    const int before = third->y();

    QTest::mouseClick(second->Expander1, Qt::LeftButton, {}, QPoint(40, 10));
    Pump();
    EXPECT_FALSE(second->Expander1->Expanded());
    EXPECT_EQ(second->height(), TFrameCanal::CollapsedHeight);
    EXPECT_EQ(second->Expander1->height(), TFrameCanal::CollapsedHeight);
    // Collapsing removes ExpandedHeight - CollapsedHeight, here 232 px, so the panel below moves
    // up by that much.
    EXPECT_EQ(third->y(), before - 232);

    // A click below the header does nothing; on the header it opens again.
    QTest::mouseClick(third->Expander1, Qt::LeftButton, {}, QPoint(40, 100));
    EXPECT_TRUE(third->Expander1->Expanded());
    QTest::mouseClick(second->Expander1, Qt::LeftButton, {}, QPoint(40, 10));
    Pump();
    EXPECT_EQ(second->height(), TFrameCanal::ExpandedHeight);
    EXPECT_EQ(third->y(), before);
}

TEST_F(ChannelPanelTest, ALabelTypedThenEnterThenLeavingIsSaved) {
    TModuleRelay* module = Build(2);
    TFrameCanal* panel = FindChannelFrame(*Window, 1);
    QLineEdit* edit = panel->edtLibelle;
    Window->activateWindow();
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("Sir"));
    // The è goes in as a key event that carries only its text, with no key code.
    QKeyEvent accented(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("\u00E8"));
    QCoreApplication::sendEvent(edit, &accented);
    QTest::keyClicks(edit, QStringLiteral("ne"));
    ASSERT_EQ(edit->text(), QStringLiteral("Sir\u00E8ne"));
    // Typing alone stores nothing.
    EXPECT_EQ(Db.TakeWrites(), 0);

    QTest::keyClick(edit, Qt::Key_Return);
    // Return saves the label and does not toggle the panel.
    EXPECT_TRUE(panel->Expander1->Expanded());
    EXPECT_EQ(module->GetCanaux(1)->Libelle(), QStringLiteral("Sir\u00E8ne"));
    EXPECT_EQ(Db.Text("select Libelle from RELAIS_CANAL where NumCanal = 2"), "Sir\u00E8ne");
    EXPECT_EQ(Db.TakeWrites(), 7);

    LoseFocus(edit);
    EXPECT_EQ(Db.TakeWrites(), 14); // stored again, then the channel saved
    EXPECT_EQ(Db.Text("select Libelle from RELAIS_CANAL where NumCanal = 2"), "Sir\u00E8ne");
}

TEST_F(ChannelPanelTest, TheSwitchStoresWhetherTheChannelIsActive) {
    TModuleRelay* module = Build(2);
    TFrameCanal* panel = FindChannelFrame(*Window, 0);
    ASSERT_TRUE(panel->Switch1->isChecked());
    // Checked puts the knob on the side of "On", left of the switch.
    EXPECT_LT(panel->Switch1->KnobRect().center().x(), panel->Switch1->width() / 2.0);

    panel->Switch1->click();
    EXPECT_FALSE(module->GetCanaux(0)->Actif());
    EXPECT_EQ(Db.Text("select Actif from RELAIS_CANAL where NumCanal = 1"), "0");
    EXPECT_GT(panel->Switch1->KnobRect().center().x(), panel->Switch1->width() / 2.0);
    panel->Switch1->click();
    EXPECT_TRUE(module->GetCanaux(0)->Actif());
}

TEST_F(ChannelPanelTest, AFailedSaveIsReportedAndNothingThrows) {
    TModuleRelay* module = Build(2);
    QSignalSpy errors(Window.get(), &TfrmMainFMX::ErrorRaised);
    // With the action table dropped, each save fails inside its handler.
    Db.Exec("drop table RELAIS_ACTION");
    TFrameCanal* panel = FindChannelFrame(*Window, 0);

    panel->Row(0)->RadioButton1->click();
    panel->Row(1)->RadioButton3->click();
    panel->Row(2)->edtSecondesTempo->setText(QStringLiteral("4"));
    LoseFocus(panel->Row(2)->edtSecondesTempo);
    panel->Switch1->click();
    // Typed, then left: the change and the exit each report theirs.
    panel->edtLibelle->setFocus();
    QTest::keyClicks(panel->edtLibelle, QStringLiteral("x"));
    LoseFocus(panel->edtLibelle);
    // Six handler calls each report one error naming the missing table, and no exception escapes:
    // the On radio, the timer radio, leaving the seconds field, the switch, and the typed label
    // and its exit.
    ASSERT_EQ(errors.size(), 6);
    for (const QList<QVariant>& error : errors) {
        EXPECT_TRUE(error.at(0).toString().contains(QStringLiteral("RELAIS_ACTION")))
            << error.at(0).toString().toStdString();
    }
    // The channel kept what the operator chose, as far as it got.
    EXPECT_EQ(Stored(module->GetCanaux(0), ecNull).TypeAction, tarON);
}

TEST_F(ChannelPanelTest, PanelsLetGoNeverReachTheirChannel) {
    TModuleRelay* module = Build(2);
    TFrameCanal* panel = FindChannelFrame(*Window, 0);
    panel->edtLibelle->setText(QStringLiteral("typed"));
    ASSERT_EQ(panel->CanalRelay(), module->GetCanaux(0));
    // The board leaves: its module goes before the panels are rebuilt.
    Modules.clear();
    BuildChannelFrames(*Window, nullptr, QStringLiteral("fr"));
    EXPECT_EQ(panel->CanalRelay(), nullptr);
    LoseFocus(panel->edtLibelle);
    panel->Row(0)->RadioButton1->click();
    panel->Row(0)->btTest->click();
    panel->Switch1->click();
    // Every handler of the detached panel does nothing: no writes and no relay reports.
    EXPECT_EQ(Db.TakeWrites(), 0);
    EXPECT_TRUE(TakeReports(Sim()).empty());
}

TEST(ChannelPanelAlone, HandlersWithoutAChannelDoNothing) {
    // A panel without a window, fixture or channel.
    TFrameCanal panel;
    TFrameParamEtat* row = panel.Row(0);
    row->RadioButton3->click();
    row->btTest->click();
    LoseFocus(row->edtSecondesTempo);
    panel.Switch1->click();
    LoseFocus(panel.edtLibelle);
    EXPECT_EQ(row->CanalRelay(), nullptr);
    // Only rows 0 to 5 exist, so Row(6) returns null.
    EXPECT_EQ(panel.Row(6), nullptr);
    EXPECT_EQ(panel.edtLibelle->placeholderText(),
              QStringLiteral("Personnalisation Libell\u00E9 Canal"));
}

} // namespace
