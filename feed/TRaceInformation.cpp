/*
 * Runs the blocks protocol: received lines go into the line buffer, a repeating check takes the
 * data line of the last complete block, and ParseRaceInformation turns that semicolon-separated
 * line into texts, a state and the signals. The state changes only when the flag field reads as
 * one of the known flag texts.
 */
#include "feed/TRaceInformation.h"

QString UpperAscii(const QString& _Text) {
    QString result = _Text;
    for (QChar& c : result) {
        const char16_t u = c.unicode();
        if (u >= u'a' && u <= u'z') {
            // Subtracts the 32 between 'a' and 'A', so 'q' becomes 'Q'.
            c = QChar(static_cast<char16_t>(u - (u'a' - u'A')));
        }
    }
    return result;
}

TRaceInformation::TRaceInformation(TClock& _Clock, QObject* _Parent)
    : TFeedProtocol(_Parent), TimerCheckInfos(_Clock.CreateTimer()) {
    TimerCheckInfos->setObjectName(QStringLiteral("TimerCheckInfos"));
    TimerCheckInfos->SetInterval(CheckInfosIntervalMs);
    TimerCheckInfos->SetSingleShot(false);
    connect(TimerCheckInfos.get(), &TClockTimer::Timeout, this,
            &TRaceInformation::TimerCheckInfosTimer);
}

QList<QByteArray> TRaceInformation::Greeting() const {
    return {QByteArrayLiteral("$3"), QByteArrayLiteral("$6")};
}

void TRaceInformation::Start() {
    TimerCheckInfos->Start();
}

void TRaceInformation::TimerCheckInfosTimer() {
    if (std::optional<QString> data = FListBCE.TakeDataLine()) {
        // TimingAlive is sent only when a whole block was taken, before it is parsed.
        Q_EMIT TimingAlive();
        ParseRaceInformation(*data);
    }
}

void TRaceInformation::ParseRaceInformation(const QString& _Line) {
    constexpr int FolderField = 1;
    constexpr int SessionField = 2;
    constexpr int FlagField = 7;

    const TEtatCourse previous = FCurrentRaceFlag;

    // A field counts only when a ';' follows it; fields the line does not reach stay empty.
    QString folder;
    QString session;
    QString flag;
    bool hasFlagField = false;
    qsizetype start = 0;
    // At most seven fields are read, each ended by a ';': "A;B;C;D;E;F;G;" gives folder A, session
    // B and flag G, while "A;B;C;D;E;F;G" has no flag field.
    for (int n = 1; n <= FlagField; ++n) {
        const qsizetype semicolon = _Line.indexOf(u';', start);
        if (semicolon < 0) {
            break;
        }
        // Set on every field found, so it ends true only once the seventh ';' is found.
        hasFlagField = n == FlagField;
        const QString field = _Line.mid(start, semicolon - start);
        if (n == FolderField) {
            folder = field;
        } else if (n == SessionField) {
            session = field;
        } else if (n == FlagField) {
            flag = field;
        }
        start = semicolon + 1;
    }

    const QString shownFolder = UpperAscii(folder);
    const QString shownSession = UpperAscii(session);
    Q_EMIT FolderText(shownFolder);
    Q_EMIT SessionText(shownSession);

    // No flag field gives no state, and FlagNotRecognised then quotes the whole line.
    const std::optional<TEtatCourse> etat =
        hasFlagField ? StrToEtatCourse(flag) : std::optional<TEtatCourse>();
    FCurrentRaceFlag = etat.value_or(previous);
    Q_EMIT FlagImageIndex(Ord(FCurrentRaceFlag));
    Q_EMIT RaceInformationParsed(shownFolder, shownSession, flag, FCurrentRaceFlag);
    if (!etat) {
        Q_EMIT FlagNotRecognised(hasFlagField ? flag : _Line, !hasFlagField);
    } else {
        Q_EMIT FlagRead(*etat);
    }

    if (FCurrentRaceFlag != previous) {
        Q_EMIT CheckAction(FCurrentRaceFlag);
    }
}

std::optional<TEtatCourse> TRaceInformation::StrToEtatCourse(const QString& _Text) {
    // The flag texts are ASCII: ASCII letters alone are folded, like the texts shown.
    const QString text = UpperAscii(_Text.trimmed());
    if (text.isEmpty()) {
        return ecNull;
    }
    for (int i = 0; i < EtatCourseCount; ++i) {
        // A text's index in RaceFlagTexts is taken as the state's ordinal.
        if (text == RaceFlagTexts[static_cast<std::size_t>(i)]) {
            return static_cast<TEtatCourse>(i);
        }
    }
    return std::nullopt;
}
