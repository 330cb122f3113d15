/*
 * Builds the main window in code: a frameless window with a drawn status bar, a side menu that
 * widens on hover, and three stacked pages for channels, settings and boards. The constructor
 * creates every part in stacking order, applies the built-in sheet once all are named, then
 * chooses the first page and lays out. Realign places the fixed parts from the window's size.
 * SetMenuWidth, driven by property animations, places the menu. Other code feeds the window
 * through its setters and listens to its signals, and a single event filter handles the status bar
 * drag, the IP field's keys and the menu's enter and leave.
 */
#include "ui/TfrmMainFMX.h"

#include <algorithm>
#include <array>

#include <QAction>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QEnterEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QIcon>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>
#include <QWindow>

#include "feed/TTimingLink.h"
#include "presentation/TLang.h"
#include "ui/BoardsPage.h"
#include "ui/Fonts.h"
#include "ui/RaceControlTexts.h"
#include "ui/StyleName.h"
#include "ui/SvgPaint.h"
#include "ui/TFailsafeRow.h"
#include "ui/TGlyphImage.h"
#include "ui/TGraphicCheckLabel.h"
#include "ui/TGroupBox.h"
#include "ui/TMenuButton.h"
#include "ui/TMqttSettingsBox.h"
#include "ui/TRaceControlStrip.h"
#include "ui/TShapeRect.h"
#include "ui/TToggleSwitch.h"
#include "ui/TWebSettingsBox.h"
#include "ui/TWidgetCaption.h"
#include "ui/TWindowButton.h"
#include "ui/WindowLanguage.h"

// The side menu's diagnostic lines. On Windows they go to the debugger's output, which nobody
// sees without a debugger; elsewhere they would fill the terminal, so they are off unless
// asked for (QT_LOGGING_RULES="marnox.menu.debug=true").
#ifdef Q_OS_WIN
Q_LOGGING_CATEGORY(lcMenu, "marnox.menu", QtDebugMsg)
#else
Q_LOGGING_CATEGORY(lcMenu, "marnox.menu", QtInfoMsg)
#endif

