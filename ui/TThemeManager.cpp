/*
 * Loads style files from a folder into the main window, then pushes a few named colours from the
 * loaded style onto controls that the sheet does not reach. LoadStyle is the only way a style
 * becomes current: it stores the parsed file and its name, then replaces the window's sheet. The
 * window's switch and shortcut signals, connected in the constructor, all end in LoadStyle. Only
 * the switch path then runs ApplyColours, which reads from the style LoadStyle kept. The manager
 * is the window's child, so the window reference stays valid for its whole life.
 */
#include "ui/TThemeManager.h"

#include <array>

#include <QDir>

#include "presentation/StyleFolder.h"
#include "ui/TGraphicCheckLabel.h"
#include "ui/TMqttSettingsBox.h"
#include "ui/TShapeRect.h"
#include "ui/TfrmMainFMX.h"

const QString TThemeManager::LightStyle = LightStyleFileName;
const QString TThemeManager::DarkStyle = DarkStyleFileName;
const QString TThemeManager::RedStyle = QStringLiteral("RedLite.style");

TThemeManager::TThemeManager(TfrmMainFMX& _Window) : QObject(&_Window), FWindow(_Window) {
    setObjectName(QStringLiteral("ThemeManager"));
    // A lambda because SwitchStyleSwitch is overloaded. The signal's bool is dropped, and the
    // handler reads the switch's state from the window instead.
    connect(&_Window, &TfrmMainFMX::SwitchStyleSwitch, this, [this] { SwitchStyleSwitch(); });
    connect(&_Window, &TfrmMainFMX::actStyle1Execute, this, &TThemeManager::actStyle1Execute);
    connect(&_Window, &TfrmMainFMX::actStyle2Execute, this, &TThemeManager::actStyle2Execute);
}

void TThemeManager::SetStyleFolder(const QString& _Folder) {
    FStyleFolder = _Folder;
    // Example: "/data/Styles" becomes "/data/Styles/"; an empty folder stays empty, and file names
    // are then used alone.
    if (!FStyleFolder.isEmpty() && !FStyleFolder.endsWith(u'/') &&
        !FStyleFolder.endsWith(QDir::separator())) {
        FStyleFolder += u'/';
    }
}

bool TThemeManager::LoadStyle(const QString& _FileName) {
    TStyleLoadResult loaded = LoadStyleFile(FStyleFolder + _FileName);
    // Only slLoaded reaches the assignments below. On the two other kinds the current style, its
    // name and the window's sheet stay untouched.
    switch (loaded.Kind) {
    case TStyleLoadResult::TKind::slNoFile:
        return false;
    case TStyleLoadResult::TKind::slFailed:
        FWindow.RaiseError(loaded.Error);
        return false;
    case TStyleLoadResult::TKind::slLoaded:
        break;
    }
    FCurrentStyle = std::move(loaded.Style);
    FCurrentStyleName = _FileName;
    // Replaces the sheet in force; every control of the window is polished again with it.
    FWindow.setStyleSheet(FCurrentStyle->StyleSheet());
    return true;
}

void TThemeManager::SwitchStyleSwitch() {
    // LoadStyle's result is not checked. If the file is missing or fails, ApplyColours still runs
    // with the style already in force, which may be none.
    LoadStyle(FWindow.SwitchStyleOn() ? DarkStyle : LightStyle);
    ApplyColours();
}

void TThemeManager::SwitchStyleSwitch(bool _Dark) {
    // SetSwitchStyle goes through setChecked, which emits no clicked signal, so the handler is
    // called here by hand.
    FWindow.SetSwitchStyle(_Dark);
    SwitchStyleSwitch();
}

bool TThemeManager::StyleSettingIsDark(const QString& _Stored) {
    bool number = false;
    // Base 10, so "-1" gives true and "0" gives false, while "0x1" is not a number and falls
    // through to the text check.
    const qlonglong value = _Stored.toLongLong(&number, 10);
    if (number) {
        return value != 0;
    }
    if (_Stored.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    return false; // "False", empty, or not a Boolean: the default, light
}

void TThemeManager::actStyle1Execute() {
    LoadStyle(LightStyle);
}

void TThemeManager::actStyle2Execute() {
    LoadStyle(RedStyle);
}

void TThemeManager::ApplyColours() {
    if (!FCurrentStyle) {
        return; // the built-in style has none of the colours
    }
    const TStyleFile& style = *FCurrentStyle;
    // The setter runs only when the style defines the named colour. fromRgba keeps the colour's
    // alpha.
    const auto apply = [&style](const char* _Name, auto&& _Set) {
        if (const std::optional<TArgb> colour = style.Colour(QLatin1String(_Name))) {
            _Set(QColor::fromRgba(*colour));
        }
    };
    // In this order; a colour the style lacks leaves its targets as they are.
    apply("CouleurFormFond", [this](const QColor& _C) {
        FWindow.SetWindowFill(_C);
        FWindow.rtStatusBar->SetFill(_C);
    });
    apply("CouleurMenuFond", [this](const QColor& _C) { FWindow.rectMenu->SetFill(_C); });
    apply("CouleurCadreEtat", [this](const QColor& _C) { FWindow.RectContourEtat->SetStroke(_C); });
    apply("CouleurImgLink", [this](const QColor& _C) { FWindow.SetLinkTint(_C); });
    // The check labels of the timing software's and the broker's boxes look alike.
    const std::array<TGraphicCheckLabel*, 4> checks{
        FWindow.ckReconnexionAuto, FWindow.ckImmediateSwitching, FWindow.gboxMqtt->ckMqttCommands,
        FWindow.gboxMqtt->ckMqttDiscovery};
    apply("CouleurIconeUnchecked", [&checks](const QColor& _C) {
        for (TGraphicCheckLabel* ck : checks) {
            ck->SetIconColorUnchecked(_C);
        }
    });
    apply("CouleurIconeChecked", [&checks](const QColor& _C) {
        for (TGraphicCheckLabel* ck : checks) {
            ck->SetIconColorChecked(_C);
        }
    });
    // One colour for both states, so checked and unchecked text look the same.
    apply("CouleurTexte", [&checks](const QColor& _C) {
        for (TGraphicCheckLabel* ck : checks) {
            ck->SetTextColorChecked(_C);
            ck->SetTextColorUnchecked(_C);
        }
    });
}
