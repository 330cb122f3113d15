/*
 * Builds one channel panel: an expander whose content holds the channel's label edit, its active
 * switch between the "On" and "Off" labels, and one TFrameParamEtat row per race state stacked
 * under them. Each handler reads FCanalRelay, runs the channel call inside Guarded and re-emits
 * any error text as ErrorRaised; with no channel set it returns at once. The rows' errors go to
 * the same signal. Whenever a row's height changes, StackRows lays the rows out again and refits
 * the expander and the panel, so the panel's fixed height follows both its rows and its expanded
 * state.
 */
#include "ui/TFrameCanal.h"

#include <QLabel>

#include "presentation/TLang.h"
#include "presentation/TLangEngine.h"
#include "relay/TCanalRelay.h"
#include "ui/Fonts.h"
#include "ui/HandlerGuard.h"
#include "ui/StyleName.h"
#include "ui/TExitEdit.h"
#include "ui/TExpander.h"
#include "ui/TFrameParamEtat.h"
#include "ui/TToggleSwitch.h"
#include "ui/TWidgetCaption.h"

// Function-local static, built on the first call and shared by every panel; the constructor reads
// entries 0 to RowCount - 1, so it must hold at least RowCount captions.
const QStringList& TFrameCanal::RowCaptions() {
    static const QStringList captions{
        QStringLiteral("En attente"), QStringLiteral("Start"),  QStringLiteral("Jaune"),
        QStringLiteral("Rouge"),      QStringLiteral("Damier"), QStringLiteral("Stop"),
    };
    return captions;
}

TFrameCanal::TFrameCanal(QWidget* _Parent) : QWidget(_Parent) {
    // Starts at the design size with every row plain; StackRows below corrects the height once the
    // rows exist.
    resize(DesignWidth, ExpandedHeight);
    setFixedHeight(ExpandedHeight);

    Expander1 = new TExpander(this);
    Expander1->setObjectName(QStringLiteral("Expander1"));
    Expander1->SetCaption(QStringLiteral("CANAL 1"));
    Expander1->SetContentHeight(ContentHeight);
    Expander1->setFont(RajdhaniFont(15, QFont::Bold));
    Expander1->setGeometry(0, 0, DesignWidth, ExpandedHeight);
    connect(Expander1, &TExpander::ExpandedChanged, this, &TFrameCanal::Expander1ExpandedChanged);
    // Every child below is parented to the expander's content widget, so its coordinates are
    // relative to that content area.
    QWidget* content = Expander1->Content();
    const QFont textFont = RobotoFont(12);

    edtLibelle = new TExitEdit(content);
    edtLibelle->setObjectName(QStringLiteral("edtLibelle"));
    SetStyleName(edtLibelle, QStringLiteral("Edit1Style1"));
    edtLibelle->setPlaceholderText(QStringLiteral("Personnalisation Libell\u00E9 Canal"));
    edtLibelle->setFont(textFont);
    edtLibelle->setGeometry(32, 8, 281, 22);
    // The edit commits its text on Enter, or on leaving it after a change.
    connect(edtLibelle, &QLineEdit::editingFinished, this, &TFrameCanal::edtLibelleChange);
    // Only this path saves: edtLibelleExit sets the label again and then calls Save, while
    // editingFinished only sets it.
    connect(edtLibelle, &TExitEdit::Exited, this, &TFrameCanal::edtLibelleExit);

    Label1 = new QLabel(QStringLiteral("On"), content);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(textFont);
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label1->setGeometry(344, 10, 33, 17);

    // Turned round: checked puts the knob on the side of "On".
    Switch1 = new TToggleSwitch(content);
    Switch1->setObjectName(QStringLiteral("Switch1"));
    SetStyleName(Switch1, QStringLiteral("switchstyle"));
    Switch1->SetReversed(true);
    Switch1->setGeometry(392, 9, 33, 20);
    // clicked comes from the operator only, so checking Switch1 from code writes nothing to the
    // channel.
    connect(Switch1, &QAbstractButton::clicked, this, &TFrameCanal::Switch1Switch);

    Label5 = new QLabel(QStringLiteral("Off"), content);
    Label5->setObjectName(QStringLiteral("Label5"));
    Label5->setFont(textFont);
    Label5->setGeometry(440, 10, 33, 17);

    // Row j gets caption j and is stored at index j; its channel and race state are left unset
    // here and must be given through Row() before its handlers do anything.
    for (int j = 0; j < RowCount; ++j) {
        auto* row = new TFrameParamEtat(content);
        row->setObjectName(QStringLiteral("FrameParamEtat%1").arg(j));
        row->Label1->setText(RowCaptions().at(j));
        connect(row, &TFrameParamEtat::ErrorRaised, this, &TFrameCanal::ErrorRaised);
        // Both height signals re-run StackRows, so a note or flash line appearing in one row
        // pushes the rows below it down and grows the panel.
        connect(row, &TFrameParamEtat::NoDurationChanged, this, &TFrameCanal::StackRows);
        connect(row, &TFrameParamEtat::FlashLineChanged, this, &TFrameCanal::StackRows);
        FrameParamEtat[static_cast<std::size_t>(j)] = row;
    }
    // Lays the rows out once at their initial heights and fixes the panel's height to match.
    StackRows();

    TWidgetCaption::InstallAll(this);
    // The panel's table starts in the system's language, as every new panel's does.
    TLangEngine::Global().Activate(ChannelPanelLang(), SystemUiLangCode());
}

