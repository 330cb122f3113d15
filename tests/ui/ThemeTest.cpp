// Themes: the built-in style until a style file loads, the light/dark switch with its seven
// colours, the two shortcuts, style files that are missing, partial or broken, and the style
// reaching the channel panels.
#include <algorithm>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "feed/TTimingLink.h"
#include "presentation/StyleFolder.h"
#include "tests/ui/PanelRig.h"
#include "ui/ChannelFrames.h"
#include "ui/TExpander.h"
#include "ui/TFrameCanal.h"
#include "ui/TGlyphImage.h"
#include "ui/TGraphicCheckLabel.h"
#include "ui/TGroupBox.h"
#include "ui/TShapeRect.h"
#include "ui/TThemeManager.h"
#include "ui/TToggleSwitch.h"

namespace {

// The seven targets as they stand, in the order the colours apply.
struct TColours {
    // Nine fields for seven colour keys: Window and StatusBar both take CouleurFormFond, and the
    // two text fields both take CouleurTexte, as ColoursOf shows.
    QRgb Window, StatusBar, Menu, Outline, LinkTint, IconUnchecked, IconChecked, TextChecked,
        TextUnchecked;
    // The defaulted comparison covers all nine fields, so one EXPECT_EQ checks a whole snapshot.
    bool operator==(const TColours&) const = default;
};

// Messages Qt writes while polishing (a sheet it cannot parse says so there).
QStringList* CapturedMessages = nullptr;
// Ignores type and context and keeps only the text, and only while CapturedMessages points at a
// list; otherwise messages are dropped.
void Capture(QtMsgType, const QMessageLogContext&, const QString& _Message) {
    if (CapturedMessages != nullptr) {
        CapturedMessages->append(_Message);
    }
}

class ThemeTest : public PanelRig {
protected:
    void SetUp() override {
        PanelRig::SetUp();
        // Each test gets a fresh manager on the fresh window, pointed at Styles under its own
        // temporary Data; that folder does not exist until Ship or Write creates it.
        Theme = new TThemeManager(*Window);
        Theme->SetStyleFolder(Data.filePath(QStringLiteral("Styles")));
        BuiltInSheet = Window->styleSheet();
    }

