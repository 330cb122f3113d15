#pragma once
// One row of a channel panel: what the channel does when the race enters one state (on, off,
// on for a number of seconds, or flashing), and a TEST button that switches the relay by hand.
//
// Every choice goes straight to the channel, which saves itself; the row holds nothing of its
// own but the test in progress. A row without a channel does nothing. Setting the row's
// values from code (ShowAction, the properties) runs no handler.
//
// A timed action without seconds (none, 0 or less) holds the relay on until the next flag, not
// for a short pulse as its TEST does: while the row shows one, a note under it says so and the
// row is NoteHeight taller (its panel stacks the rows by their heights).
//
// While "Clignotant" is checked, a line under the row holds the flash's period in milliseconds
// and its "inverted" switch (the other lamp of an alternation), and the row is FlashLineHeight
// taller. The seconds field then gives the flash's length (empty or 0: until the next flag).
#include <cstdint>
#include <optional>

#include <QWidget>

#include "common/RaceTypes.h"

class QButtonGroup;
class QLabel;
class QPushButton;
class QRadioButton;
class TCanalRelay;
class TExitEdit;
class TToggleSwitch;

class TFrameParamEtat : public QWidget {
    Q_OBJECT
public:
    static constexpr int DesignWidth = 554;
    static constexpr int DesignHeight = 33;
    // The no-duration note's line under the row.
    static constexpr int NoteHeight = 15;
    // The flash's line under the row.
    static constexpr int FlashLineHeight = 26;
    // Seconds of a test pulse when the seconds field holds no number.
    static constexpr std::int32_t DefaultTestSeconds = 2;
    // The seconds field takes whole numbers up to the longest pulse a channel runs.
    static constexpr std::int32_t MaxSeconds = 4294967;

    explicit TFrameParamEtat(QWidget* _Parent = nullptr);

    TEtatCourse EtatCourse() const { return FEtatCourse; }
    void SetEtatCourse(TEtatCourse _Value) { FEtatCourse = _Value; }
    // Not owned: the channel belongs to its board.
    TCanalRelay* CanalRelay() const { return FCanalRelay; }
    void SetCanalRelay(TCanalRelay* _Value) { FCanalRelay = _Value; }
    // The name of the row's exclusive radio group ("gr" + channel index + row index).
    void SetGroupName(const QString& _Name);
    QString GroupName() const;

    // Checks the radio button of _Action's kind and shows its seconds for a timed action (the
    // field is emptied otherwise).
    void ShowAction(const TActionRelay& _Action);
    // The kind the radio buttons show, if one is checked.
    std::optional<TTypeActionRelay> CheckedAction() const;
    // The seconds field as a whole number, if it holds one.
    std::optional<std::int32_t> Seconds() const;
    // What the field accepts when typed: a whole number from 0 to MaxSeconds.
    static std::optional<std::int32_t> ReadSeconds(const QString& _Text);
    // A flash period as typed: a whole number from FlashMinPeriodMs to FlashMaxPeriodMs.
    static std::optional<std::int32_t> ReadPeriode(const QString& _Text);

    bool Testing() const;
    // Whether the row shows the no-duration note: "Temporisation" checked and the seconds
    // field empty or at most 0.
    bool NoDurationShown() const { return FNoDuration; }
    // Whether the flash's line shows: "Clignotant" checked.
    bool FlashLineShown() const { return FFlashLine; }
    // DesignHeight, plus NoteHeight while the note shows, FlashLineHeight while the flash's
    // line does.
    int RowHeight() const {
        return DesignHeight + (FNoDuration ? NoteHeight : 0) + (FFlashLine ? FlashLineHeight : 0);
    }
    TTypeActionRelay InitialAction() const { return FInitialAction; }

    // Handlers (bound to the controls; public so that the panel and tests can run them).
    void RadioButton1Click();
    void RadioButton2Click();
    void RadioButton3Click();
    void RadioButton4Click();
    void edtSecondesTempoExit();
    // A period outside FlashMinPeriodMs .. FlashMaxPeriodMs is refused (ErrorRaised) and the
    // field shows the stored one again.
    void edtPeriodeExit();
    void swInverseSwitch();
    // Runs after the button toggled: pressed starts a test, released ends it.
    void btTestClick();

    QLabel* Label1 = nullptr;
    QWidget* GroupBox2 = nullptr;
    QRadioButton* RadioButton1 = nullptr; // "On", tarON
    QRadioButton* RadioButton2 = nullptr; // "Off", tarOFF
    QRadioButton* RadioButton3 = nullptr; // "Temporisation", tarTempo
    QRadioButton* RadioButton4 = nullptr; // "Clignotant", tarFlash
    TExitEdit* edtSecondesTempo = nullptr;
    QPushButton* btTest = nullptr;
    QLabel* lblNoDuration = nullptr; // the no-duration note
    // The flash's line.
    QLabel* lblPeriode = nullptr;
    TExitEdit* edtPeriode = nullptr;
    TToggleSwitch* swInverse = nullptr;
    QLabel* lblInverse = nullptr;

Q_SIGNALS:
    // A handler's work failed (the channel could not be saved); the text says why.
    void ErrorRaised(const QString& _Text);
    // The note came or went: RowHeight changed.
    void NoDurationChanged(bool _Shown);
    // The flash's line came or went: RowHeight changed.
    void FlashLineChanged(bool _Shown);

private:
    void UpdateNoDuration();
    void UpdateFlashLine();
    // The period the channel stores for this row.
    std::int32_t StoredPeriode() const;
    void EditAction(TTypeActionRelay _Action, bool _WithDuree);
    void Report(const std::optional<QString>& _Error);

    TEtatCourse FEtatCourse = ecNull;
    TCanalRelay* FCanalRelay = nullptr;
    TTypeActionRelay FInitialAction = tarOFF;
    std::optional<TActionRelay> FInitialFlash; // the flash under way when the test began
    QButtonGroup* FGroup = nullptr;
    bool FNoDuration = false;
    bool FFlashLine = false;
};