namespace {

// The link outline keeps its right edge's distance to the window's (anchored right). It is
// wider than designed, to the left, so that the relay link's text has room for "NON CONNECTé".
constexpr int OutlineWidth = 160;
constexpr int OutlineRight = 634;
// At the designed width the outline spans x 474 to 634; a wider window shifts it right by the same
// amount as its right edge.
constexpr int OutlineRightOffset = TfrmMainFMX::ClientWidth - OutlineRight + OutlineWidth;
constexpr int OutlineHeight = 17;
// The timing pill sits at the outline's right side with margins 2; the link text runs from x 28
// to 4 px before it.
constexpr int PillWidth = 50;
constexpr int LinkTextX = 28;
// 160 − 2 − 50 − 4 − 28 leaves 76 px for the link text.
constexpr int LinkTextWidth = OutlineWidth - 2 - PillWidth - 4 - LinkTextX;
constexpr int WindowButtonSize = 25;
// rectMenu's padding for its aligned content, and its menu buttons.
constexpr int MenuPaddingTop = 80;
constexpr int MenuPaddingBottom = 20;
constexpr int MenuButtonLeft = 16;
constexpr int MenuButtonHeight = 50;
constexpr int LogoBlockHeight = 67;
// Glyph colour of CornerButton2 until the window is first shown.
constexpr quint32 DesignGlyphColor = 0xFF8A8A8A;

const QColor TextColour(0x3B, 0x3B, 0x3B);

QString ImagePath(const char* _Name) {
    // Paths into the Qt resource system, where every image of the window is looked up.
    return QStringLiteral(":/images/") + QLatin1String(_Name);
}

QLabel* MakeLabel(const QString& _Text, QWidget* _Parent, const QFont& _Font,
                  Qt::Alignment _Align = Qt::AlignLeft | Qt::AlignVCenter) {
    auto* label = new QLabel(_Text, _Parent);
    label->setFont(_Font);
    label->setAlignment(_Align);
    return label;
}

void SetTextColour(QWidget* _Widget, const QColor& _Colour) {
    QPalette palette = _Widget->palette();
    palette.setColor(QPalette::WindowText, _Colour);
    _Widget->setPalette(palette);
}

// A text colour no theme may change: the widget's own sheet wins over the window's, and a new
// window sheet re-polishes the widget with it (a palette set from code would be reset to the
// one saved at the previous polish).
void SetOwnTextColour(QWidget* _Widget, const QColor& _Colour) {
    const QString sheet = QStringLiteral("color: rgba(%1, %2, %3, %4);")
                              .arg(_Colour.red())
                              .arg(_Colour.green())
                              .arg(_Colour.blue())
                              .arg(_Colour.alpha());
    // The same sheet is not set again, because each setStyleSheet polishes the widget again.
    if (_Widget->styleSheet() != sheet) {
        _Widget->setStyleSheet(sheet);
    }
}

// Race names are data: one too long for its room ends with "…" and shows whole as the tooltip.
void SetDataText(QLabel* _Label, const QString& _Text, int _Room) {
    // Polished first, so the metrics use the font the sheet gives, not the one from before polish.
    _Label->ensurePolished();
    const QString shown = _Label->fontMetrics().elidedText(_Text, Qt::ElideRight, _Room);
    _Label->setText(shown);
    // Example: a name wider than the room is cut to fit with "…" at the end and shown whole as the
    // tooltip; a name that fits clears the tooltip.
    _Label->setToolTip(shown == _Text ? QString() : _Text);
}

QString BuiltInStyleSheet() {
    QFile file(QStringLiteral(":/styles/BuiltIn.qss"));
    // An unreadable resource yields an empty sheet, so Qt's default look stays.
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

} // namespace

const QStringList& TfrmMainFMX::MenuIcons() {
    // Callers pick icons by index: 7 minimise, 5 maximise, 6 close, and 0, 4 and 3 for the menu
    // buttons. The order must stay as it is.
    static const QStringList icons{
        ImagePath("menu_check_circle.svg"), ImagePath("menu_timer.svg"),
        ImagePath("menu_topic.svg"),        ImagePath("menu_campaign.svg"),
        ImagePath("menu_settings.svg"),     ImagePath("menu_square.svg"),
        ImagePath("menu_cross.svg"),        ImagePath("menu_minimise.svg"),
    };
    return icons;
}

const QStringList& TfrmMainFMX::FlagImages() {
    // Indexed through SetFlagImageIndex. The function-local static is built on first use and
    // shared by every call.
    static const QStringList flags{
        ImagePath("flag_ready.svg"), ImagePath("flag_vert.svg"),   ImagePath("flag_jaune.svg"),
        ImagePath("flag_rouge.svg"), ImagePath("flag_damier.svg"), ImagePath("flag_stop.svg"),
    };
    return flags;
}

const QStringList& TfrmMainFMX::LinkImages() {
    // Index 0 is the unlinked image and 1 the linked one; imgLink starts at 0.
    static const QStringList links{ImagePath("link_off.svg"), ImagePath("link.svg")};
    return links;
}

QString TfrmMainFMX::BoardsIcon() {
    return ImagePath("menu_boards.svg");
}

const QStringList& TfrmMainFMX::LogoImages() {
    // Index 3 is the window icon; 0, 1 and 2 are the menu's small, full and brand logos.
    static const QStringList logos{ImagePath("logo_min.svg"), ImagePath("logo_full.svg"),
                                   ImagePath("logo_brand.svg"), ImagePath("marnox.svg")};
    return logos;
}

QString TfrmMainFMX::StartAtLoginCaption() {
#ifdef Q_OS_WIN
    // Chosen at compile time by platform.
    return QStringLiteral("Lancer au d\u00E9marrage de Windows");
#else
    return QStringLiteral("Lancer \u00E0 l'ouverture de session");
#endif
}

TfrmMainFMX::TfrmMainFMX(QWidget* _Parent)
    : QWidget(_Parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinMaxButtonsHint),
      FWindowFill(QColor::fromRgba(DefaultWindowFill)) {
    setObjectName(QStringLiteral("frmMainFMX"));
    setWindowTitle(QStringLiteral("MARNOX"));
    QIcon icon;
    // One pixmap per common icon size, each rendered from the SVG at scale 1, so no size is scaled
    // from another.
    for (const int size : {16, 32, 64, 256}) {
        icon.addPixmap(SvgPixmap(LogoImages().at(3), QSize(size, size), 1.0));
    }
    setWindowIcon(icon);
    SetTextColour(this, TextColour);
    resize(ClientWidth, ClientHeight);

    // Creation order is the stacking order: the pages at the bottom, the menu on top of all,
    // also over the left end of the status bar.
    Rectangle3 = new TShapeRect(this);
    Rectangle3->setObjectName(QStringLiteral("Rectangle3"));
    // The stack must exist before the page builders, which parent their pages to it and add them
    // in order: channels, settings, boards.
    TabControl1 = new QStackedWidget(this);
    TabControl1->setObjectName(QStringLiteral("TabControl1"));
    BuildChannelsPage();
    BuildSettingsPage();
    BuildBoardsPage();
    BuildStatusBar();
    BuildMenu();
    // The shortcuts are added to the window itself, so they work whichever of its widgets has the
    // focus.
    BuildActions();

    // The built-in look, once every control has its name: a control polished before its name
    // was set would miss the rules that select it by name.
    setStyleSheet(NormaliseStyleSheet(BuiltInStyleSheet()));

    TabControl1->setCurrentWidget(TabItem1);
    SetPressedMenuButton(CornerButton1);
    // Places every part from the size set by resize above; resizeEvent does the same on every
    // later change.
    Realign();
    // The captions take part in the active translation list; the system's language first.
    InstallWindowLanguage(*this);
}

TfrmMainFMX::~TfrmMainFMX() {
    // A row's label edit losing the focus while the window goes must not reach the window's
    // signals, which are gone with this part of it.
    for (QWidget* row : BoardRowWidgets()) {
        row->blockSignals(true);
    }
}

// ---- Construction -----------------------------------------------------------------------

void TfrmMainFMX::BuildStatusBar() {
    rtStatusBar = new TShapeRect(this);
    rtStatusBar->setObjectName(QStringLiteral("rtStatusBar"));
    rtStatusBar->SetFill(QColor::fromRgba(DefaultStatusBarFill));
    // Accepting its presses makes the bar the target of the moves and the release that follow. The
    // filter installed next sees each of these events before the bar does.
    rtStatusBar->SetHitTest(true);
    rtStatusBar->installEventFilter(this);

    // Placeholder text until SetFolderText writes the folder.
    lblDossier = MakeLabel(QStringLiteral("DOSSIER"), rtStatusBar, RobotoFont(12, QFont::Medium));
    lblDossier->setObjectName(QStringLiteral("lblDossier"));
    lblDossier->setGeometry(80, 0, 121, StatusBarHeight);

    lblSession = MakeLabel(QStringLiteral("Session"), rtStatusBar, RobotoFont(12),
                           Qt::AlignRight | Qt::AlignVCenter);
    lblSession->setObjectName(QStringLiteral("lblSession"));
    SetStyleName(lblSession, QStringLiteral("lblSessionStyle1"));
    // Starts at x 192, inside the folder label's 80 to 201, so the folder's text is cut at x 192.
    lblSession->setGeometry(192, 0, 184, StatusBarHeight);

    imgDrapeau = new TGlyphImage(rtStatusBar);
    imgDrapeau->setObjectName(QStringLiteral("imgDrapeau"));
    imgDrapeau->SetImages(FlagImages());
    imgDrapeau->setGeometry(392, 4, 16, 16);

    lblFlagSource =
        MakeLabel(QString(), rtStatusBar, RobotoCondensedFont(10, QFont::Bold), Qt::AlignCenter);
    lblFlagSource->setObjectName(QStringLiteral("lblFlagSource"));
    // Its text is written in FLang by SetFlagSource, so the caption installer leaves it alone.
    lblFlagSource->setProperty(TWidgetCaption::DataProperty, true);
    lblFlagSource->setGeometry(412, 4, 56, 17);
    SetFlagSource(fsTiming);

    RectContourEtat = new TShapeRect(rtStatusBar);
    RectContourEtat->setObjectName(QStringLiteral("RectContourEtat"));
    RectContourEtat->SetRadius(5);
    RectContourEtat->SetStroke(QColor(0xC8, 0xC8, 0xC8));
    // Accepting its own presses keeps a press on the outline from starting a status bar drag.
    RectContourEtat->SetHitTest(true);
    RectContourEtat->resize(OutlineWidth, OutlineHeight);

    imgLink = new TGlyphImage(RectContourEtat);
    imgLink->setObjectName(QStringLiteral("imgLink"));
    imgLink->SetImages(LinkImages());
    imgLink->SetImageIndex(0);
    imgLink->SetTint(QColor::fromRgba(DefaultLinkTint));
    imgLink->setGeometry(9, 1, 15, 15);

    lblEtatLink =
        MakeLabel(QStringLiteral("NO LINK"), RectContourEtat, RobotoFont(10, QFont::Light));
    lblEtatLink->setObjectName(QStringLiteral("lblEtatLink"));
    lblEtatLink->setGeometry(LinkTextX, 0, LinkTextWidth, OutlineHeight);

    rtKorvanCouleur = new TShapeRect(RectContourEtat);
    rtKorvanCouleur->setObjectName(QStringLiteral("rtKorvanCouleur"));
    rtKorvanCouleur->SetRadius(6.5);
    rtKorvanCouleur->SetFill(QColor::fromRgba(DefaultKorvanFill));
    rtKorvanCouleur->SetHitTest(true);
    // Aligned to the outline's right side with margins 2.
    rtKorvanCouleur->setGeometry(OutlineWidth - 2 - PillWidth, 2, PillWidth, 13);

    lblKorvanLink = MakeLabel(QStringLiteral("KORVANv3"), RectContourEtat,
                              RobotoCondensedFont(10, QFont::Light), Qt::AlignCenter);
    lblKorvanLink->setObjectName(QStringLiteral("lblKorvanLink"));
    // The pill's text label spans x 111 to 160 over the pill; it is the outline's child, not the
    // pill's.
    lblKorvanLink->setGeometry(OutlineWidth - 49, 0, 49, OutlineHeight);
    // FKorvanFont is the pill's text colour until SetTimingIndicator changes it.
    SetOwnTextColour(lblKorvanLink, QColor::fromRgba(FKorvanFont));

    const auto windowButton = [this](const char* _Name, int _Icon, const char* _Style) {
        auto* button = new TWindowButton(rtStatusBar);
        button->setObjectName(QLatin1String(_Name));
        button->SetIconPath(MenuIcons().at(_Icon));
        SetStyleName(button, QLatin1String(_Style));
        return button;
    };
    CornerButton5 = windowButton("CornerButton5", 7, "btFEnetre");
    CornerButton6 = windowButton("CornerButton6", 5, "btFenetre");
    CornerButton7 = windowButton("CornerButton7", 6, "btFenetre");
    // Only close lights red with a white glyph; minimise and maximise keep the class's default
    // colours.
    CornerButton7->SetHoverFill(QColor(0xE5, 0x39, 0x35));
    CornerButton7->SetHoverGlyphColor(Qt::white);
    connect(CornerButton5, &QAbstractButton::clicked, this, &TfrmMainFMX::CornerButton5Click);
    connect(CornerButton6, &QAbstractButton::clicked, this, &TfrmMainFMX::CornerButton6Click);
    connect(CornerButton7, &QAbstractButton::clicked, this, &TfrmMainFMX::CornerButton7Click);
}

void TfrmMainFMX::BuildMenu() {
    rtMenu = new QWidget(this);
    rtMenu->setObjectName(QStringLiteral("rtMenu"));
    // rtMenu is a plain container that the animation resizes; rectMenu fills it, carries the paint
    // and takes the mouse.
    rectMenu = new TShapeRect(rtMenu);
    rectMenu->setObjectName(QStringLiteral("rectMenu"));
    rectMenu->SetFill(QColor::fromRgba(DefaultMenuFill));
    rectMenu->SetHitTest(true);

    imgLogoMin = new TGlyphImage(rectMenu);
    imgLogoMin->setObjectName(QStringLiteral("imgLogoMin"));
    // Each logo gets a one-image list of its own, so index 0 picks it.
    imgLogoMin->SetImages({LogoImages().at(0)});
    imgLogoMin->SetImageIndex(0);
    imgLogoMin->setGeometry(18, 16, 41, 50);

    imgLogoFull = new TGlyphImage(rectMenu);
    imgLogoFull->setObjectName(QStringLiteral("imgLogoFull"));
    imgLogoFull->SetImages({LogoImages().at(1)});
    imgLogoFull->SetImageIndex(0);
    imgLogoFull->setGeometry(5, 20, 119, 41);

    const auto menuButton = [this](const char* _Name, const QString& _Caption, int _Icon) {
        auto* button = new TMenuButton(rectMenu);
        button->setObjectName(QLatin1String(_Name));
        button->setText(_Caption);
        button->SetIconPath(MenuIcons().at(_Icon));
        button->setFont(RajdhaniFont(18, QFont::Bold));
        SetStyleName(button, QStringLiteral("CornerButton1Style1"));
        return button;
    };
    CornerButton1 = menuButton("CornerButton1", QStringLiteral("CANAUX"), 0);
    CornerButton2 = menuButton("CornerButton2", QStringLiteral("PARAMETRES"), 4);
    CornerButton3 = menuButton("CornerButton3", QStringLiteral("rien"), 3);
    // A hidden button still gets a geometry, but AlignMenuContents gives it no height in the
    // stack.
    CornerButton3->hide();
    CornerButton4 = menuButton("CornerButton4", QStringLiteral("CARTES"), 0);
    // Built with icon 0 above, it takes the boards icon here.
    CornerButton4->SetIconPath(BoardsIcon());
    CornerButton2->SetGlyphColor(QColor::fromRgba(DesignGlyphColor));
    // Exactly one pressed: a click on the pressed button leaves it pressed.
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    for (TMenuButton* button : {CornerButton1, CornerButton2, CornerButton3, CornerButton4}) {
        group->addButton(button);
    }
    connect(CornerButton1, &QAbstractButton::clicked, this, &TfrmMainFMX::CornerButton1Click);
    connect(CornerButton2, &QAbstractButton::clicked, this, &TfrmMainFMX::CornerButton2Click);
    // CornerButton3 has no page and no click handler.
    connect(CornerButton4, &QAbstractButton::clicked, this, &TfrmMainFMX::CornerButton4Click);

    rectLogo = new TShapeRect(rectMenu);
    rectLogo->setObjectName(QStringLiteral("rectLogo"));
    lblVersion = MakeLabel(QStringLiteral("v0.0.0"), rectLogo, RajdhaniFont(13, QFont::Bold));
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblVersion->setGeometry(20, 6, 180, 16);
    SetTextColour(lblVersion, Qt::white);
    lblOwner = MakeLabel(QStringLiteral("\u00A9 Quorbeck"), rectLogo, RajdhaniFont(13));
    lblOwner->setObjectName(QStringLiteral("lblOwner"));
    lblOwner->setGeometry(20, 22, 180, 16);
    SetTextColour(lblOwner, QColor(0xBD, 0xBD, 0xBD));
    imgBrandLogo = new TGlyphImage(rectLogo);
    imgBrandLogo->setObjectName(QStringLiteral("imgBrandLogo"));
    imgBrandLogo->SetImages({LogoImages().at(2)});
    imgBrandLogo->SetImageIndex(0);
    imgBrandLogo->setGeometry(20, 39, 97, 26);

    // Entering the bar, a button or the small logo may open the menu. Leaving the bar, a button,
    // the logo block or the full logo may close it. Both lists go through the one event filter.
    FMenuEnterSources = {rectMenu,      CornerButton1, CornerButton2,
                         CornerButton3, CornerButton4, imgLogoMin};
    FMenuLeaveSources = {rectMenu,      CornerButton1, CornerButton2, CornerButton3,
                         CornerButton4, rectLogo,      imgLogoFull};
    for (QObject* source : FMenuEnterSources + FMenuLeaveSources) {
        source->installEventFilter(this);
    }

    // Both animations write the "MenuWidth" property, so each frame goes through SetMenuWidth and
    // lays the menu out again.
    FMenuOpen = new QPropertyAnimation(this, "MenuWidth", this);
    FMenuOpen->setDuration(MenuAnimationMs);
    FMenuOpen->setEasingCurve(QEasingCurve::Linear);
    // Only the opening reports its end: MenuOpenFinish clears FMenuAnimated, which blocks new
    // openings while one runs. The closing sets no flag.
    connect(FMenuOpen, &QAbstractAnimation::finished, this, &TfrmMainFMX::MenuOpenFinish);
    FMenuClose = new QPropertyAnimation(this, "MenuWidth", this);
    FMenuClose->setDuration(MenuAnimationMs);
    FMenuClose->setEasingCurve(QEasingCurve::Linear);
    // No start value is set, so each run begins at the glyph's colour of that moment.
    FGlyphAnimation = new QPropertyAnimation(CornerButton2, "GlyphColor", this);
    FGlyphAnimation->setDuration(MenuAnimationMs);
    FGlyphAnimation->setEasingCurve(QEasingCurve::Linear);

    // Stored directly, before any layout; Realign in the constructor then applies it.
    FMenuWidth = MenuCollapsedWidth;
}

void TfrmMainFMX::BuildChannelsPage() {
    TabItem1 = new QWidget(TabControl1);
    TabItem1->setObjectName(QStringLiteral("TabItem1"));
    TabControl1->addWidget(TabItem1);
    auto* pageLayout = new QVBoxLayout(TabItem1);
    pageLayout->setContentsMargins(20, 20, 20, 20);

    GroupBox1 = new TGroupBox(QStringLiteral("CANAUX"), TabItem1);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    SetStyleName(GroupBox1, QStringLiteral("GroupBox1Style1"));
    GroupBox1->SetFramed(true);
    GroupBox1->setFont(RajdhaniFont(20, QFont::Bold));
    pageLayout->addWidget(GroupBox1);
    auto* boxLayout = new QVBoxLayout(GroupBox1);
    // The caption band (50 high) holds, right-aligned, the board shown and the selector.
    boxLayout->setContentsMargins(20, 14, 20, 20);
    boxLayout->setSpacing(10);
    auto* header = new QWidget(GroupBox1);
    header->setObjectName(QStringLiteral("BoardHeader"));
    header->setFixedHeight(26);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(120, 0, 0, 0); // the caption's place
    headerLayout->setSpacing(10);
    lblBoardTitle = MakeLabel(QString(), header, RobotoFont(13, QFont::Medium),
                              Qt::AlignRight | Qt::AlignVCenter);
    lblBoardTitle->setObjectName(QStringLiteral("lblBoardTitle"));
    lblBoardTitle->setProperty(TWidgetCaption::DataProperty, true);
    // Hidden until a caller shows it. The board title and the selector are data, so the caption
    // installer skips them.
    lblBoardTitle->hide();
    headerLayout->addWidget(lblBoardTitle, 1);
    cbBoard = new QComboBox(header);
    cbBoard->setObjectName(QStringLiteral("cbBoard"));
    cbBoard->setProperty(TWidgetCaption::DataProperty, true);
    SetStyleName(cbBoard, QStringLiteral("ComboBox1style1"));
    cbBoard->setFont(RobotoFont(12));
    cbBoard->setFixedSize(190, 22);
    cbBoard->hide();
    // activated fires only on the user's choice, not when code sets the index. The signal carries
    // the item's data, not its text.
    connect(cbBoard, &QComboBox::activated, this,
            [this](int _Index) { Q_EMIT cbBoardChange(cbBoard->itemData(_Index).toString()); });
    headerLayout->addWidget(cbBoard);
    boxLayout->addWidget(header);
    RaceControlStrip = new TRaceControlStrip(GroupBox1);
    boxLayout->addWidget(RaceControlStrip);

    VertScrollBox1 = new QScrollArea(GroupBox1);
    VertScrollBox1->setObjectName(QStringLiteral("VertScrollBox1"));
    VertScrollBox1->setFrameShape(QFrame::NoFrame);
    VertScrollBox1->setWidgetResizable(true);
    VertScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    boxLayout->addWidget(VertScrollBox1);

    // No parent here: setWidget below hands it to the scroll area.
    FChannelHost = new QWidget;
    FChannelHost->setObjectName(QStringLiteral("VertScrollBox1Content"));
    FChannelLayout = new QVBoxLayout(FChannelHost);
    FChannelLayout->setContentsMargins(0, 0, 0, 0);
    FChannelLayout->setSpacing(1);
    QFont noRelayFont = RajdhaniFont(14, QFont::Light);
    noRelayFont.setStyle(QFont::StyleOblique);
    lblNoRelayDetected =
        MakeLabel(QStringLiteral("No Relay Detected"), FChannelHost, noRelayFont, Qt::AlignCenter);
    lblNoRelayDetected->setObjectName(QStringLiteral("lblNoRelayDetected"));
    SetStyleName(lblNoRelayDetected, QStringLiteral("lblNoRelayDetectedStyle1"));
    SetTextColour(lblNoRelayDetected, QColor(0x8A, 0x8A, 0x8A));
    // While shown it takes the whole box; panels go between it and the closing stretch.
    FChannelLayout->addWidget(lblNoRelayDetected, 1);
    // Kept last. AddChannelPanel inserts at count − 1, so with [label, stretch] the first panel
    // lands at 1 and each next one goes before the stretch, in arrival order.
    FChannelLayout->addStretch(0);
    VertScrollBox1->setWidget(FChannelHost);
}

void TfrmMainFMX::BuildSettingsPage() {
    TabItem2 = new QWidget(TabControl1);
    TabItem2->setObjectName(QStringLiteral("TabItem2"));
    TabControl1->addWidget(TabItem2);
    auto* pageLayout = new QVBoxLayout(TabItem2);
    pageLayout->setContentsMargins(20, 20, 20, 20);

    GroupBox3 = new TGroupBox(QStringLiteral("PARAMETRES"), TabItem2);
    GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
    SetStyleName(GroupBox3, QStringLiteral("GroupBox1Style1"));
    GroupBox3->SetFramed(true);
    GroupBox3->setFont(RajdhaniFont(20, QFont::Bold));
    pageLayout->addWidget(GroupBox3);

    // The sections scroll under the page's caption: the broker's section is below the fold
    // at the designed window size. The scroll bar sits in the right margin, so the sections
    // keep their designed width.
    auto* pageBox = new QVBoxLayout(GroupBox3);
    // 50 at the top keeps the sections below the page's caption band, as on the boards page.
    pageBox->setContentsMargins(0, 50, 0, 2);
    SettingsScroll = new QScrollArea(GroupBox3);
    SettingsScroll->setObjectName(QStringLiteral("SettingsScroll"));
    SettingsScroll->setFrameShape(QFrame::NoFrame);
    SettingsScroll->setWidgetResizable(true);
    SettingsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always shown, so the sections' width does not change when the content starts to scroll.
    SettingsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Neither the viewport nor the content fills its background, so the group box's own shows
    // through.
    SettingsScroll->viewport()->setAutoFillBackground(false);
    pageBox->addWidget(SettingsScroll);
    auto* sections = new QWidget;
    sections->setObjectName(QStringLiteral("SettingsScrollContent"));
    sections->setAutoFillBackground(false);
    // As thin as the channel page's, whatever the theme: the margin beside it is fixed.
    constexpr int bar = SettingsScrollBarWidth;
    SettingsScroll->verticalScrollBar()->setFixedWidth(bar);

    // Six sections stacked from the top, margins 20 left and right; the vertical gaps are
    // the sum of the neighbours' margins.
    auto* stack = new QVBoxLayout(sections);
    // The right margin gives up the bar's width: 20 − bar of layout margin plus the bar itself
    // equals the 20 px on the left.
    stack->setContentsMargins(20, 0, 20 - bar, 0);
    stack->setSpacing(0);
    const auto section = [sections](const char* _Name, const QString& _Caption, int _Height,
                                    const char* _Style) {
        auto* box = new TGroupBox(_Caption, sections);
        box->setObjectName(QLatin1String(_Name));
        SetStyleName(box, QLatin1String(_Style));
        box->setFont(RajdhaniFont(15, QFont::Bold));
        box->setFixedHeight(_Height);
        return box;
    };
    gboxSoftChrono =
        section("gboxSoftChrono", QStringLiteral("LOGICIEL CHRONO"), 189, "GroupBox1Style3");
    gboxAffichage = section("gboxAffichage", QStringLiteral("Affichage"), 72, "GroupBox1Style3");
    gboxLanguage = section("gboxLanguage", QStringLiteral("Langue"), 79, "GroupBox1Style3");
    GroupBox2 = section("GroupBox2", QStringLiteral("Lancement"), 70, "GroupBox1Style2");
    gboxMqtt = new TMqttSettingsBox(sections);
    WebSettings = new TWebSettingsBox(sections);
    stack->addWidget(gboxSoftChrono);
    stack->addSpacing(5 + 5);
    stack->addWidget(gboxAffichage);
    stack->addSpacing(10 + 5);
    stack->addWidget(gboxLanguage);
    stack->addSpacing(5 + 5);
    stack->addWidget(GroupBox2);
    stack->addSpacing(5 + 5);
    stack->addWidget(gboxMqtt);
    stack->addSpacing(5 + 5);
    stack->addWidget(WebSettings);
    stack->addSpacing(10);
    // The closing stretch keeps the sections at the top when the page is taller than they are.
    stack->addStretch(1);
    SettingsScroll->setWidget(sections);

    const QFont labelFont = RobotoFont(12);
    const QFont checkFont = RobotoFont(12);

    // Timing software: labels at x 0, inputs from x 96.
    lblAdresseIP = MakeLabel(QStringLiteral("ADRESSE IP"), gboxSoftChrono, labelFont);
    lblAdresseIP->setObjectName(QStringLiteral("lblAdresseIP"));
    lblAdresseIP->setGeometry(0, 32, 90, 22);
    edtKorvanIP = new QLineEdit(gboxSoftChrono);
    edtKorvanIP->setObjectName(QStringLiteral("edtKorvanIP"));
    SetStyleName(edtKorvanIP, QStringLiteral("Edit1Style1"));
    edtKorvanIP->setPlaceholderText(QStringLiteral("Adresse IP"));
    edtKorvanIP->setFont(labelFont);
    edtKorvanIP->setGeometry(96, 32, 137, 22);
    // The window's filter sees each key press first and drops those that KorvanIPKeyAccepted
    // refuses.
    edtKorvanIP->installEventFilter(this);
    // What is pasted must still be able to become an address or a host name (IsValidKorvanHost):
    // host characters only, labels up to 63, at most 253 in all. Typing keeps its own filter.
    edtKorvanIP->setMaxLength(static_cast<int>(KorvanHostMaxLength));
    edtKorvanIP->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("([0-9A-Za-z-]{0,63}\\.)*[0-9A-Za-z-]{0,63}")),
        edtKorvanIP));

    lblPort = MakeLabel(QStringLiteral("PORT"), gboxSoftChrono, labelFont);
    lblPort->setObjectName(QStringLiteral("lblPort"));
    lblPort->setGeometry(0, 62, 90, 22);
    edtKorvanPort = new QSpinBox(gboxSoftChrono);
    edtKorvanPort->setObjectName(QStringLiteral("edtKorvanPort"));
    SetStyleName(edtKorvanPort, QStringLiteral("NumberBox2Style1"));
    // The range also clamps any value set later, SetKorvanPort's included.
    edtKorvanPort->setRange(0, 65535);
    // No arrows: the port is only typed.
    edtKorvanPort->setButtonSymbols(QAbstractSpinBox::NoButtons);
    edtKorvanPort->setFont(labelFont);
    edtKorvanPort->setGeometry(96, 62, 65, 22);

    // The timing protocol, on the port's line: the two go together (each has its usual port).
    lblProtocol = MakeLabel(QStringLiteral("PROTOCOLE"), gboxSoftChrono, labelFont);
    lblProtocol->setObjectName(QStringLiteral("lblProtocol"));
    lblProtocol->setGeometry(176, 62, 80, 22);
    cbProtocol = new QComboBox(gboxSoftChrono);
    cbProtocol->setObjectName(QStringLiteral("cbProtocol"));
    SetStyleName(cbProtocol, QStringLiteral("ComboBox1style1"));
    cbProtocol->setFont(labelFont);
    // Item order is the protocol index that cbProtocolChange reports and SetProtocolIndex takes.
    cbProtocol->addItems({QStringLiteral("Blocs info course"), QStringLiteral("RMonitor")});
    cbProtocol->setGeometry(258, 62, 128, 22);
    // currentIndexChanged also fires on changes made from code, which is why SetProtocolIndex
    // blocks the box.
    connect(cbProtocol, &QComboBox::currentIndexChanged, this,
            [this](int _Index) { Q_EMIT cbProtocolChange(_Index); });

    btcConnexion = new QPushButton(QStringLiteral("CONNEXION"), gboxSoftChrono);
    btcConnexion->setObjectName(QStringLiteral("btcConnexion"));
    SetStyleName(btcConnexion, QStringLiteral("CornerButton4Style1"));
    btcConnexion->setFont(RajdhaniFont(14, QFont::Bold));
    btcConnexion->setCursor(Qt::PointingHandCursor);
    btcConnexion->setGeometry(392, 32, 113, 33);
    connect(btcConnexion, &QPushButton::clicked, this, [this] { Q_EMIT btcConnexionClick(); });

    lblCheckLinkStatus =
        MakeLabel(QStringLiteral("Check the Link Status"), gboxSoftChrono, RobotoFont(11));
    lblCheckLinkStatus->setObjectName(QStringLiteral("lblCheckLinkStatus"));
    lblCheckLinkStatus->setGeometry(392, 70, 160, 17);
    lblCheckLinkStatus->hide();

    ckReconnexionAuto = new TGraphicCheckLabel(gboxSoftChrono);
    ckReconnexionAuto->setObjectName(QStringLiteral("ckReconnexionAuto"));
    ckReconnexionAuto->SetCaption(QStringLiteral("Reconnexion Automatique"));
    ckReconnexionAuto->setFont(checkFont);
    ckReconnexionAuto->setGeometry(96, 86, 175, 50);
    connect(ckReconnexionAuto, &QAbstractButton::clicked, this,
            [this](bool _Checked) { Q_EMIT ckReconnexionAutoClick(_Checked); });

    // Beside it, how soon the feed is read and checked.
    ckImmediateSwitching = new TGraphicCheckLabel(gboxSoftChrono);
    ckImmediateSwitching->setObjectName(QStringLiteral("ckImmediateSwitching"));
    ckImmediateSwitching->SetCaption(QStringLiteral("Commutation imm\u00E9diate"));
    ckImmediateSwitching->setFont(checkFont);
    ckImmediateSwitching->setGeometry(296, 86, 282, 50);
    connect(ckImmediateSwitching, &QAbstractButton::clicked, this,
            [this](bool _Checked) { Q_EMIT ckImmediateSwitchingClick(_Checked); });

    // What the link is doing, under the check box that decides whether it tries again. Its
    // text carries a number: written in FLang by ShowLinkStatus, not by the captions' lists.
    lblLinkStatus = MakeLabel(QString(), gboxSoftChrono, labelFont);
    lblLinkStatus->setObjectName(QStringLiteral("lblLinkStatus"));
    lblLinkStatus->setProperty(TWidgetCaption::TextByCodeProperty, true);
    lblLinkStatus->setGeometry(96, 136, 482, 18);

    FailsafeRow = new TFailsafeRow(gboxSoftChrono);
    // Only moved here; its size is left to TFailsafeRow.
    FailsafeRow->move(96, 162);

    // Display: LITE [switch] DARK.
    lblLite = MakeLabel(QStringLiteral("LITE"), gboxAffichage, labelFont,
                        Qt::AlignRight | Qt::AlignVCenter);
    lblLite->setObjectName(QStringLiteral("lblLite"));
    lblLite->setGeometry(0, 38, 88, 20);
    SwitchStyle = new TToggleSwitch(gboxAffichage);
    SwitchStyle->setObjectName(QStringLiteral("SwitchStyle"));
    SwitchStyle->setGeometry(96, 38, 41, 20);
    // clicked, not toggled: only a user's click signals, so SetSwitchStyle changes the state
    // quietly.
    connect(SwitchStyle, &QAbstractButton::clicked, this,
            [this](bool _On) { Q_EMIT SwitchStyleSwitch(_On); });
    lblDark = MakeLabel(QStringLiteral("DARK"), gboxAffichage, labelFont);
    lblDark->setObjectName(QStringLiteral("lblDark"));
    lblDark->setGeometry(145, 38, 90, 20);

    // Language.
    cbLanguage = new QComboBox(gboxLanguage);
    cbLanguage->setObjectName(QStringLiteral("cbLanguage"));
    SetStyleName(cbLanguage, QStringLiteral("ComboBox1style1"));
    cbLanguage->setFont(labelFont);
    // Index 0 is French and 1 English; SetLanguageIndex and LanguageIndex use these indices.
    cbLanguage->addItems({QStringLiteral("Fran\u00E7ais"), QStringLiteral("Anglais")});
    cbLanguage->setGeometry(96, 38, 145, 22);
    // Fires for changes from code as well, so SetLanguageIndex blocks the box while it sets the
    // index.
    connect(cbLanguage, &QComboBox::currentIndexChanged, this,
            [this](int _Index) { Q_EMIT cbLanguageChange(_Index); });

    // Start with the session.
    ckLancerAuDemarrage = new TGraphicCheckLabel(GroupBox2);
    ckLancerAuDemarrage->setObjectName(QStringLiteral("ckLancerAuDemarrage"));
    ckLancerAuDemarrage->SetCaption(StartAtLoginCaption());
    ckLancerAuDemarrage->setFont(checkFont);
    ckLancerAuDemarrage->setGeometry(96, 28, 409, 40);
    connect(ckLancerAuDemarrage, &QAbstractButton::clicked, this,
            [this](bool _Checked) { Q_EMIT ckLancerAuDemarrageClick(_Checked); });
}

