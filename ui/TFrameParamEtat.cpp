/*
 * Builds one race-state row of a channel panel and carries the operator's choices straight to its
 * TCanalRelay. Four radio buttons in one exclusive QButtonGroup pick the action kind; their
 * clicked handlers call EditAction, which writes the kind and, for timed and flashing kinds, the
 * seconds field's duration. Separately, toggled and textChanged drive UpdateNoDuration and
 * UpdateFlashLine, which show or hide the note and the flash line, resize the row to RowHeight and
 * signal the panel to restack. Every channel write runs inside Guarded and failures reach the
 * panel as ErrorRaised through Report. The TEST button saves the channel's last action and running
 * flash when pressed and restores them when released.
 */
#include "ui/TFrameParamEtat.h"

#include <initializer_list>

#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QValidator>

#include "presentation/TLangEngine.h"
#include "relay/TCanalRelay.h"
#include "ui/Fonts.h"
#include "ui/HandlerGuard.h"
#include "ui/StyleName.h"
#include "ui/TExitEdit.h"
#include "ui/TToggleSwitch.h"

namespace {

// Whole numbers from 0 to the longest pulse, typed digit by digit: no sign, no separators.
class TSecondsValidator : public QValidator {
public:
    using QValidator::QValidator;

    // An empty field is Intermediate, so it can be cleared while typing; a non-digit rejects the
    // keystroke.
    State validate(QString& _Input, int&) const override {
        if (_Input.isEmpty()) {
            return Intermediate;
        }
        for (const QChar c : _Input) {
            if (c < u'0' || c > u'9') {
                return Invalid;
            }
        }
        // A digit string above MaxSeconds, or too long to parse, is Invalid too, so typing can
        // never take the field past MaxSeconds.
        return TFrameParamEtat::ReadSeconds(_Input) ? Acceptable : Invalid;
    }
};

// Digits only, at most as many as the longest period has; the range is checked on leaving.
class TPeriodeValidator : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString& _Input, int&) const override {
        // The length cap is the digit count of FlashMaxPeriodMs, so a value with more digits is
        // refused as it is typed.
        if (_Input.size() > QString::number(FlashMaxPeriodMs).size()) {
            return Invalid;
        }
        for (const QChar c : _Input) {
            if (c < u'0' || c > u'9') {
                return Invalid;
            }
        }
        // An in-range number is Acceptable; an empty field, a number below FlashMinPeriodMs, or
        // one above the maximum with the same digit count stays Intermediate so typing can go on,
        // and the range is judged later.
        return TFrameParamEtat::ReadPeriode(_Input) ? Acceptable : Intermediate;
    }
};

// The refusal text, with the typed text and the allowed range; used when the period field holds no
// number and when a flash test is refused.
QString PeriodeRefused(const QString& _Typed) {
    return QStringLiteral("Flashing period \"%1\" refused: it must be from %2 to %3 ms")
        .arg(_Typed)
        .arg(FlashMinPeriodMs)
        .arg(FlashMaxPeriodMs);
}

} // namespace

