#pragma once
// The race-control strip of the channels page: what timing says, the six flags the operator
// can put on the track at once (in the flag colours; the one held is shown pressed) and "Back
// to timing". It tells what the operator did through its signals; the front fills it from the
// race-control model. Its texts are written in the window's language by the strip itself,
// never through the translation engine (one of them is data).

#include <array>

#include <QString>
#include <QWidget>

#include "common/RaceTypes.h"

class QLabel;
class QPushButton;

class TRaceControlStrip : public QWidget {
    Q_OBJECT

public:
    static constexpr int StripHeight = 64;

    explicit TRaceControlStrip(QWidget* _Parent = nullptr);

    // The flag in force and its source: the operator's flag pressed, "Back to timing" only
    // while there is one to leave.
    void ShowFlag(TEtatCourse _Flag, TFlagSource _Source);
    // What timing says, and whether the link is up and timing lost.
    void ShowTiming(TEtatCourse _Flag, bool _Connected, bool _Lost);
    // Every text again in _Lang.
    void SetLang(const QString& _Lang);

    QPushButton* FlagButton(TEtatCourse _Flag) const {
        return btFlags[static_cast<std::size_t>(Ord(_Flag))];
    }

    QLabel* lblTimingSays = nullptr;
    QPushButton* btBackToTiming = nullptr;
    // In TEtatCourse order: btFlagNull, btFlagVert, btFlagJaune, btFlagRouge, btFlagDamier,
    // btFlagStop.
    std::array<QPushButton*, EtatCourseCount> btFlags{};

Q_SIGNALS:
    void FlagClicked(TEtatCourse _Flag);
    void BackToTimingClicked();

private:
    void WriteTexts();

    QString FLang = QStringLiteral("en");
    TEtatCourse FFlag = ecNull;
    TFlagSource FSource = fsTiming;
    TEtatCourse FTimingFlag = ecNull;
    bool FConnected = false;
    bool FLost = false;
};