void TfrmMainFMX::BuildBoardsPage() {
    TabItem3 = new QWidget(TabControl1);
    TabItem3->setObjectName(QStringLiteral("TabItem3"));
    TabControl1->addWidget(TabItem3);
    auto* pageLayout = new QVBoxLayout(TabItem3);
    pageLayout->setContentsMargins(20, 20, 20, 20);

    GroupBox4 = new TGroupBox(QStringLiteral("CARTES"), TabItem3);
    GroupBox4->setObjectName(QStringLiteral("GroupBox4"));
    SetStyleName(GroupBox4, QStringLiteral("GroupBox1Style1"));
    GroupBox4->SetFramed(true);
    GroupBox4->setFont(RajdhaniFont(20, QFont::Bold));
    pageLayout->addWidget(GroupBox4);
    auto* boxLayout = new QVBoxLayout(GroupBox4);
    boxLayout->setContentsMargins(20, 50, 20, 20);

    VertScrollBox2 = new QScrollArea(GroupBox4);
    VertScrollBox2->setObjectName(QStringLiteral("VertScrollBox2"));
    VertScrollBox2->setFrameShape(QFrame::NoFrame);
    VertScrollBox2->setWidgetResizable(true);
    VertScrollBox2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    boxLayout->addWidget(VertScrollBox2);

    FBoardHost = new QWidget;
    FBoardHost->setObjectName(QStringLiteral("VertScrollBox2Content"));
    FBoardLayout = new QVBoxLayout(FBoardHost);
    FBoardLayout->setContentsMargins(0, 0, 0, 0);
    FBoardLayout->setSpacing(6);
    QFont noBoardFont = RajdhaniFont(14, QFont::Light);
    noBoardFont.setStyle(QFont::StyleOblique);
    lblNoBoard =
        MakeLabel(QStringLiteral("No Relay Detected"), FBoardHost, noBoardFont, Qt::AlignCenter);
    lblNoBoard->setObjectName(QStringLiteral("lblNoBoard"));
    SetStyleName(lblNoBoard, QStringLiteral("lblNoRelayDetectedStyle1"));
    SetTextColour(lblNoBoard, QColor(0x8A, 0x8A, 0x8A));
    // The same [label, stretch] layout as the channel page; InsertBoardRow puts rows between the
    // two.
    FBoardLayout->addWidget(lblNoBoard, 1);
    FBoardLayout->addStretch(0);
    VertScrollBox2->setWidget(FBoardHost);

    // Both are public members that other code can replace; the defaults open modal dialogs on this
    // window.
    AskNewBoardId = [this](const QString& _Id) { return AskNewBoardIdModal(_Id); };
    AskYesNo = [this](const QString& _Text) {
        // No is the default button, so Enter alone answers no.
        return QMessageBox::question(this, windowTitle(), _Text, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
}

std::optional<QString> TfrmMainFMX::AskNewBoardIdModal(const QString& _Id) {
    QInputDialog dialog(this);
    dialog.setInputMode(QInputDialog::TextInput);
    // BoardText gives the text in FLang; %1 is filled in after, with "?" for an empty id.
    dialog.setWindowTitle(BoardText(QStringLiteral("Nouvel identifiant"), FLang));
    dialog.setLabelText(
        BoardText(QStringLiteral("Nouvel identifiant de la carte %1 (1 \u00E0 5 caract\u00E8res, "
                                 "A \u00E0 Z et 0 \u00E0 9) :"),
                  FLang)
            .arg(_Id.isEmpty() ? QStringLiteral("?") : _Id));
    dialog.setTextValue(_Id);
    // The dialog's own line edit. If none is found, the dialog still runs without these limits.
    if (auto* edit = dialog.findChild<QLineEdit*>()) {
        // What the boards take: upper case as typed, five characters at most.
        edit->setMaxLength(5);
        edit->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[A-Za-z0-9]{0,5}")), edit));
        // textEdited fires only on typing, not on setText, so this handler does not call itself.
        // The cursor is put back because setText moves it to the end. Example: typing "a" after
        // "B1" gives "B1A" with the cursor at 3.
        connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& _Text) {
            const int cursor = edit->cursorPosition();
            edit->setText(_Text.toUpper());
            edit->setCursorPosition(cursor);
        });
    }
    // Cancel gives nullopt; an accepted empty text comes back as an empty string.
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.textValue();
}

