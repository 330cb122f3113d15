#pragma once
// The race-control texts of the window (the strip on the channels page, the failsafe row of the
// settings page, the flag's source in the status bar), in the window's language through the
// main-window table. Written by code, never through the translation engine: several carry data.

#include <optional>

#include <QString>

#include "common/RaceTypes.h"

// "DRAPEAU ROUGE", "RED FLAG": a flag in words.
QString FlagWord(TEtatCourse _Flag, const QString& _Lang);
// "ROUGE", "RED": a flag button's caption.
QString FlagButtonCaption(TEtatCourse _Flag, const QString& _Lang);
// "CHRONO", "MANUEL", "SECOURS" / "TIMING", "MANUAL", "FAILSAFE": the status bar's word.
QString FlagSourceCaption(TFlagSource _Source, const QString& _Lang);
// What timing says: its flag, or its last one once lost or not connected.
QString TimingSaysText(TEtatCourse _Flag, bool _Connected, bool _Lost, const QString& _Lang);
// The failsafe choice in words: "Keep the lights" or a flag.
QString FailsafeChoiceText(std::optional<TEtatCourse> _Flag, const QString& _Lang);
// Any other race-control caption (_Source: the French text).
QString RaceControlText(const QString& _Source, const QString& _Lang);
