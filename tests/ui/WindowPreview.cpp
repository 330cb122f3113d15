// Renders the main window with sample data into PNG files, to look at the layout and the
// artwork without a display: marnox_window_preview OUTPUT_FOLDER
// (with QT_QPA_PLATFORM=offscreen, or under xvfb-run for the X11 font stack).
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <cstdio>

#include "feed/TTimingLink.h"
#include "ui/SvgPaint.h"
#include "ui/TMqttSettingsBox.h"
#include "ui/TShapeRect.h"
#include "ui/TfrmMainFMX.h"

namespace {
bool Save(QWidget& _Widget, const QString& _Path) {
    QApplication::processEvents();
    const bool ok = _Widget.grab().save(_Path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(_Path));
    return ok;
}
} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);

    TfrmMainFMX window;
    window.SetFolderText(QStringLiteral("24H KARTING"));
    window.SetSessionText(QStringLiteral("ESSAIS LIBRES 2"));
    window.SetFlagImageIndex(1);
    // No board yet (the channels page says so), timing software connected.
    window.SetRelayLink(0, QStringLiteral("NO LINK"));
    const auto connected = TTimingLink::IndicatorColours(true);
    window.SetTimingIndicator(connected.Fill, connected.Font);
    window.SetVersionText(QStringLiteral("0.9.8.0 BETA"));
    window.SetKorvanIP(QStringLiteral("127.0.0.1"));
    window.SetKorvanPort(14000);
    window.SetReconnexionAuto(true);
    window.SetLancerAuDemarrage(false);
    window.SetLanguageIndex(0);
    window.SetConnectionCaption(QStringLiteral("DECONNECTER"));
    window.show();
    window.FormShowMenu();
    window.GlyphAnimation()->setCurrentTime(window.GlyphAnimation()->duration());

    bool ok = Save(window, out + "/window-channels.png");
    window.CornerButton2Click();
    ok = Save(window, out + "/window-settings.png") && ok;
    // The broker's section, scrolled to.
    window.SettingsScroll->ensureWidgetVisible(window.gboxMqtt->lblMqttStatus);
    ok = Save(window, out + "/window-settings-mqtt.png") && ok;
    window.SettingsScroll->ensureWidgetVisible(window.gboxSoftChrono);
    window.CornerButton4Click();
    ok = Save(window, out + "/window-boards.png") && ok;
    window.CornerButton2Click();

    // The menu at full width, over the settings page.
    window.SetMenuWidth(TfrmMainFMX::MenuExpandedWidth);
    ok = Save(window, out + "/window-menu-expanded.png") && ok;
    window.SetMenuWidth(TfrmMainFMX::MenuCollapsedWidth);

    // Not connected, no board, each flag in turn (status bar only).
    const auto disconnected = TTimingLink::IndicatorColours(false);
    window.SetTimingIndicator(disconnected.Fill, disconnected.Font);
    window.SetRelayLink(0, QStringLiteral("NO LINK"));
    for (int flag = -1; flag < 6; ++flag) {
        window.SetFlagImageIndex(flag);
        QApplication::processEvents();
        ok = window.rtStatusBar->grab().save(out +
                                             QStringLiteral("/statusbar-flag%1.png").arg(flag)) &&
             ok;
    }

    // Every piece of artwork at 96 px, on the menu colour and on the status bar colour.
    const QStringList art = TfrmMainFMX::MenuIcons() + QStringList{TfrmMainFMX::BoardsIcon()} +
                            TfrmMainFMX::FlagImages() + TfrmMainFMX::LinkImages() +
                            TfrmMainFMX::LogoImages();
    QImage sheet(art.size() * 104, 2 * 104, QImage::Format_ARGB32);
    QPainter painter(&sheet);
    painter.fillRect(QRect(0, 0, sheet.width(), 104), QColor(0x3B, 0x3B, 0x3B));
    painter.fillRect(QRect(0, 104, sheet.width(), 104), QColor(0xF5, 0xF5, 0xF5));
    for (int i = 0; i < art.size(); ++i) {
        const bool glyph = i < 9 || art.at(i).contains(QStringLiteral("link"));
        for (int row = 0; row < 2; ++row) {
            const QColor tint =
                glyph ? (row == 0 ? QColor(Qt::white) : QColor(0x3B, 0x3B, 0x3B)) : QColor();
            painter.drawPixmap(i * 104 + 4, row * 104 + 4,
                               SvgPixmap(art.at(i), QSize(96, 96), 1.0, tint));
        }
    }
    painter.end();
    ok = sheet.save(out + "/artwork.png") && ok;
    return ok ? 0 : 1;
}