void TfrmMainFMX::BuildActions() {
    // A plain QObject that owns the actions; addAction below attaches them to the window.
    ActionList1 = new QObject(this);
    ActionList1->setObjectName(QStringLiteral("ActionList1"));
    const auto action = [this](const char* _Name, QKeyCombination _Keys) {
        auto* act = new QAction(ActionList1);
        act->setObjectName(QLatin1String(_Name));
        act->setProperty("Category", QStringLiteral("Style"));
        act->setShortcut(QKeySequence(_Keys));
        // The keys work while any widget of this window has the focus.
        act->setShortcutContext(Qt::WindowShortcut);
        addAction(act);
        return act;
    };
    actStyle1 = action("actStyle1", Qt::CTRL | Qt::ALT | Qt::Key_C);
    actStyle2 = action("actStyle2", Qt::CTRL | Qt::ALT | Qt::Key_F);
    connect(actStyle1, &QAction::triggered, this, [this] { Q_EMIT actStyle1Execute(); });
    connect(actStyle2, &QAction::triggered, this, [this] { Q_EMIT actStyle2Execute(); });
}

void TfrmMainFMX::SetFlagSource(TFlagSource _Source) {
    FFlagSource = _Source;
    lblFlagSource->setText(FlagSourceCaption(_Source, FLang));
    // One style name per source, indexed by Ord(_Source).
    static constexpr std::array<const char*, FlagSourceCount> styles{
        "lblFlagSourceTiming", "lblFlagSourceManual", "lblFlagSourceFailsafe",
        "lblFlagSourceNetwork"};
    const QString style = QLatin1String(styles[static_cast<std::size_t>(Ord(_Source))]);
    // Only a changed name is polished again, since this runs anew on every language change through
    // ApplyRaceControlLanguage.
    if (StyleName(lblFlagSource) != NormaliseStyleName(style)) {
        // The sheet selects on the style name: polished again for its new rules.
        SetStyleName(lblFlagSource, style);
        lblFlagSource->style()->unpolish(lblFlagSource);
        lblFlagSource->style()->polish(lblFlagSource);
    }
}