// Any index outside 0 .. RowCount - 1 gives nullptr rather than reading past the array.
TFrameParamEtat* TFrameCanal::Row(int _Index) const {
    return _Index >= 0 && _Index < RowCount ? FrameParamEtat[static_cast<std::size_t>(_Index)]
                                            : nullptr;
}

int TFrameCanal::CurrentExpandedHeight() const {
    // Uses the expander's current content height, which StackRows raises by the rows' extra
    // heights; with every row plain it is 25 + 232 = 257, the design ExpandedHeight.
    return CollapsedHeight + Expander1->ContentHeight();
}

void TFrameCanal::StackRows() {
    // As designed: rows 32 apart from y 32, each overlapping the one above by a pixel.
    int y = 32;
    int extra = 0;
    for (TFrameParamEtat* row : FrameParamEtat) {
        row->setGeometry(32, y, TFrameParamEtat::DesignWidth, row->RowHeight());
        // Example: plain 33-high rows land at y 32, 64, 96; a 48-high row with its note at 64
        // pushes the next one to 64 + 47 = 111.
        y += row->RowHeight() - 1;
        extra += row->RowHeight() - TFrameParamEtat::DesignHeight;
    }
    // The content grows by exactly the rows' extra height, keeping the designed gap under the last
    // row.
    Expander1->SetContentHeight(ContentHeight + extra);
    // Called directly so the fixed height is recomputed even though the expanded state did not
    // change.
    Expander1ExpandedChanged();
}

void TFrameCanal::Detach() {
    // Must run before the channel is destroyed: afterwards every handler here and in the rows sees
    // nullptr and returns.
    FCanalRelay = nullptr;
    for (TFrameParamEtat* row : FrameParamEtat) {
        row->SetCanalRelay(nullptr);
    }
}

void TFrameCanal::resizeEvent(QResizeEvent* _Event) {
    QWidget::resizeEvent(_Event);
    // Aligned to the top: the expander takes the panel's width and height.
    Expander1->setGeometry(0, 0, width(), height());
}

void TFrameCanal::edtLibelleChange() {
    TCanalRelay* canal = FCanalRelay;
    if (canal == nullptr) {
        return;
    }
    const QString text = edtLibelle->text();
    // Guarded yields an error text only when the work failed. This path sets the label without
    // saving it.
    if (auto error = Guarded([=] { canal->SetLibelle(text); })) {
        Q_EMIT ErrorRaised(*error);
    }
}

void TFrameCanal::edtLibelleExit() {
    TCanalRelay* canal = FCanalRelay;
    if (canal == nullptr) {
        return;
    }
    const QString text = edtLibelle->text();
    if (auto error = Guarded([=] {
            canal->SetLibelle(text);
            // Save follows SetLibelle inside the same Guarded call, so a failure in either
            // produces one ErrorRaised.
            canal->Save();
        })) {
        Q_EMIT ErrorRaised(*error);
    }
}

void TFrameCanal::Switch1Switch() {
    TCanalRelay* canal = FCanalRelay;
    if (canal == nullptr) {
        return;
    }
    // Read after the click has toggled the switch, so checked is its new state.
    const bool checked = Switch1->isChecked();
    if (auto error = Guarded([=] {
            canal->SetActif(checked);
            canal->Save();
        })) {
        Q_EMIT ErrorRaised(*error);
    }
}

void TFrameCanal::Expander1ExpandedChanged() {
    // The panels below follow: the scroll box stacks them by their heights.
    setFixedHeight(Expander1->Expanded() ? CurrentExpandedHeight() : CollapsedHeight);
    // Refitted at once to the new fixed height; resizeEvent does the same on later resizes.
    Expander1->setGeometry(0, 0, width(), height());
}
