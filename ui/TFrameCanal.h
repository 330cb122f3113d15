#pragma once
// One channel panel: an expander headed "CANAL" + number, holding the channel's own label, its
// active switch (checked on the side of "On") and one row per race state.
//
// The panel refers to its channel and never owns it: the channel belongs to its board, which
// may go before the panel does (Detach first). Every edit goes straight to the channel, which
// saves itself. Setting values from code runs no handler.

#include <array>

#include <QWidget>

#include "common/RaceTypes.h"

class QLabel;
class TCanalRelay;
class TExitEdit;
class TExpander;
class TFrameParamEtat;
class TToggleSwitch;

class TFrameCanal : public QWidget {
    Q_OBJECT
public:
    static constexpr int DesignWidth = 592;
    // Heights while no row shows its no-duration note or flash line; each note adds
    // TFrameParamEtat::NoteHeight to the content, each flash line FlashLineHeight.
    static constexpr int ExpandedHeight = 257;
    static constexpr int ContentHeight = 232;
    static constexpr int CollapsedHeight = ExpandedHeight - ContentHeight;
    static constexpr int RowCount = EtatCourseCount;

    // The row captions as designed, in race-state order.
    static const QStringList& RowCaptions();

    explicit TFrameCanal(QWidget* _Parent = nullptr);

    // Not owned. Writing it stores only; the rows keep their own channel.
    TCanalRelay* CanalRelay() const { return FCanalRelay; }
    void SetCanalRelay(TCanalRelay* _Value) { FCanalRelay = _Value; }
    // Forgets the channel, in the panel and in its rows: from then on no handler does anything.
    void Detach();
    TFrameParamEtat* Row(int _Index) const;
    // The panel's height while expanded, its rows' notes included.
    int CurrentExpandedHeight() const;

    // Handlers.
    void edtLibelleChange();
    void edtLibelleExit();
    void Switch1Switch();
    void Expander1ExpandedChanged();

    TExpander* Expander1 = nullptr;
    TExitEdit* edtLibelle = nullptr;
    QLabel* Label1 = nullptr; // "On"
    TToggleSwitch* Switch1 = nullptr;
    QLabel* Label5 = nullptr; // "Off"
    std::array<TFrameParamEtat*, RowCount> FrameParamEtat{};

Q_SIGNALS:
    // A handler's work failed (the channel could not be saved), here or in a row.
    void ErrorRaised(const QString& _Text);

protected:
    void resizeEvent(QResizeEvent* _Event) override;

private:
    // Places the rows one under the other by their heights and fits the panel to them.
    void StackRows();

    TCanalRelay* FCanalRelay = nullptr;
};