void TfrmMainFMX::ApplyRaceControlLanguage() {
    // Rewrites the texts that the captions' lists do not reach: the flag source caption and the
    // boxes that write their own texts. All of them read FLang, so this runs after FLang changes.
    SetFlagSource(FFlagSource);
    RaceControlStrip->SetLang(FLang);
    FailsafeRow->SetLang(FLang);
    gboxMqtt->SetLang(FLang);
    WebSettings->SetLang(FLang);
}

// ---- Geometry ---------------------------------------------------------------------------

void TfrmMainFMX::Realign() {
    const int w = width();
    const int h = height();
    rtStatusBar->setGeometry(0, 0, w, StatusBarHeight);
    // Example: at ClientWidth + 100 the outline sits 100 px further right, keeping its distance to
    // the right edge.
    RectContourEtat->move(w - OutlineRightOffset, 4);
    // Aligned right, in the order minimise, maximise, close.
    CornerButton7->setGeometry(w - WindowButtonSize, 0, WindowButtonSize, WindowButtonSize);
    CornerButton6->setGeometry(w - 2 * WindowButtonSize, 0, WindowButtonSize, WindowButtonSize);
    CornerButton5->setGeometry(w - 3 * WindowButtonSize, 0, WindowButtonSize, WindowButtonSize);
    // The left strip fills the height under the status bar, and the pages take the rest to its
    // right.
    Rectangle3->setGeometry(0, StatusBarHeight, LeftStripWidth, h - StatusBarHeight);
    TabControl1->setGeometry(LeftStripWidth, StatusBarHeight, w - LeftStripWidth,
                             h - StatusBarHeight);
    // Applied again so the menu's height follows the window's.
    SetMenuWidth(FMenuWidth);
}

