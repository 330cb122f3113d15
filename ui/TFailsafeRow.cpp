/*
 * Builds the failsafe row from left to right at fixed widths and keeps its controls in step with
 * the setting. SetSetting loads the setting with signals blocked and stores the delay in force.
 * The combo's activated signal and the delay box's editingFinished both emit Changed with Flag()
 * and DelayText(). WriteTexts rewrites every caption for FLang. The combo maps index 0 to no flag
 * and index i to the TEtatCourse value i - 1.
 */
#include "ui/TFailsafeRow.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

#include "ui/Fonts.h"
#include "ui/RaceControlTexts.h"
#include "ui/StyleName.h"
#include "ui/TWidgetCaption.h"

namespace {

constexpr int LabelWidth = 132;
constexpr int ComboWidth = 196;
constexpr int AfterWidth = 44;
constexpr int DelayWidth = 56;
constexpr int Gap = 6;

} // namespace

TFailsafeRow::TFailsafeRow(QWidget* _Parent) : QWidget(_Parent) {
    setObjectName(QStringLiteral("FailsafeRow"));
    setProperty(TWidgetCaption::DataProperty, true);
    const QFont font = RobotoFont(12);
    const auto label = [this, &font](const char* _Name) {
        auto* l = new QLabel(this);
        l->setObjectName(QLatin1String(_Name));
        l->setProperty(TWidgetCaption::DataProperty, true);
        l->setFont(font);
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        return l;
    };
    // x accumulates the widths: 132+6, 196+6, 44+6, 56+6 and 20 make 472 px, which becomes the
    // row's fixed width.
    int x = 0;
    lblFailsafe = label("lblFailsafe");
    lblFailsafe->setGeometry(x, 0, LabelWidth, RowHeight);
    x += LabelWidth + Gap;

    cbFailsafe = new QComboBox(this);
    cbFailsafe->setObjectName(QStringLiteral("cbFailsafe"));
    cbFailsafe->setProperty(TWidgetCaption::DataProperty, true);
    SetStyleName(cbFailsafe, QStringLiteral("ComboBox1style1"));
    cbFailsafe->setFont(font);
    // Adds EtatCourseCount + 1 empty items, one to keep the lights plus one per flag, in the order
    // Flag() decodes. WriteTexts gives them their texts.
    for (int i = 0; i <= EtatCourseCount; ++i) {
        cbFailsafe->addItem(QString());
    }
    cbFailsafe->setGeometry(x, 0, ComboWidth, RowHeight);
    x += ComboWidth + Gap;
    // activated fires only on a choice by the operator. The signal carries the current delay text
    // along with the new flag.
    connect(cbFailsafe, &QComboBox::activated, this, [this] {
        UpdateDelayEnabled();
        Q_EMIT Changed(Flag(), DelayText());
    });

    lblFailsafeAfter = label("lblFailsafeAfter");
    lblFailsafeAfter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblFailsafeAfter->setGeometry(x, 0, AfterWidth, RowHeight);
    x += AfterWidth + Gap;

    edtFailsafeDelay = new QLineEdit(this);
    edtFailsafeDelay->setObjectName(QStringLiteral("edtFailsafeDelay"));
    SetStyleName(edtFailsafeDelay, QStringLiteral("Edit1Style1"));
    edtFailsafeDelay->setMaxLength(8);
    edtFailsafeDelay->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edtFailsafeDelay->setFont(font);
    edtFailsafeDelay->setGeometry(x, 0, DelayWidth, RowHeight);
    x += DelayWidth + Gap;
    // Told once the box is left or Enter pressed, not at every digit typed; what cannot be a
    // delay is the controller's to refuse, with its message.
    connect(edtFailsafeDelay, &QLineEdit::editingFinished, this, [this] {
        // Compares the trimmed text, so spaces typed around the delay in force emit nothing.
        // FDelayInForce changes only in SetSetting, so the same new value is reported again at
        // each finished edit until the front puts it in force.
        if (edtFailsafeDelay->text().trimmed() != FDelayInForce) {
            Q_EMIT Changed(Flag(), DelayText());
        }
    });

    lblFailsafeSeconds = label("lblFailsafeSeconds");
    lblFailsafeSeconds->setGeometry(x, 0, 20, RowHeight);
    x += 20;

    setFixedSize(x, RowHeight);
    // The row starts with no flag and a 10 s delay, so the delay box starts disabled.
    SetSetting(std::nullopt, 10);
    WriteTexts();
}

void TFailsafeRow::SetSetting(std::optional<TEtatCourse> _Flag, int _DelayS) {
    // The blockers keep these programmatic changes from reaching the row's handlers.
    const QSignalBlocker combo(cbFailsafe);
    const QSignalBlocker delay(edtFailsafeDelay);
    // For example, a flag whose Ord is 2 selects item 3.
    cbFailsafe->setCurrentIndex(_Flag ? Ord(*_Flag) + 1 : 0);
    FDelayInForce = QString::number(_DelayS);
    edtFailsafeDelay->setText(FDelayInForce);
    UpdateDelayEnabled();
}

std::optional<TEtatCourse> TFailsafeRow::Flag() const {
    const int index = cbFailsafe->currentIndex();
    // Index -1 (no current item) and index 0 both give no flag.
    if (index < 1 || index > EtatCourseCount) {
        return std::nullopt;
    }
    return static_cast<TEtatCourse>(index - 1);
}

QString TFailsafeRow::DelayText() const {
    return edtFailsafeDelay->text().trimmed();
}

void TFailsafeRow::SetLang(const QString& _Lang) {
    FLang = _Lang;
    WriteTexts();
}

void TFailsafeRow::WriteTexts() {
    lblFailsafe->setText(RaceControlText(QStringLiteral("Si le chrono est perdu"), FLang));
    cbFailsafe->setItemText(0, FailsafeChoiceText(std::nullopt, FLang));
    for (int i = 0; i < EtatCourseCount; ++i) {
        cbFailsafe->setItemText(i + 1, FailsafeChoiceText(static_cast<TEtatCourse>(i), FLang));
    }
    lblFailsafeAfter->setText(RaceControlText(QStringLiteral("apr\u00E8s"), FLang));
    // The seconds unit is written as is for every language.
    lblFailsafeSeconds->setText(QStringLiteral("s"));
}

void TFailsafeRow::UpdateDelayEnabled() {
    // Without a flag to apply, there is nothing to wait for.
    edtFailsafeDelay->setEnabled(Flag().has_value());
}
