#pragma once
// The settings page's row for what happens when timing is lost: keep the lights, or put one of
// the six flags on the track after a number of seconds without race information. The front
// fills it from the race-control model; a change by the operator comes out as Changed (the
// delay as typed, once its box is left or Enter pressed: the controller judges it and, when it
// refuses, the front puts the setting in force back). Its texts are written in the window's
// language by the row itself, never through the translation engine.

#include <optional>

#include <QString>
#include <QWidget>

#include "common/RaceTypes.h"

class QComboBox;
class QLabel;
class QLineEdit;

class TFailsafeRow : public QWidget {
    Q_OBJECT

public:
    static constexpr int RowHeight = 22;

    explicit TFailsafeRow(QWidget* _Parent = nullptr);

    // The setting in force (emits nothing).
    void SetSetting(std::optional<TEtatCourse> _Flag, int _DelayS);
    std::optional<TEtatCourse> Flag() const;
    QString DelayText() const;
    void SetLang(const QString& _Lang);

    QLabel* lblFailsafe = nullptr;
    // Item 0 keeps the lights; items 1 to 6 are the flags in TEtatCourse order.
    QComboBox* cbFailsafe = nullptr;
    QLabel* lblFailsafeAfter = nullptr;
    QLineEdit* edtFailsafeDelay = nullptr;
    QLabel* lblFailsafeSeconds = nullptr;

Q_SIGNALS:
    void Changed(std::optional<TEtatCourse> _Flag, const QString& _DelayS);

private:
    void WriteTexts();
    void UpdateDelayEnabled();

    QString FLang = QStringLiteral("en");
    QString FDelayInForce;
};