qreal TfrmMainFMX::MenuWidth() const {
    return FMenuWidth;
}

void TfrmMainFMX::SetMenuWidth(qreal _Width) {
    FMenuWidth = _Width;
    // Anchored left, top and bottom.
    rtMenu->setGeometry(0, 0, qRound(_Width), height());
    rectMenu->setGeometry(rtMenu->rect());
    AlignMenuContents();
    // rectMenuResize decides the logos from FMenuWidth, so the width must be stored first.
    rectMenuResize();
}

void TfrmMainFMX::AlignMenuContents() {
    const int w = rectMenu->width();
    int y = MenuPaddingTop;
    // Order 1, 2, 4, 3, and a hidden button takes no room. Example: with 3 hidden, buttons 1, 2
    // and 4 sit at y 80, 130 and 180, and 3 is placed at 230 but stays hidden.
    for (TMenuButton* button : {CornerButton1, CornerButton2, CornerButton4, CornerButton3}) {
        button->setGeometry(MenuButtonLeft, y, w - MenuButtonLeft, MenuButtonHeight);
        if (!button->isHidden()) {
            y += MenuButtonHeight;
        }
    }
    // The block ends 20 px above the bottom: with a menu 600 high its top is at 513.
    rectLogo->setGeometry(0, rectMenu->height() - MenuPaddingBottom - LogoBlockHeight, w,
                          LogoBlockHeight);
}

void TfrmMainFMX::rectMenuResize() {
    // An exact match: any width short of MenuExpandedWidth shows only the small logo.
    const bool full = FMenuWidth == MenuExpandedWidth;
    rectLogo->setVisible(full);
    imgLogoFull->setVisible(full);
    // Read after setVisible, so the small logo shows exactly when the logo block is hidden.
    imgLogoMin->setVisible(rectLogo->isHidden());
}

void TfrmMainFMX::CentreOnWorkArea() {
    const QScreen* s = screen();
    if (s == nullptr) {
        return;
    }
    const QRect area = s->availableGeometry();
    // Example: a 1000×600 window on a 1920×1040 work area at (0,0) goes to (460, 220).
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
}

// ---- Side menu --------------------------------------------------------------------------

void TfrmMainFMX::CornerButton1MouseEnter(const QPointF& _GlobalPos) {
    const QPointF p = mapFromGlobal(_GlobalPos);
    const QRectF bounds(rtMenu->geometry());
    // Only a point inside the menu's current rectangle may open it: left and top edges count as
    // inside, right and bottom edges as outside.
    if (!(p.x() >= bounds.left() && p.x() < bounds.left() + bounds.width() &&
          p.y() >= bounds.top() && p.y() < bounds.top() + bounds.height())) {
        return;
    }
    // Already wider than collapsed, or opening: nothing restarts, so repeated enters over the
    // buttons do not throw the animation back.
    if (FMenuWidth > MenuCollapsedWidth || FMenuAnimated) {
        return;
    }
    FMenuAnimated = true;
    qCDebug(lcMenu).noquote() << "MouseEnter";
    // The closing is stopped so it no longer writes MenuWidth; the opening always runs from the
    // collapsed width to the expanded one.
    FMenuClose->stop();
    FMenuOpen->stop();
    FMenuOpen->setStartValue(qreal(MenuCollapsedWidth));
    FMenuOpen->setEndValue(qreal(MenuExpandedWidth));
    FMenuOpen->start();
}

