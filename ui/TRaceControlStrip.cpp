/*
 * Builds two rows in a vertical layout: the timing label with the "back" button, then one
 * checkable button per TEtatCourse value. ShowFlag and ShowTiming cache the state the front
 * reports, so WriteTexts can rebuild every text from it when SetLang changes the language. Clicks
 * only emit signals. A flag button's pressed state changes only when the front calls ShowFlag.
 */
#include "ui/TRaceControlStrip.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/Fonts.h"
#include "ui/RaceControlTexts.h"
#include "ui/StyleName.h"
#include "ui/TWidgetCaption.h"

namespace {

// Indexed by each flag's integer value, so the order of the names must follow TEtatCourse.
constexpr std::array<const char*, EtatCourseCount> FlagButtonNames{
    "btFlagNull", "btFlagVert", "btFlagJaune", "btFlagRouge", "btFlagDamier", "btFlagStop"};

} // namespace

TRaceControlStrip::TRaceControlStrip(QWidget* _Parent) : QWidget(_Parent) {
    setObjectName(QStringLiteral("RaceControlStrip"));
    setFixedHeight(StripHeight);
    setProperty(TWidgetCaption::DataProperty, true);
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    lblTimingSays = new QLabel(this);
    lblTimingSays->setObjectName(QStringLiteral("lblTimingSays"));
    lblTimingSays->setProperty(TWidgetCaption::DataProperty, true);
    lblTimingSays->setFont(RobotoFont(12, QFont::Medium));
    // Stretch 1 gives the label all the width the fixed 150 x 24 button leaves.
    top->addWidget(lblTimingSays, 1);
    btBackToTiming = new QPushButton(this);
    btBackToTiming->setObjectName(QStringLiteral("btBackToTiming"));
    btBackToTiming->setProperty(TWidgetCaption::DataProperty, true);
    SetStyleName(btBackToTiming, QStringLiteral("CornerButton4Style1"));
    btBackToTiming->setFont(RajdhaniFont(14, QFont::Bold));
    btBackToTiming->setCursor(Qt::PointingHandCursor);
    btBackToTiming->setFixedSize(150, 24);
    // Forwarded as the strip's own signal; the strip changes no state itself.
    connect(btBackToTiming, &QPushButton::clicked, this, [this] { Q_EMIT BackToTimingClicked(); });
    top->addWidget(btBackToTiming);
    rows->addLayout(top);

    auto* flags = new QHBoxLayout;
    flags->setContentsMargins(0, 0, 0, 0);
    flags->setSpacing(6);
    for (int i = 0; i < EtatCourseCount; ++i) {
        const auto flag = static_cast<TEtatCourse>(i);
        auto* button = new QPushButton(this);
        button->setObjectName(QLatin1String(FlagButtonNames[static_cast<std::size_t>(i)]));
        button->setProperty(TWidgetCaption::DataProperty, true);
        SetStyleName(button, QStringLiteral("btRaceFlag"));
        button->setFont(RajdhaniFont(14, QFont::Bold));
        button->setCursor(Qt::PointingHandCursor);
        button->setCheckable(true);
        button->setFixedHeight(34);
        // Pressed means held: a click always sets the flag, it never releases it.
        connect(button, &QPushButton::clicked, this, [this, flag] {
            // Qt toggles a checkable button on click. Re-showing the cached flag first undoes
            // that, so the pressed state stays under the front's control. For example, with manual
            // red held, clicking red unchecks it in Qt, and ShowFlag checks it again.
            ShowFlag(FFlag, FSource);
            Q_EMIT FlagClicked(flag);
        });
        flags->addWidget(button, 1);
        btFlags[static_cast<std::size_t>(i)] = button;
    }
    rows->addLayout(flags);
    // At start: timing is in control, no flag is pressed and "back" is disabled.
    ShowFlag(ecNull, fsTiming);
    WriteTexts();
}

void TRaceControlStrip::ShowFlag(TEtatCourse _Flag, TFlagSource _Source) {
    FFlag = _Flag;
    FSource = _Source;
    for (int i = 0; i < EtatCourseCount; ++i) {
        // Only the button whose index equals Ord(_Flag) is pressed, and only under fsManual. Under
        // fsTiming every button is released.
        btFlags[static_cast<std::size_t>(i)]->setChecked(_Source == fsManual && Ord(_Flag) == i);
    }
    btBackToTiming->setEnabled(_Source == fsManual);
}

void TRaceControlStrip::ShowTiming(TEtatCourse _Flag, bool _Connected, bool _Lost) {
    FTimingFlag = _Flag;
    FConnected = _Connected;
    FLost = _Lost;
    WriteTexts();
}

void TRaceControlStrip::SetLang(const QString& _Lang) {
    FLang = _Lang;
    WriteTexts();
}

void TRaceControlStrip::WriteTexts() {
    // Each text comes from a helper given the cached state and FLang, so a language change needs
    // no new data.
    lblTimingSays->setText(TimingSaysText(FTimingFlag, FConnected, FLost, FLang));
    btBackToTiming->setText(RaceControlText(QStringLiteral("RETOUR AU CHRONO"), FLang));
    for (int i = 0; i < EtatCourseCount; ++i) {
        btFlags[static_cast<std::size_t>(i)]->setText(
            FlagButtonCaption(static_cast<TEtatCourse>(i), FLang));
    }
}