TFrameParamEtat::TFrameParamEtat(QWidget* _Parent) : QWidget(_Parent) {
    resize(DesignWidth, DesignHeight);
    const QFont textFont = RobotoFont(12);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(textFont);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // As high as the radio buttons, so that the captions share a line; as wide as the room up to
    // them ("Chequered Flag").
    Label1->setGeometry(8, 8, 88, 19);

    // Drawn without frame or caption: it only makes the four buttons one group.
    GroupBox2 = new QWidget(this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    SetStyleName(GroupBox2, QStringLiteral("GroupBoxVideStyle"));
    // The group spans x 96 to 370 of the row; the button x positions below are relative to it.
    GroupBox2->setGeometry(96, 0, 274, 33);

    // Factory for the four radio buttons: all share style, font, cursor and the caption line (y 8,
    // 19 high); only name, caption, x and width differ.
    const auto radio = [this, &textFont](const char* _Name, const QString& _Caption, int _X,
                                         int _Width) {
        auto* button = new QRadioButton(_Caption, GroupBox2);
        button->setObjectName(QLatin1String(_Name));
        SetStyleName(button, QStringLiteral("RadioButton3Style1"));
        button->setFont(textFont);
        button->setCursor(Qt::PointingHandCursor);
        button->setGeometry(_X, 8, _Width, 19);
        return button;
    };
    RadioButton1 = radio("RadioButton1", QStringLiteral("On"), 8, 38);
    RadioButton2 = radio("RadioButton2", QStringLiteral("Off"), 48, 42);
    RadioButton3 = radio("RadioButton3", QStringLiteral("Temporisation"), 92, 99);
    RadioButton4 = radio("RadioButton4", QStringLiteral("Clignotant"), 193, 77);
    // The group keeps at most one button checked; ShowAction lifts exclusivity briefly to uncheck
    // all four.
    FGroup = new QButtonGroup(this);
    FGroup->setExclusive(true);
    FGroup->addButton(RadioButton1);
    FGroup->addButton(RadioButton2);
    FGroup->addButton(RadioButton3);
    FGroup->addButton(RadioButton4);
    // clicked: the operator's clicks only, never a state set from code.
    connect(RadioButton1, &QAbstractButton::clicked, this, &TFrameParamEtat::RadioButton1Click);
    connect(RadioButton2, &QAbstractButton::clicked, this, &TFrameParamEtat::RadioButton2Click);
    connect(RadioButton3, &QAbstractButton::clicked, this, &TFrameParamEtat::RadioButton3Click);
    connect(RadioButton4, &QAbstractButton::clicked, this, &TFrameParamEtat::RadioButton4Click);

    edtSecondesTempo = new TExitEdit(this);
    edtSecondesTempo->setObjectName(QStringLiteral("edtSecondesTempo"));
    SetStyleName(edtSecondesTempo, QStringLiteral("Edit1Style1"));
    edtSecondesTempo->setPlaceholderText(QStringLiteral("Secondes"));
    edtSecondesTempo->setFont(textFont);
    edtSecondesTempo->setInputMethodHints(Qt::ImhDigitsOnly);
    // The validator filters keystrokes, so typed text is only digits up to MaxSeconds.
    edtSecondesTempo->setValidator(new TSecondsValidator(edtSecondesTempo));
    edtSecondesTempo->setGeometry(374, 6, 76, 22);
    // Only Exited stores the seconds; typing alone changes the note but writes nothing to the
    // channel.
    connect(edtSecondesTempo, &TExitEdit::Exited, this, &TFrameParamEtat::edtSecondesTempoExit);

    btTest = new QPushButton(QStringLiteral("TEST"), this);
    btTest->setObjectName(QStringLiteral("btTest"));
    SetStyleName(btTest, QStringLiteral("CornerButton4Style1"));
    btTest->setFont(RajdhaniFont(14, QFont::Bold));
    // Checkable: its checked state marks a test in progress, read by Testing and btTestClick.
    btTest->setCheckable(true);
    btTest->setCursor(Qt::PointingHandCursor);
    btTest->setGeometry(458, 6, 72, 22);
    connect(btTest, &QAbstractButton::clicked, this, &TFrameParamEtat::btTestClick);

    // Under the "Temporisation" button, on a line of its own.
    QFont noteFont = RobotoFont(11);
    noteFont.setItalic(true);
    lblNoDuration =
        new QLabel(QStringLiteral("sans dur\u00E9e : allum\u00E9 jusqu'au prochain drapeau"), this);
    lblNoDuration->setObjectName(QStringLiteral("lblNoDuration"));
    lblNoDuration->setFont(noteFont);
    lblNoDuration->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The note starts under the "Temporisation" button, at 96 + 92 = 188, and runs to the TEST
    // button's right edge: 529 + 1 - 188 = 342 pixels wide.
    const int noteX = GroupBox2->x() + RadioButton3->x();
    // At y 28 and 15 high it ends at 43, inside the 48 pixels the row gets while the note shows.
    lblNoDuration->setGeometry(noteX, DesignHeight - 5, btTest->geometry().right() + 1 - noteX,
                               NoteHeight);
    lblNoDuration->hide();

    // The flash's line, under the radio buttons.
    const int lineX = GroupBox2->x() + RadioButton1->x();
    const int lineY = DesignHeight - 2;
    lblPeriode = new QLabel(QStringLiteral("P\u00E9riode (ms)"), this);
    lblPeriode->setObjectName(QStringLiteral("lblPeriode"));
    lblPeriode->setFont(textFont);
    lblPeriode->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lblPeriode->setGeometry(lineX, lineY + 2, 80, 19);
    edtPeriode = new TExitEdit(this);
    edtPeriode->setObjectName(QStringLiteral("edtPeriode"));
    SetStyleName(edtPeriode, QStringLiteral("Edit1Style1"));
    edtPeriode->setFont(textFont);
    edtPeriode->setInputMethodHints(Qt::ImhDigitsOnly);
    edtPeriode->setValidator(new TPeriodeValidator(edtPeriode));
    edtPeriode->setGeometry(lineX + 82, lineY, 56, 22);
    // Starts at the default period; ShowAction replaces it with the channel's.
    edtPeriode->setText(QString::number(FlashDefaultPeriodMs));
    connect(edtPeriode, &TExitEdit::Exited, this, &TFrameParamEtat::edtPeriodeExit);
    swInverse = new TToggleSwitch(this);
    swInverse->setObjectName(QStringLiteral("swInverse"));
    SetStyleName(swInverse, QStringLiteral("switchstyle"));
    swInverse->setGeometry(lineX + 152, lineY + 1, 33, 20);
    connect(swInverse, &QAbstractButton::clicked, this, &TFrameParamEtat::swInverseSwitch);
    lblInverse = new QLabel(QStringLiteral("Invers\u00E9"), this);
    lblInverse->setObjectName(QStringLiteral("lblInverse"));
    lblInverse->setFont(textFont);
    lblInverse->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lblInverse->setGeometry(lineX + 191, lineY + 2, 80, 19);
    // Hidden to match FFlashLine's initial false; UpdateFlashLine shows them.
    for (QWidget* widget :
         std::initializer_list<QWidget*>{lblPeriode, edtPeriode, swInverse, lblInverse}) {
        widget->hide();
    }

    // Whatever sets the kind or the seconds, code or operator.
    for (QRadioButton* button : {RadioButton1, RadioButton2, RadioButton3, RadioButton4}) {
        // toggled fires for both buttons of a change, the one unchecked and the one checked; the
        // early returns on an unchanged state keep each resize and signal to one.
        connect(button, &QAbstractButton::toggled, this, &TFrameParamEtat::UpdateNoDuration);
        connect(button, &QAbstractButton::toggled, this, &TFrameParamEtat::UpdateFlashLine);
    }
    // The note also depends on the seconds text, so typing a positive number hides it and clearing
    // the field shows it again.
    connect(edtSecondesTempo, &QLineEdit::textChanged, this, &TFrameParamEtat::UpdateNoDuration);
}

void TFrameParamEtat::UpdateFlashLine() {
    const bool shown = RadioButton4->isChecked();
    // Compared with FFlashLine so the row resizes and signals only when the line really comes or
    // goes.
    if (shown == FFlashLine) {
        return;
    }
    FFlashLine = shown;
    for (QWidget* widget :
         std::initializer_list<QWidget*>{lblPeriode, edtPeriode, swInverse, lblInverse}) {
        widget->setVisible(shown);
    }
    // RowHeight already counts the FFlashLine set above; the panel restacks on FlashLineChanged.
    resize(width(), RowHeight());
    Q_EMIT FlashLineChanged(shown);
}

void TFrameParamEtat::UpdateNoDuration() {
    // Empty or non-numeric text counts as 0, so both "" and "0" show the note, as does a negative
    // value shown from the channel.
    const bool shown = RadioButton3->isChecked() && Seconds().value_or(0) <= 0;
    if (shown == FNoDuration) {
        return;
    }
    FNoDuration = shown;
    lblNoDuration->setVisible(shown);
    resize(width(), RowHeight());
    Q_EMIT NoDurationChanged(shown);
}

void TFrameParamEtat::SetGroupName(const QString& _Name) {
    FGroup->setObjectName(_Name);
}

QString TFrameParamEtat::GroupName() const {
    return FGroup->objectName();
}

void TFrameParamEtat::ShowAction(const TActionRelay& _Action) {
    switch (_Action.TypeAction) {
    case tarOFF:
        // setChecked from code emits toggled but not clicked, so the note and the flash line
        // update while nothing is written to the channel.
        RadioButton2->setChecked(true);
        break;
    case tarON:
        RadioButton1->setChecked(true);
        break;
    case tarTempo:
        RadioButton3->setChecked(true);
        break;
    case tarFlash:
        RadioButton4->setChecked(true);
        break;
    default:
        // A kind this program does not know: no button stands for it.
        FGroup->setExclusive(false);
        for (QAbstractButton* button : FGroup->buttons()) {
            button->setChecked(false);
        }
        FGroup->setExclusive(true);
        break;
    }
    // Read after the checks above: seconds show for timed and flashing kinds only; On, Off or an
    // unknown kind leave the field empty.
    edtSecondesTempo->setText(RadioButton3->isChecked() || RadioButton4->isChecked()
                                  ? QString::number(_Action.DureeS)
                                  : QString());
    // Period and inversion are shown whatever the kind, so they are in place if the operator
    // switches to flashing.
    edtPeriode->setText(QString::number(_Action.PeriodeMs));
    swInverse->setChecked(_Action.Inverse);
}

// Checked in button order; with the group exclusive at most one matches. Empty after ShowAction
// met an unknown kind.
std::optional<TTypeActionRelay> TFrameParamEtat::CheckedAction() const {
    if (RadioButton1->isChecked()) {
        return tarON;
    }
    if (RadioButton2->isChecked()) {
        return tarOFF;
    }
    if (RadioButton3->isChecked()) {
        return tarTempo;
    }
    if (RadioButton4->isChecked()) {
        return tarFlash;
    }
    return std::nullopt;
}

std::optional<std::int32_t> TFrameParamEtat::ReadSeconds(const QString& _Text) {
    bool ok = false;
    // Parsed as 64 bits so a long digit string fails or exceeds MaxSeconds instead of wrapping;
    // the range check makes the cast exact.
    const qlonglong value = _Text.toLongLong(&ok, 10);
    if (!ok || value < 0 || value > MaxSeconds) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

std::optional<std::int32_t> TFrameParamEtat::ReadPeriode(const QString& _Text) {
    bool ok = false;
    // Empty or non-numeric text fails ok and gives nullopt, like a number outside the range.
    const qlonglong value = _Text.toLongLong(&ok, 10);
    if (!ok || value < FlashMinPeriodMs || value > FlashMaxPeriodMs) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

std::int32_t TFrameParamEtat::StoredPeriode() const {
    // Without a channel, FlashDefaultPeriodMs. Otherwise the channel's action table is indexed by
    // Ord of this row's race state.
    return FCanalRelay != nullptr
               ? FCanalRelay->TabAction()[static_cast<std::size_t>(Ord(FEtatCourse))].PeriodeMs
               : FlashDefaultPeriodMs;
}

std::optional<std::int32_t> TFrameParamEtat::Seconds() const {
    // Typing gives 0 .. MaxSeconds; a value shown from the database is taken as it stands.
    bool ok = false;
    // toInt gives no value for empty or non-numeric text; callers turn that into 0, or the test
    // default, with value_or.
    const int value = edtSecondesTempo->text().toInt(&ok, 10);
    return ok ? std::optional<std::int32_t>(value) : std::nullopt;
}

bool TFrameParamEtat::Testing() const {
    return btTest->isChecked();
}

// Guarded's nullopt means success and stays silent; only a present text is emitted.
void TFrameParamEtat::Report(const std::optional<QString>& _Error) {
    if (_Error) {
        Q_EMIT ErrorRaised(*_Error);
    }
}

void TFrameParamEtat::EditAction(TTypeActionRelay _Action, bool _WithDuree) {
    TCanalRelay* canal = FCanalRelay;
    if (canal == nullptr) {
        return;
    }
    // State and duration are read before the lambda, so Guarded works on copies rather than on the
    // widgets.
    const TEtatCourse etat = FEtatCourse;
    const std::int32_t duree = Seconds().value_or(0);
    Report(Guarded([=] {
        canal->EditAction(etat, _Action);
        // On and Off leave the stored duration as it was; timed and flashing kinds write the
        // field's seconds, 0 when it is empty.
        if (_WithDuree) {
            canal->EditDuree(etat, duree);
        }
    }));
}

void TFrameParamEtat::RadioButton1Click() {
    EditAction(tarON, false);
}

void TFrameParamEtat::RadioButton2Click() {
    EditAction(tarOFF, false);
}

void TFrameParamEtat::RadioButton3Click() {
    EditAction(tarTempo, true);
}

void TFrameParamEtat::RadioButton4Click() {
    EditAction(tarFlash, true);
}

void TFrameParamEtat::edtSecondesTempoExit() {
    // Stores the duration only: the kind stays what the radio buttons show.
    TCanalRelay* canal = FCanalRelay;
    if (canal == nullptr) {
        return;
    }
    const TEtatCourse etat = FEtatCourse;
    // An empty field stores 0, which for a timed action means on until the next flag.
    const std::int32_t duree = Seconds().value_or(0);
    Report(Guarded([=] { canal->EditDuree(etat, duree); }));
}

void TFrameParamEtat::edtPeriodeExit() {
    TCanalRelay* canal = FCanalRelay;
    if (canal == nullptr) {
        return;
    }
    const TEtatCourse etat = FEtatCourse;
    const QString text = edtPeriode->text();
    bool ok = false;
    // Trimmed text that parses goes to the channel whatever its value; only text with no number,
    // such as an empty field, is refused here.
    const int typed = text.trimmed().toInt(&ok, 10);
    // A number out of range is the channel's to refuse, with its own message.
    Report(ok ? Guarded([=] { canal->EditPeriode(etat, typed); })
              : std::optional<QString>(PeriodeRefused(text)));
    // Refused or saved, the field shows what the channel holds.
    edtPeriode->setText(QString::number(StoredPeriode()));
}

void TFrameParamEtat::swInverseSwitch() {
    TCanalRelay* canal = FCanalRelay;
    if (canal == nullptr) {
        return;
    }
    const TEtatCourse etat = FEtatCourse;
    // Read after the click, so inverse is the switch's new state.
    const bool inverse = swInverse->isChecked();
    Report(Guarded([=] { canal->EditInverse(etat, inverse); }));
}

void TFrameParamEtat::btTestClick() {
    TCanalRelay* canal = FCanalRelay;
    if (canal == nullptr) {
        return;
    }
    // clicked arrives after the toggle: checked means TEST was just pressed, unchecked that it was
    // released.
    if (btTest->isChecked()) {
        const std::optional<TTypeActionRelay> choice = CheckedAction();
        // A flash tests the period the field shows: one out of range starts no test.
        const std::optional<std::int32_t> periode = ReadPeriode(edtPeriode->text().trimmed());
        // Only a flash needs the period; other kinds test even with a bad period field. The button
        // is unchecked again so the row stays out of test.
        if (choice == tarFlash && !periode) {
            btTest->setChecked(false);
            Report(PeriodeRefused(edtPeriode->text()));
            return;
        }
        // Saved before the test action replaces them, for the release branch to restore.
        FInitialAction = canal->LastAction();
        FInitialFlash = canal->Flash();
        // The kind the row shows; an empty seconds field tests a short pulse, or a flash until
        // the test is cancelled.
        if (choice) {
            // Example: "Temporisation" with an empty seconds field tests 2 seconds
            // (DefaultTestSeconds); "Clignotant" with an empty field flashes at the field's period
            // until release.
            const TActionRelay test{
                *choice, Seconds().value_or(*choice == tarFlash ? 0 : DefaultTestSeconds),
                periode.value_or(FlashDefaultPeriodMs), swInverse->isChecked()};
            Report(Guarded([=] { canal->ApplyAction(test); }));
        }
        // In the language every caption shows in.
        btTest->setText(TLangEngine::Global().Translate(QStringLiteral("ANNULER")));
        return;
    }
    // A pulse that was running starts again, for the duration this row stores; a flash that
    // was running starts again as it was, in step with the others.
    TActionRelay initial =
        FInitialFlash.value_or(canal->TabAction()[static_cast<std::size_t>(Ord(FEtatCourse))]);
    initial.TypeAction = FInitialAction;
    // Cleared so the next test starts with no flash remembered.
    FInitialFlash.reset();
    Report(Guarded([=] { canal->ApplyAction(initial); }));
    btTest->setText(TLangEngine::Global().Translate(QStringLiteral("TEST")));
}