void TfrmMainFMX::CornerButton1MouseLeave(const QPointF& _GlobalPos) {
    const QPointF p = mapFromGlobal(_GlobalPos);
    qCDebug(lcMenu).noquote() << "";
    qCDebug(lcMenu).noquote() << QStringLiteral("MouseLeave FMenuAnimated = ") +
                                     (FMenuAnimated ? QStringLiteral("-1") : QStringLiteral("0"));
    qCDebug(lcMenu).noquote() << QStringLiteral("MouseLeave rtMenu.Width = ") +
                                     QString::number(FMenuWidth);
    // Closes only when fully open, not opening, and with the pointer right of the expanded width.
    // Leaving over the top, the bottom or into a child keeps the menu open.
    if (FMenuWidth >= MenuExpandedWidth && !FMenuAnimated && p.x() >= MenuExpandedWidth) {
        qCDebug(lcMenu).noquote() << "MOUSELEAVE ANIMATE";
        FMenuClose->stop();
        // Starts from the current width, the expanded one at this point.
        FMenuClose->setStartValue(FMenuWidth);
        FMenuClose->setEndValue(qreal(MenuCollapsedWidth));
        FMenuClose->start();
    }
}

void TfrmMainFMX::MenuOpenFinish() {
    // Writes the exact end width again, which rectMenuResize's exact test needs to show the full
    // logos.
    SetMenuWidth(MenuExpandedWidth);
    rtMenu->update();
    FMenuAnimated = false;
    qCDebug(lcMenu).noquote() << "TERMINE";
    qCDebug(lcMenu).noquote() << QStringLiteral("MENU WIDTH = ") + QString::number(FMenuWidth);
    qCDebug(lcMenu).noquote() << QStringLiteral("BTN  WIDTH = ") +
                                     QString::number(CornerButton1->width());
}

// ---- Pages and window commands ----------------------------------------------------------

void TfrmMainFMX::SetPressedMenuButton(TMenuButton* _Button) {
    _Button->setChecked(true);
    for (TMenuButton* button : {CornerButton1, CornerButton2, CornerButton3, CornerButton4}) {
        if (button != _Button) {
            button->setChecked(false);
        }
    }
}

void TfrmMainFMX::CornerButton1Click() {
    SetPressedMenuButton(CornerButton1);
    TabControl1->setCurrentWidget(TabItem1);
}

void TfrmMainFMX::CornerButton2Click() {
    SetPressedMenuButton(CornerButton2);
    TabControl1->setCurrentWidget(TabItem2);
}

void TfrmMainFMX::CornerButton4Click() {
    SetPressedMenuButton(CornerButton4);
    TabControl1->setCurrentWidget(TabItem3);
}

void TfrmMainFMX::FormShowMenu() {
    SetPressedMenuButton(CornerButton1);
    FGlyphAnimation->stop();
    // Animates CornerButton2's glyph to ShownGlyphColor. It is stopped first, so a second show
    // restarts from wherever the first run left the colour.
    FGlyphAnimation->setEndValue(QColor::fromRgba(ShownGlyphColor));
    FGlyphAnimation->start();
}

void TfrmMainFMX::CornerButton5Click() {
    showMinimized();
}

void TfrmMainFMX::CornerButton6Click() {
    if (isMaximized()) {
        showNormal();
    } else {
        showMaximized();
    }
}

void TfrmMainFMX::CornerButton7Click() {
    close();
}

// ---- Window move by the status bar ------------------------------------------------------

bool TfrmMainFMX::StartSystemMove() {
    QWindow* window = windowHandle();
    return window != nullptr && window->startSystemMove();
}

bool TfrmMainFMX::StatusBarMouse(QEvent* _Event) {
    // Presses and moves over the bar's labels and glyphs arrive here too (they take no mouse
    // input); the window buttons and the link outline keep theirs.
    auto* mouse = static_cast<QMouseEvent*>(_Event);
    switch (_Event->type()) {
    case QEvent::MouseButtonPress:
        if (mouse->button() == Qt::LeftButton) {
            FDragPressed = true;
            // A new press resets the move state, so each drag tries the system move once.
            FSystemMoveTried = false;
            FManualMove = false;
            // Both start points are kept for the manual move: the window goes to where it was,
            // plus the pointer's travel.
            FDragStartGlobal = mouse->globalPosition();
            FDragStartWindowPos = pos();
        }
        break;
    case QEvent::MouseMove:
        if (!FDragPressed || !(mouse->buttons() & Qt::LeftButton)) {
            break;
        }
        if (!FSystemMoveTried) {
            FSystemMoveTried = true;
            if (StartSystemMove()) {
                // The window system moves the window until the button is released.
                FDragPressed = false;
                break;
            }
            // Where the platform refuses, follow the pointer ourselves; a maximised window
            // stays where it is.
            FManualMove = !isMaximized() && !isFullScreen();
        }
        if (FManualMove) {
            // Example: pressed at (500, 10) with the window at (200, 100), the pointer at (530,
            // 25) puts the window at (230, 115).
            move(FDragStartWindowPos + (mouse->globalPosition() - FDragStartGlobal).toPoint());
        }
        break;
    case QEvent::MouseButtonRelease:
        if (mouse->button() == Qt::LeftButton) {
            FDragPressed = false;
            FManualMove = false;
        }
        break;
    default:
        break;
    }
    // Always false, so the bar still gets each event after the filter has seen it.
    return false;
}

bool TfrmMainFMX::eventFilter(QObject* _Watched, QEvent* _Event) {
    // The bar's mouse events go to the drag logic; its other events pass through untouched.
    if (_Watched == rtStatusBar) {
        switch (_Event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
            return StatusBarMouse(_Event);
        default:
            return false;
        }
    }
    if (_Watched == edtKorvanIP && _Event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(_Event);
        // A refused key is swallowed by returning true; an accepted one goes on to the edit.
        return !KorvanIPKeyAccepted(key->text(), key->modifiers());
    }
    if (_Event->type() == QEvent::Enter && FMenuEnterSources.contains(_Watched)) {
        // Enter events carry their position. Leave events are plain QEvents without one, hence the
        // cursor's global position below.
        CornerButton1MouseEnter(static_cast<QEnterEvent*>(_Event)->globalPosition());
    } else if (_Event->type() == QEvent::Leave && FMenuLeaveSources.contains(_Watched)) {
        CornerButton1MouseLeave(QCursor::pos());
    }
    return false;
}

// ---- Window events ----------------------------------------------------------------------

void TfrmMainFMX::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The background is FWindowFill, which the theme's colours change through SetWindowFill.
    painter.fillRect(rect(), FWindowFill);
}

void TfrmMainFMX::resizeEvent(QResizeEvent* _Event) {
    QWidget::resizeEvent(_Event);
    Realign();
}

void TfrmMainFMX::showEvent(QShowEvent* _Event) {
    QWidget::showEvent(_Event);
    // Spontaneous shows come from the window system; only shows from code centre the window and
    // emit FormShow.
    if (_Event->spontaneous()) {
        return;
    }
    // Centred on the first show only, so later shows keep the position the window has.
    if (!FCentred) {
        FCentred = true;
        CentreOnWorkArea();
    }
    Q_EMIT FormShow();
}

void TfrmMainFMX::closeEvent(QCloseEvent* _Event) {
    // FormClose goes out before the close is accepted, while every control still exists.
    Q_EMIT FormClose();
    _Event->accept();
}

// ---- Setters ----------------------------------------------------------------------------

void TfrmMainFMX::SetFolderText(const QString& _Text) {
    // Up to the session's label, which overlaps the folder's end.
    SetDataText(lblDossier, _Text,
                std::min(lblDossier->width(), lblSession->x() - lblDossier->x()));
}

void TfrmMainFMX::SetSessionText(const QString& _Text) {
    // The whole label's width is the room, so a longer session name ends with "…" and shows whole
    // as the tooltip.
    SetDataText(lblSession, _Text, lblSession->width());
}

void TfrmMainFMX::SetFlagImageIndex(int _Index) {
    imgDrapeau->SetImageIndex(_Index);
}

int TfrmMainFMX::FlagImageIndex() const {
    return imgDrapeau->ImageIndex();
}

void TfrmMainFMX::SetRelayLink(int _ImageIndex, const QString& _Text) {
    imgLink->SetImageIndex(_ImageIndex);
    lblEtatLink->setText(_Text);
}