    QString Folder() const { return Data.filePath(QStringLiteral("Styles")); }
    // An ASSERT inside these void helpers returns from the helper only, not from the test.
    void Ship() { ASSERT_EQ(EnsureStyleFolder(Folder()), QString()); }
    void Write(const QString& _Name, const QByteArray& _Text) {
        QDir().mkpath(Folder());
        // WriteOnly truncates, so each Write replaces the whole file.
        QFile f(Folder() + u'/' + _Name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(_Text);
    }
    void Remove(const QString& _Name) { ASSERT_TRUE(QFile::remove(Folder() + u'/' + _Name)); }
    // Parses the copy in resources and dereferences its Style unchecked, so the name must be a
    // shipped file that parses.
    TStyleFile Shipped(const QString& _Name) const {
        QFile f(QStringLiteral(":/styles/") + _Name);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return *TStyleFile::Parse(f.readAll()).Style;
    }

    // Reads the live colours off the widgets, in TColours field order.
    TColours Colours() const {
        TGraphicCheckLabel* ck = Window->ckReconnexionAuto;
        return {Window->WindowFill().rgba(),     Window->rtStatusBar->Fill().rgba(),
                Window->rectMenu->Fill().rgba(), Window->RectContourEtat->Stroke().rgba(),
                Window->imgLink->Tint().rgba(),  ck->IconColorUnchecked().rgba(),
                ck->IconColorChecked().rgba(),   ck->TextColorChecked().rgba(),
                ck->TextColorUnchecked().rgba()};
    }
    // Builds the expected snapshot from a style file; each Colour is dereferenced, so the file
    // must define all seven keys.
    static TColours ColoursOf(const TStyleFile& _Style) {
        const auto c = [&](const char* _Name) { return *_Style.Colour(QLatin1String(_Name)); };
        return {c("CouleurFormFond"),     c("CouleurFormFond"), c("CouleurMenuFond"),
                c("CouleurCadreEtat"),    c("CouleurImgLink"),  c("CouleurIconeUnchecked"),
                c("CouleurIconeChecked"), c("CouleurTexte"),    c("CouleurTexte")};
    }

    QTemporaryDir Data;
    TThemeManager* Theme = nullptr;
    QString BuiltInSheet;
};

// No Styles folder exists here: switching and the shortcuts must leave the sheet and colours alone
// and raise no error.
TEST_F(ThemeTest, WithoutAStylesFolderTheBuiltInLookStays) {
    QSignalSpy errors(Window.get(), &TfrmMainFMX::ErrorRaised);
    const TColours design = Colours();
    EXPECT_EQ(design.Window, TfrmMainFMX::DefaultWindowFill);
    EXPECT_EQ(design.StatusBar, TfrmMainFMX::DefaultStatusBarFill);
    EXPECT_EQ(design.Menu, TfrmMainFMX::DefaultMenuFill);
    EXPECT_EQ(design.LinkTint, TfrmMainFMX::DefaultLinkTint);

    // The true, false, true sequence covers both directions and a repeat.
    for (const bool dark : {true, false, true}) {
        Theme->SwitchStyleSwitch(dark);
        EXPECT_EQ(Window->SwitchStyleOn(), dark);
        EXPECT_FALSE(Theme->CurrentStyle().has_value());
        EXPECT_EQ(Window->styleSheet(), BuiltInSheet);
        EXPECT_EQ(Colours(), design);
    }
    Window->actStyle1->trigger();
    Window->actStyle2->trigger();
    EXPECT_EQ(Window->styleSheet(), BuiltInSheet);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ThemeTest, OnlyTheLightFileKeepsTheLightStyleWhenSwitchedToDark) {
    Ship();
    // Only the light file remains, so a switch to dark has no dark file to load.
    Remove(TThemeManager::DarkStyle);
    Theme->SwitchStyleSwitch(false);
    const TColours lite = ColoursOf(Shipped(TThemeManager::LightStyle));
    EXPECT_EQ(Colours(), lite);
    EXPECT_EQ(Theme->CurrentStyleName(), TThemeManager::LightStyle);

    // The operator's click: the dark file is missing, the light colours apply again.
    Window->rectMenu->SetFill(Qt::blue);
    // The menu fill was set to blue first, so matching the light snapshot proves the light colours
    // were applied again, not merely left in place.
    Window->SwitchStyle->click();
    EXPECT_TRUE(Window->SwitchStyleOn());
    EXPECT_EQ(Theme->CurrentStyleName(), TThemeManager::LightStyle);
    EXPECT_EQ(Window->styleSheet(), Shipped(TThemeManager::LightStyle).StyleSheet());
    EXPECT_EQ(Colours(), lite);
}

TEST_F(ThemeTest, SwitchingAppliesEachColourToItsTargets) {
    // Each key gets its own value, 01 to 07, so a colour landing on the wrong target shows;
    // "[sheet]" with nothing after it gives an empty sheet.
    Write(TThemeManager::DarkStyle, "CouleurFormFond = #FF010101\n"
                                    "CouleurMenuFond = #FF020202\n"
                                    "CouleurCadreEtat = #FF030303\n"
                                    "CouleurImgLink = #FF040404\n"
                                    "CouleurIconeUnchecked = #FF050505\n"
                                    "CouleurIconeChecked = #FF060606\n"
                                    "CouleurTexte = #FF070707\n"
                                    "[sheet]\n");
    Theme->SwitchStyleSwitch(true);
    // FormFond lands on window and status bar, Texte on both text colours of the check label.
    EXPECT_EQ(Colours(), (TColours{0xFF010101, 0xFF010101, 0xFF020202, 0xFF030303, 0xFF040404,
                                   0xFF050505, 0xFF060606, 0xFF070707, 0xFF070707}));
    // The timing box's second check label looks like the first; the start-up one keeps its own.
    const TGraphicCheckLabel* immediate = Window->ckImmediateSwitching;
    EXPECT_EQ(immediate->IconColorUnchecked().rgba(), 0xFF050505);
    EXPECT_EQ(immediate->IconColorChecked().rgba(), 0xFF060606);
    EXPECT_EQ(immediate->TextColorChecked().rgba(), 0xFF070707);
    EXPECT_EQ(immediate->TextColorUnchecked().rgba(), 0xFF070707);
    // The start-up check label keeps its own icon colour.
    EXPECT_NE(Window->ckLancerAuDemarrage->IconColorChecked().rgba(), 0xFF060606);

    // A file with one colour: the others stay as they are.
    Write(TThemeManager::LightStyle, "couleurmenufond = #80112233\n[sheet]\n");
    Theme->SwitchStyleSwitch(false);
    EXPECT_EQ(Colours(), (TColours{0xFF010101, 0xFF010101, 0x80112233, 0xFF030303, 0xFF040404,
                                   0xFF050505, 0xFF060606, 0xFF070707, 0xFF070707}));
}

TEST_F(ThemeTest, TheRedShortcutChangesTheStyleButNotTheColours) {
    Ship();
    Theme->SwitchStyleSwitch(false);
    const TColours lite = Colours();

    // The red shortcut swaps the sheet but keeps the light colours and leaves the switch off.
    Window->actStyle2->trigger();
    EXPECT_EQ(Theme->CurrentStyleName(), TThemeManager::RedStyle);
    EXPECT_EQ(Window->styleSheet(), Shipped(TThemeManager::RedStyle).StyleSheet());
    EXPECT_EQ(Colours(), lite);
    EXPECT_FALSE(Window->SwitchStyleOn());

    // The switch replaces it with the dark file and its colours.
    Window->SwitchStyle->click();
    EXPECT_EQ(Theme->CurrentStyleName(), TThemeManager::DarkStyle);
    EXPECT_EQ(Colours(), ColoursOf(Shipped(TThemeManager::DarkStyle)));

    // The light shortcut, over the dark theme: the light sheet, the dark colours.
    Window->actStyle1->trigger();
    EXPECT_EQ(Theme->CurrentStyleName(), TThemeManager::LightStyle);
    EXPECT_EQ(Colours(), ColoursOf(Shipped(TThemeManager::DarkStyle)));
    EXPECT_TRUE(Window->SwitchStyleOn());
}

TEST_F(ThemeTest, ABrokenStyleFileIsReportedAndTheStyleInForceStays) {
    Ship();
    Theme->SwitchStyleSwitch(false);
    // "#GG" is not a hex colour, on the file's first line; the error text must name the file and
    // that line.
    Write(TThemeManager::DarkStyle, "CouleurFormFond = #GG000000\n[sheet]\n");
    QSignalSpy errors(Window.get(), &TfrmMainFMX::ErrorRaised);
    // After the failed load the colours match the light file again, so the blue menu fill set here
    // must be overwritten.
    Window->rectMenu->SetFill(Qt::blue);

    Window->SwitchStyle->click();
    // Exactly one error for one failed load.
    ASSERT_EQ(errors.size(), 1);
    const QString error = errors.at(0).at(0).toString();
    EXPECT_TRUE(error.contains(QStringLiteral("GrayDark.style"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("line 1"))) << error.toStdString();
    EXPECT_EQ(Theme->CurrentStyleName(), TThemeManager::LightStyle);
    EXPECT_EQ(Colours(), ColoursOf(Shipped(TThemeManager::LightStyle)));

    // A folder in the file's place counts as no file: silent.
    Remove(TThemeManager::DarkStyle);
    // A folder bearing the dark file's name: the switch raises no second error.
    QDir().mkpath(Folder() + u'/' + TThemeManager::DarkStyle);
    Theme->SwitchStyleSwitch(true);
    EXPECT_EQ(errors.size(), 1);
}

TEST_F(ThemeTest, TheStoredSettingPicksTheTheme) {
    // Non-zero integers (-1, 1, 7) and "true" in any case mean dark; "0", "00", "", "junk" and
    // "false" mean light.
    struct {
        const char* Stored;
        bool Dark;
    } const cases[] = {
        {"-1", true},   {"0", false},   {"", false},      {"junk", false}, {"1", true},
        {"True", true}, {"TRUE", true}, {"false", false}, {"00", false},   {"7", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Stored);
        EXPECT_EQ(TThemeManager::StyleSettingIsDark(QLatin1String(c.Stored)), c.Dark);
    }
    Ship();
    Theme->SwitchStyleSwitch(TThemeManager::StyleSettingIsDark(QStringLiteral("-1")));
    EXPECT_TRUE(Window->SwitchStyleOn());
    EXPECT_EQ(Theme->CurrentStyleName(), TThemeManager::DarkStyle);
}

TEST_F(ThemeTest, StyleNamesMatchWithoutRegardToCaseAndReachThePanels) {
    // The selector values differ in case from the widgets' style names, one quoted in upper case
    // and one unquoted, to show matching ignores case.
    Write(TThemeManager::LightStyle, "[sheet]\n"
                                     "TGroupBox[styleName=\"GROUPBOX1STYLE1\"] {\n"
                                     "    qproperty-Fill: #123456;\n"
                                     "}\n"
                                     "TToggleSwitch[styleName=SwitchStyle] {\n"
                                     "    qproperty-TrackOn: #654321;\n"
                                     "}\n");
    // Two panels are built before the style loads, so the style must reach existing panels.
    BuildChannelFrames(*Window, Board(2), QStringLiteral("fr"));
    Theme->SwitchStyleSwitch(false);
    EXPECT_EQ(Window->GroupBox1->Fill(), QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(FindChannelFrame(*Window, 1)->Switch1->TrackOn(), QColor(0x65, 0x43, 0x21));
    // Panels built later take the style in force.
    BuildChannelFrames(*Window, Modules.back().get(), QStringLiteral("fr"));
    Window->repaint();
    EXPECT_EQ(FindChannelFrame(*Window, 0)->Switch1->TrackOn(), QColor(0x65, 0x43, 0x21));
}

// The timing pill's text as it shows: the darkest and the lightest grey inside the pill.
struct TPillText {
    // Starting at the opposite extremes, the first pixel sets both fields.
    int Darkest = 255;
    int Lightest = 0;
};
TPillText PillText(const TfrmMainFMX& _Window) {
    // Polishing first applies the current sheet to the label before its pixels are sampled.
    _Window.lblKorvanLink->ensurePolished();
    // The pill rectangle, inset 3 px left and right and 2 px top and bottom, is grabbed from
    // RectContourEtat, so only the inside of the pill is sampled.
    const QRect pill = _Window.rtKorvanCouleur->geometry().adjusted(3, 2, -3, -2);
    const QImage image = _Window.RectContourEtat->grab(pill).toImage();
    TPillText text;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // qGray gives a weighted grey from 0 (black) to 255 (white).
            const int grey = qGray(image.pixel(x, y));
            text.Darkest = std::min(text.Darkest, grey);
            text.Lightest = std::max(text.Lightest, grey);
        }
    }
    return text;
}

TEST_F(ThemeTest, ThePillsTextFollowsTheLinkWhateverTheStyle) {
    Ship();
    // Black on the connected green, white on the disconnected red, whichever came first: the
    // link state or the style.
    const auto check = [this](bool _Connected, const char* _When) {
        SCOPED_TRACE(std::string(_When) + (_Connected ? ", connected" : ", not connected"));
        const TLinkIndicatorColours colours = TTimingLink::IndicatorColours(_Connected);
        const QLabel* label = Window->lblKorvanLink;
        // The label's palette must carry the link's font colour, and the rendered pixels must show
        // it.
        EXPECT_EQ(label->palette().color(label->foregroundRole()).rgba(), colours.Font);
        const TPillText text = PillText(*Window);
        if (_Connected) {
            // Green pill: some pixel darker than 110; red pill: some pixel lighter than 200.
            EXPECT_LT(text.Darkest, 110) << "no dark text on the green pill";
        } else {
            EXPECT_GT(text.Lightest, 200) << "no light text on the red pill";
        }
    };
    const auto setLink = [this](bool _Connected) {
        const TLinkIndicatorColours colours = TTimingLink::IndicatorColours(_Connected);
        Window->SetTimingIndicator(colours.Fill, colours.Font);
    };
    // The same sequence of style and link changes runs connected, then disconnected.
    for (const bool connected : {true, false}) {
        Theme->SwitchStyleSwitch(false);
        setLink(connected);
        check(connected, "built-in, then the link, then light");
        Window->SwitchStyle->click();
        check(connected, "dark after the link");
        Window->SwitchStyle->click();
        check(connected, "light after the link");
        Window->actStyle2->trigger();
        check(connected, "red after the link");
        // The link is set to the other state and back, so the red style is followed by a fresh
        // link update.
        setLink(!connected);
        setLink(connected);
        check(connected, "the link after red");
        // Dark with the link set after it, then the light shortcut over dark.
        Theme->SwitchStyleSwitch(true);
        setLink(connected);
        Window->actStyle1->trigger();
        check(connected, "the light shortcut over dark");
    }
}

TEST_F(ThemeTest, TheShippedStylesLoadCleanly) {
    Ship();
    BuildChannelFrames(*Window, Board(2), QStringLiteral("fr"));
    QStringList messages;
    // The handler goes in after shipping and building the panels, so only messages from loading
    // and polishing the shipped styles are caught; the previous handler is restored after the
    // loop.
    CapturedMessages = &messages;
    const QtMessageHandler previous = qInstallMessageHandler(Capture);
    for (const QString& name : ShippedStyleFiles()) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(Theme->LoadStyle(name));
        // Show both pages, so that every control is polished with the sheet.
        Window->CornerButton2Click();
        Window->repaint();
        Window->CornerButton1Click();
        Window->repaint();
        const TStyleFile style = Shipped(name);
        // The sheet reaches the panels' own widgets.
        const QString header = style.StyleSheet()
                                   .section(QStringLiteral("qproperty-HeaderFill: "), 1)
                                   .section(u';', 0, 0);
        EXPECT_EQ(FindChannelFrame(*Window, 0)->Expander1->HeaderFill(), QColor(header));
    }
    qInstallMessageHandler(previous);
    CapturedMessages = nullptr;
    // Any captured message fails the test and is listed in the failure.
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
}

} // namespace
