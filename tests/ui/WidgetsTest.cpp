// Our own widgets: the check label's per-state captions and colours, the switch, the image
// list with its flat colour, and the artwork they draw from.
#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "ui/SvgPaint.h"
#include "ui/TGlyphImage.h"
#include "ui/TGraphicCheckLabel.h"
#include "ui/TToggleSwitch.h"
#include "ui/TfrmMainFMX.h"

namespace {

// Pure primaries and magenta, so exact rgb matches on pixels cannot come from another state's
// colour.
const QColor Blue(0, 0, 255);
const QColor Green(0, 255, 0);
const QColor Red(255, 0, 0);
const QColor Magenta(255, 0, 255);

// QRect's right() and bottom() are inclusive, hence <=; rgb() drops alpha, so only the colour is
// compared.
bool HasPixel(const QImage& _Image, const QRect& _Area, const QColor& _Colour) {
    for (int y = _Area.top(); y <= _Area.bottom(); ++y) {
        for (int x = _Area.left(); x <= _Area.right(); ++x) {
            if (_Image.pixelColor(x, y).rgb() == _Colour.rgb()) {
                return true;
            }
        }
    }
    return false;
}

TEST(GraphicCheckLabel, DrawsEachStateWithItsOwnCaptionAndColours) {
    TGraphicCheckLabel label;
    // A 300×50 label with a 30 px bold font gives the captions enough pixels to sample.
    label.resize(300, 50);
    QFont big = label.font();
    big.setPixelSize(30);
    big.setBold(true);
    label.setFont(big);
    label.SetCaptionChecked(QStringLiteral("ON"));
    label.SetCaptionUnchecked(QStringLiteral("OFF"));
    label.SetIconColorChecked(Blue);
    label.SetIconColorUnchecked(Green);
    label.SetTextColorChecked(Red);
    label.SetTextColorUnchecked(Magenta);

    struct Case {
        bool Checked;
        const char* Caption;
        QColor Icon, OtherIcon, Text, OtherText;
    };
    const Case cases[] = {{true, "ON", Blue, Green, Red, Magenta},
                          {false, "OFF", Green, Blue, Magenta, Red}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Caption);
        label.setChecked(c.Checked);
        EXPECT_EQ(label.Caption(), c.Caption);
        const QImage image = label.grab().toImage();
        const QRect icon = label.IconRect();
        // The text area is everything right of the icon's width, at full height.
        const QRect text(TGraphicCheckLabel::IconSize, 0, 300 - TGraphicCheckLabel::IconSize, 50);
        EXPECT_TRUE(HasPixel(image, icon, c.Icon));
        // The other state's colours must be absent from both areas.
        EXPECT_FALSE(HasPixel(image, icon, c.OtherIcon));
        EXPECT_TRUE(HasPixel(image, text, c.Text));
        EXPECT_FALSE(HasPixel(image, text, c.OtherText));
    }
    // The filled box marks the checked state; the unchecked box is hollow.
    label.setChecked(true);
    // A point 6 px inside the icon box: blue when checked, and not green when unchecked because
    // the box is hollow.
    const QPoint inside = label.IconRect().topLeft() + QPoint(6, 6);
    EXPECT_EQ(label.grab().toImage().pixelColor(inside).rgb(), Blue.rgb());
    label.setChecked(false);
    EXPECT_NE(label.grab().toImage().pixelColor(inside).rgb(), Green.rgb());
}

TEST(GraphicCheckLabel, TogglesOnItsIconAndCaptionOnly) {
    TGraphicCheckLabel label;
    label.resize(400, 50);
    label.SetCaption(QStringLiteral("Reconnexion Automatique"));
    // SetCaption gives both states the same caption.
    EXPECT_EQ(label.CaptionChecked(), label.CaptionUnchecked());
    QSignalSpy clicked(&label, &QAbstractButton::clicked);
    // A click at x 390, past the caption's end, neither emits clicked nor checks; the one at x 60
    // lands on the caption and emits clicked(true).
    QTest::mouseClick(&label, Qt::LeftButton, {}, QPoint(390, 25));
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_FALSE(label.isChecked());
    QTest::mouseClick(&label, Qt::LeftButton, {}, QPoint(60, 25));
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_TRUE(clicked.at(0).at(0).toBool());
    EXPECT_TRUE(label.isChecked());
    // Setting the state from code is not a click.
    label.setChecked(false);
    EXPECT_EQ(clicked.count(), 1);
}