void TfrmMainFMX::SetTimingIndicator(quint32 _Fill, quint32 _Font) {
    rtKorvanCouleur->SetFill(QColor::fromRgba(_Fill));
    FKorvanFont = _Font;
    // The pill's text follows the link state whatever the theme.
    SetOwnTextColour(lblKorvanLink, QColor::fromRgba(_Font));
}

quint32 TfrmMainFMX::TimingIndicatorFill() const {
    return rtKorvanCouleur->Fill().rgba();
}

void TfrmMainFMX::SetConnectionCaption(const QString& _Caption) {
    btcConnexion->setText(_Caption);
}

void TfrmMainFMX::SetTimingLinkAvailable(bool _Available) {
    btcConnexion->setEnabled(_Available);
    // The tooltip's language is FLang as it is at the time of the call.
    btcConnexion->setToolTip(
        _Available ? QString()
                   : (FLang == QLatin1String("fr")
                          ? QStringLiteral("Ce poste suit le drapeau d'un autre n\u0153ud MQTT : "
                                           "pas de liaison chrono.")
                          : QStringLiteral("This post follows another MQTT node's flag: no "
                                           "timing link.")));
}

void TfrmMainFMX::SetLinkStatus(TLinkActivity _Activity, int _RetryInSeconds) {
    // Stored so ShowLinkStatus can write the text again in another language. Until the first call
    // the label stays empty.
    FHasLinkStatus = true;
    FLinkActivity = _Activity;
    FRetryInSeconds = _RetryInSeconds;
    ShowLinkStatus();
}

void TfrmMainFMX::ShowLinkStatus() {
    if (!FHasLinkStatus) {
        return;
    }
    QString source;
    switch (FLinkActivity) {
    case TLinkActivity::laConnected:
        source = QStringLiteral("Connected");
        break;
    case TLinkActivity::laConnecting:
        source = QStringLiteral("Connecting\u2026");
        break;
    case TLinkActivity::laRetrying:
        source = QStringLiteral("Not connected, trying again in %1 s");
        break;
    case TLinkActivity::laIdle:
        source = QStringLiteral("Not connected, not trying");
        break;
    }
    const TLangList* list = MainWindowLang().List(FLang);
    // The English text is the key into the active list; a missing list or entry shows the English
    // itself.
    QString text = list != nullptr ? list->Lookup(source).value_or(source) : source;
    if (FLinkActivity == TLinkActivity::laRetrying) {
        // %1 is filled in after translation, so a translated text places the number where it
        // wants. Example: laRetrying with 5 gives "Not connected, trying again in 5 s" in English.
        text = text.arg(FRetryInSeconds);
    }
    lblLinkStatus->setText(text);
}

void TfrmMainFMX::SetVersionText(const QString& _Text) {
    lblVersion->setText(_Text);
}

void TfrmMainFMX::SetKorvanIP(const QString& _Text) {
    edtKorvanIP->setText(_Text);
}

QString TfrmMainFMX::KorvanIP() const {
    return edtKorvanIP->text();
}

void TfrmMainFMX::SetKorvanPort(double _Port) {
    // The box holds whole numbers from 0 to 65535.
    edtKorvanPort->setValue(static_cast<int>(std::clamp(_Port, 0.0, 65535.0)));
}

double TfrmMainFMX::KorvanPort() const {
    return edtKorvanPort->value();
}

void TfrmMainFMX::SetReconnexionAuto(bool _Checked) {
    ckReconnexionAuto->setChecked(_Checked);
}

bool TfrmMainFMX::ReconnexionAuto() const {
    return ckReconnexionAuto->isChecked();
}

void TfrmMainFMX::SetImmediateSwitching(bool _Checked) {
    ckImmediateSwitching->setChecked(_Checked);
}

bool TfrmMainFMX::ImmediateSwitching() const {
    return ckImmediateSwitching->isChecked();
}

void TfrmMainFMX::SetLancerAuDemarrage(bool _Checked) {
    ckLancerAuDemarrage->setChecked(_Checked);
}

bool TfrmMainFMX::LancerAuDemarrage() const {
    return ckLancerAuDemarrage->isChecked();
}

void TfrmMainFMX::SetSwitchStyle(bool _On) {
    SwitchStyle->setChecked(_On);
}

bool TfrmMainFMX::SwitchStyleOn() const {
    return SwitchStyle->isChecked();
}

void TfrmMainFMX::SetLanguageIndex(int _Index) {
    // Blocked, so setting the index from code emits no cbLanguageChange. Any index outside 0 to
    // count − 1 clears the choice to -1.
    const QSignalBlocker blocker(cbLanguage);
    cbLanguage->setCurrentIndex(_Index >= 0 && _Index < cbLanguage->count() ? _Index : -1);
}

int TfrmMainFMX::LanguageIndex() const {
    return cbLanguage->currentIndex();
}

void TfrmMainFMX::SetProtocolIndex(int _Index) {
    const QSignalBlocker blocker(cbProtocol);
    // Blocked like the language box: no cbProtocolChange from code, and an index out of range
    // clears the choice.
    cbProtocol->setCurrentIndex(_Index >= 0 && _Index < cbProtocol->count() ? _Index : -1);
}

int TfrmMainFMX::ProtocolIndex() const {
    return cbProtocol->currentIndex();
}

void TfrmMainFMX::AddChannelPanel(QWidget* _Panel) {
    // Inserted just before the closing stretch; the layout makes the host the panel's parent.
    FChannelLayout->insertWidget(FChannelLayout->count() - 1, _Panel);
}

void TfrmMainFMX::ClearChannelPanels() {
    // ChannelPanels builds a separate list, so the loop does not walk the layout it changes.
    // Panels are deleted at once, unlike board rows.
    for (QWidget* panel : ChannelPanels()) {
        FChannelLayout->removeWidget(panel);
        delete panel;
    }
}

QList<QWidget*> TfrmMainFMX::ChannelPanels() const {
    QList<QWidget*> panels;
    for (int i = 0; i < FChannelLayout->count(); ++i) {
        // Spacer and stretch items have no widget and are skipped, as is the no-relay label.
        QWidget* widget = FChannelLayout->itemAt(i)->widget();
        if (widget != nullptr && widget != lblNoRelayDetected) {
            panels.append(widget);
        }
    }
    return panels;
}

void TfrmMainFMX::SetNoRelayDetectedVisible(bool _Visible) {
    lblNoRelayDetected->setVisible(_Visible);
}

QList<QWidget*> TfrmMainFMX::BoardRowWidgets() const {
    QList<QWidget*> rows;
    for (int i = 0; i < FBoardLayout->count(); ++i) {
        QWidget* widget = FBoardLayout->itemAt(i)->widget();
        if (widget != nullptr && widget != lblNoBoard) {
            rows.append(widget);
        }
    }
    return rows;
}

void TfrmMainFMX::InsertBoardRow(int _Index, QWidget* _Row) {
    // After the "no board" text, before the closing stretch.
    const int at = std::clamp(_Index, 0, static_cast<int>(BoardRowWidgets().size()));
    if (FBoardLayout->indexOf(_Row) == at + 1) {
        return;
    }
    FBoardLayout->removeWidget(_Row);
    // With the row taken out, count − 1 is the stretch's place, so min keeps the row before the
    // stretch when _Index counted the row itself.
    FBoardLayout->insertWidget(std::min(at + 1, FBoardLayout->count() - 1), _Row);
}

void TfrmMainFMX::RemoveBoardRow(QWidget* _Row) {
    FBoardLayout->removeWidget(_Row);
    // A handler of the row itself may be on the stack: it goes once the loop is back.
    _Row->hide();
    // Hidden and moved to the window now, so the row is off the board page before its deletion
    // runs.
    _Row->setParent(this);
    _Row->deleteLater();
}

void TfrmMainFMX::ShowWarning(const QString& _Text) {
    QMessageBox box(QMessageBox::Warning, windowTitle(), _Text, QMessageBox::Ok, this);
    // exec blocks until OK, with the window as the box's parent.
    box.exec();
}

void TfrmMainFMX::ShowError(const QString& _Text) {
    QMessageBox box(QMessageBox::Critical, windowTitle(), _Text, QMessageBox::Ok, this);
    box.exec();
}

void TfrmMainFMX::SetWindowFill(const QColor& _Color) {
    FWindowFill = _Color;
    // update repaints the background through paintEvent.
    update();
}

void TfrmMainFMX::SetLinkTint(const QColor& _Color) {
    imgLink->SetTint(_Color);
}
