#include "ui/TFrameParamEtat.h"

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

namespace {

// Whole numbers from 0 to the longest pulse, typed digit by digit: no sign, no separators.
class TSecondsValidator : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString& _Input, int&) const override {
        if (_Input.isEmpty()) {
            return Intermediate;
        }
        for (const QChar c : _Input) {
            if (c < u'0' || c > u'9') {
                return Invalid;
            }
        }
        return TFrameParamEtat::ReadSeconds(_Input) ? Acceptable : Invalid;
    }
};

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

    // Drawn without frame or caption: it only makes the three buttons one group.
    GroupBox2 = new QWidget(this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    SetStyleName(GroupBox2, QStringLiteral("GroupBoxVideStyle"));
    GroupBox2->setGeometry(96, 0, 265, 33);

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
    RadioButton1 = radio("RadioButton1", QStringLiteral("On"), 8, 57);
    RadioButton2 = radio("RadioButton2", QStringLiteral("Off"), 64, 65);
    RadioButton3 = radio("RadioButton3", QStringLiteral("Temporisation"), 136, 113);
    FGroup = new QButtonGroup(this);
    FGroup->setExclusive(true);
    FGroup->addButton(RadioButton1);
    FGroup->addButton(RadioButton2);
    FGroup->addButton(RadioButton3);
    // clicked: the operator's clicks only, never a state set from code.
    connect(RadioButton1, &QAbstractButton::clicked, this, &TFrameParamEtat::RadioButton1Click);
    connect(RadioButton2, &QAbstractButton::clicked, this, &TFrameParamEtat::RadioButton2Click);
    connect(RadioButton3, &QAbstractButton::clicked, this, &TFrameParamEtat::RadioButton3Click);

    edtSecondesTempo = new TExitEdit(this);
    edtSecondesTempo->setObjectName(QStringLiteral("edtSecondesTempo"));
    SetStyleName(edtSecondesTempo, QStringLiteral("Edit1Style1"));
    edtSecondesTempo->setPlaceholderText(QStringLiteral("Secondes"));
    edtSecondesTempo->setFont(textFont);
    edtSecondesTempo->setInputMethodHints(Qt::ImhDigitsOnly);
    edtSecondesTempo->setValidator(new TSecondsValidator(edtSecondesTempo));
    edtSecondesTempo->setGeometry(360, 6, 81, 22);
    connect(edtSecondesTempo, &TExitEdit::Exited, this, &TFrameParamEtat::edtSecondesTempoExit);

    btTest = new QPushButton(QStringLiteral("TEST"), this);
    btTest->setObjectName(QStringLiteral("btTest"));
    SetStyleName(btTest, QStringLiteral("CornerButton4Style1"));
    btTest->setFont(RajdhaniFont(14, QFont::Bold));
    btTest->setCheckable(true);
    btTest->setCursor(Qt::PointingHandCursor);
    btTest->setGeometry(456, 6, 72, 22);
    connect(btTest, &QAbstractButton::clicked, this, &TFrameParamEtat::btTestClick);

    // Under the "Temporisation" button, on a line of its own.
    QFont noteFont = RobotoFont(11);
    noteFont.setItalic(true);
    lblNoDuration =
        new QLabel(QStringLiteral("sans dur\u00E9e : allum\u00E9 jusqu'au prochain drapeau"), this);
    lblNoDuration->setObjectName(QStringLiteral("lblNoDuration"));
    lblNoDuration->setFont(noteFont);
    lblNoDuration->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    const int noteX = GroupBox2->x() + RadioButton3->x();
    lblNoDuration->setGeometry(noteX, DesignHeight - 5, btTest->geometry().right() + 1 - noteX,
                               NoteHeight);
    lblNoDuration->hide();
    // Whatever sets the kind or the seconds, code or operator.
    for (QRadioButton* button : {RadioButton1, RadioButton2, RadioButton3}) {
        connect(button, &QAbstractButton::toggled, this, &TFrameParamEtat::UpdateNoDuration);
    }
    connect(edtSecondesTempo, &QLineEdit::textChanged, this, &TFrameParamEtat::UpdateNoDuration);
}

void TFrameParamEtat::UpdateNoDuration() {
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
        RadioButton2->setChecked(true);
        break;
    case tarON:
        RadioButton1->setChecked(true);
        break;
    case tarTempo:
        RadioButton3->setChecked(true);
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
    edtSecondesTempo->setText(RadioButton3->isChecked() ? QString::number(_Action.DureeS)
                                                        : QString());
}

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
    return std::nullopt;
}

std::optional<std::int32_t> TFrameParamEtat::ReadSeconds(const QString& _Text) {
    bool ok = false;
    const qlonglong value = _Text.toLongLong(&ok, 10);
    if (!ok || value < 0 || value > MaxSeconds) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

std::optional<std::int32_t> TFrameParamEtat::Seconds() const {
    // Typing gives 0 .. MaxSeconds; a value shown from the database is taken as it stands.
    bool ok = false;
    const int value = edtSecondesTempo->text().toInt(&ok, 10);
    return ok ? std::optional<std::int32_t>(value) : std::nullopt;
}

bool TFrameParamEtat::Testing() const {
    return btTest->isChecked();
}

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
    const TEtatCourse etat = FEtatCourse;
    const std::int32_t duree = Seconds().value_or(0);
    Report(Guarded([=] {
        canal->EditAction(etat, _Action);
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

void TFrameParamEtat::edtSecondesTempoExit() {
    // Stores the duration only: the kind stays what the radio buttons show.
    TCanalRelay* canal = FCanalRelay;
    if (canal == nullptr) {
        return;
    }
    const TEtatCourse etat = FEtatCourse;
    const std::int32_t duree = Seconds().value_or(0);
    Report(Guarded([=] { canal->EditDuree(etat, duree); }));
}

void TFrameParamEtat::btTestClick() {
    TCanalRelay* canal = FCanalRelay;
    if (canal == nullptr) {
        return;
    }
    if (btTest->isChecked()) {
        FInitialAction = canal->LastAction();
        // The kind the row shows; an empty seconds field tests a short pulse.
        if (const std::optional<TTypeActionRelay> choice = CheckedAction()) {
            const TActionRelay test{*choice, Seconds().value_or(DefaultTestSeconds)};
            Report(Guarded([=] { canal->ApplyAction(test); }));
        }
        // In the language every caption shows in.
        btTest->setText(TLangEngine::Global().Translate(QStringLiteral("ANNULER")));
        return;
    }
    const TTypeActionRelay initial = FInitialAction;
    const TEtatCourse etat = FEtatCourse;
    Report(Guarded([=] {
        // A pulse that was running starts again, for the duration this row stores.
        canal->ApplyAction(
            {initial, canal->TabAction()[static_cast<std::size_t>(Ord(etat))].DureeS});
    }));
    btTest->setText(TLangEngine::Global().Translate(QStringLiteral("TEST")));
}
