#pragma once
// The window's theme: the style in force (the built-in sheet until a style file loads), the
// light/dark switch and the two style shortcuts.
//
// Style files live in the style folder (the data folder + "Styles/"); their format is in
// app/StyleFile.h. Loading one makes its sheet the window's, for every control including the
// channel panels. After a light/dark switch the seven colours of StyleColourNames() are read
// from the style in force and set on the controls that no sheet reaches (window and status bar
// fill, menu fill, link outline, link tint, the auto-reconnect check label).
//
// Created once per window, as its child; it answers the window's SwitchStyleSwitch,
// actStyle1Execute and actStyle2Execute signals by itself. Errors (a style file that is there
// but cannot be read or parsed) go out through the window's ErrorRaised, and the style in force
// stays.

#include <optional>

#include <QObject>
#include <QString>

#include "presentation/TStyleFile.h"

class TfrmMainFMX;

class TThemeManager : public QObject {
    Q_OBJECT
public:
    static const QString LightStyle; // "GrayLite.style": light theme and Ctrl+Alt+C
    static const QString DarkStyle;  // "GrayDark.style": dark theme
    static const QString RedStyle;   // "RedLite.style": Ctrl+Alt+F

    explicit TThemeManager(TfrmMainFMX& _Window);

    // FStyleFolder; a separator is added when missing.
    void SetStyleFolder(const QString& _Folder);
    QString StyleFolder() const { return FStyleFolder; }

    // Loads _FileName from the style folder and makes it the window's style. No file there:
    // nothing changes, silently. A file that cannot be read or parsed: nothing changes and the
    // error is reported. True when the style changed.
    bool LoadStyle(const QString& _FileName);
    // The switch's handler: the dark file when it is on, else the light one, then the seven
    // colours from the style in force.
    void SwitchStyleSwitch();
    // Sets the switch (no signal) and runs its handler: start-up uses it with "Style".
    void SwitchStyleSwitch(bool _Dark);
    // The stored setting "Style" read as a Boolean: a whole number is true unless 0, "True"
    // and "False" count in any letter case, anything else (empty included) is false, the
    // light theme.
    static bool StyleSettingIsDark(const QString& _Stored);
    // The shortcuts: a style file in place of the one in force; the switch and the colours
    // stay as they are.
    void actStyle1Execute();
    void actStyle2Execute();

    // The style file in force; none while the built-in style is.
    const std::optional<TStyleFile>& CurrentStyle() const { return FCurrentStyle; }
    // Its file name; empty for the built-in style.
    QString CurrentStyleName() const { return FCurrentStyleName; }

private:
    void ApplyColours();

    TfrmMainFMX& FWindow;
    QString FStyleFolder;
    std::optional<TStyleFile> FCurrentStyle;
    QString FCurrentStyleName;
};