TEST(ToggleSwitch, KnobSitsRightWhenOn) {
    TToggleSwitch toggle;
    // At 41×20 the knob keeps a 2 px margin: its left edge at 2 when off, its right edge at 39 (41
    // - 2) when on.
    toggle.resize(41, 20);
    EXPECT_DOUBLE_EQ(toggle.KnobRect().left(), 2.0);
    QTest::mouseClick(&toggle, Qt::LeftButton);
    EXPECT_TRUE(toggle.isChecked());
    EXPECT_DOUBLE_EQ(toggle.KnobRect().right(), 39.0);
    toggle.SetTrackOn(Red);
    toggle.SetKnob(Blue);
    const QImage image = toggle.grab().toImage();
    // Pixel (8, 10) lies on the track left of the knob when on, so it shows TrackOn.
    EXPECT_EQ(image.pixelColor(8, 10).rgb(), Red.rgb());
    EXPECT_EQ(image.pixelColor(toggle.KnobRect().center().toPoint()).rgb(), Blue.rgb());
    // The space key toggles too.
    QTest::keyClick(&toggle, Qt::Key_Space);
    EXPECT_FALSE(toggle.isChecked());
}

TEST(GlyphImage, ShowsNothingOutsideItsListAndTintsItsImage) {
    TGlyphImage image;
    image.resize(48, 48);
    image.SetImages(TfrmMainFMX::MenuIcons());
    // After a valid index 3, each out-of-range value (-1, 8 for eight icons, 100, -2) leaves the
    // index at -1.
    for (const int index : {-1, 8, 100, -2}) {
        image.SetImageIndex(3);
        image.SetImageIndex(index);
        EXPECT_EQ(image.ImageIndex(), -1) << index;
    }
    image.SetImageIndex(6); // the cross: its strokes meet in the middle
    const QPoint centre(24, 24);
    // Untinted, the cross draws black; a tint replaces that colour.
    EXPECT_EQ(image.grab().toImage().pixelColor(centre).rgb(), QColor(Qt::black).rgb());
    image.SetTint(Red);
    EXPECT_EQ(image.grab().toImage().pixelColor(centre).rgb(), Red.rgb());
    // A shorter list drops an index that no longer exists.
    image.SetImages(TfrmMainFMX::LinkImages());
    EXPECT_EQ(image.ImageIndex(), -1);
}

TEST(Artwork, EveryImageIsBuiltInAndRenders) {
    // All four image lists plus the chevron; only the sizes of the first three are checked.
    QStringList all = TfrmMainFMX::MenuIcons() + TfrmMainFMX::FlagImages() +
                      TfrmMainFMX::LinkImages() + TfrmMainFMX::LogoImages();
    all.append(QStringLiteral(":/images/chevron_down.svg"));
    EXPECT_EQ(TfrmMainFMX::MenuIcons().size(), 8);
    EXPECT_EQ(TfrmMainFMX::FlagImages().size(), 6);
    EXPECT_EQ(TfrmMainFMX::LinkImages().size(), 2);
    for (const QString& path : all) {
        EXPECT_TRUE(SvgIsValid(path)) << path.toStdString();
        const QImage drawn = SvgPixmap(path, QSize(24, 24), 1.0).toImage();
        // A drawing counts as inked once any pixel has alpha above zero; both loops stop there.
        bool inked = false;
        for (int y = 0; y < drawn.height() && !inked; ++y) {
            for (int x = 0; x < drawn.width() && !inked; ++x) {
                inked = drawn.pixelColor(x, y).alpha() > 0;
            }
        }
        EXPECT_TRUE(inked) << path.toStdString();
    }
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/styles/BuiltIn.qss")));
    // SvgIsValid must reject this path, so it does not accept every path it is given.
    EXPECT_FALSE(SvgIsValid(QStringLiteral(":/images/none.svg")));
}

} // namespace
