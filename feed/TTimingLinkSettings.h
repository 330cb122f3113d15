#pragma once
// What the timing link reads from the settings page at the moment it needs it: the window
// implements this over its widgets, tests over plain values.

#include <QString>

class TTimingLinkSettings {
public:
    virtual ~TTimingLinkSettings() = default;

    // Text of edtKorvanIP, used as the host as it stands; read before every attempt.
    virtual QString KorvanIP() const = 0;
    // Value of edtKorvanPort; truncated to a whole number by the link.
    virtual double KorvanPort() const = 0;
    // Checked state of ckReconnexionAuto; read only by UpdateReconnectTimer.
    virtual bool ReconnexionAuto() const = 0;
    // FLang: "fr" gives French texts, anything else English.
    virtual QString Lang() const = 0;
};
