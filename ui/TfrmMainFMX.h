#pragma once
// The program's only window: frameless, with its own status bar (race folder and session, the
// flag, the relay and timing links, the window buttons), a side menu that widens under the
// pointer, and three pages (channels, settings, boards).
//
// The window holds no program logic. What the rest of the program shows goes in through the
// setters; what the operator does comes out as signals named after the handlers they stand
// for. The controller talks to the window only through these, so a headless front can stand in
// its place.

#include <functional>
#include <optional>

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>
#include <QWidget>

#include "common/RaceTypes.h"
#include "feed/TTimingLinkSettings.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPropertyAnimation;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QStackedWidget;
class QVBoxLayout;
class TGlyphImage;
class TGraphicCheckLabel;
class TFailsafeRow;
class TWebSettingsBox;
class TGroupBox;
class TMenuButton;
class TMqttSettingsBox;
class TRaceControlStrip;
class TShapeRect;
class TToggleSwitch;
class TWindowButton;
enum class TLinkActivity;

class TfrmMainFMX : public QWidget, public TTimingLinkSettings {
    Q_OBJECT
    // The side menu's width (rtMenu), animated between the collapsed and expanded widths.
    Q_PROPERTY(qreal MenuWidth READ MenuWidth WRITE SetMenuWidth)

public:
    static constexpr int ClientWidth = 730;
    static constexpr int ClientHeight = 562;
    static constexpr int SettingsScrollBarWidth = 8;
    static constexpr int StatusBarHeight = 25;
    static constexpr int MenuCollapsedWidth = 74;
    static constexpr int MenuExpandedWidth = 213;
    static constexpr int MenuAnimationMs = 200;
    static constexpr int LeftStripWidth = 72;
    static constexpr quint32 DefaultWindowFill = 0xFFF5F5F5;
    static constexpr quint32 DefaultStatusBarFill = 0xFFF5F5F5;
    static constexpr quint32 DefaultMenuFill = 0xFF3B3B3B;
    static constexpr quint32 DefaultLinkTint = 0xFFF24E42;
    static constexpr quint32 DefaultKorvanFill = 0xFF49E55E;
    static constexpr quint32 ShownGlyphColor = 0xFFF5F5F5;

    // The artwork, by image-list index.
    static const QStringList& MenuIcons();  // imlMenuIcons: 8 icons
    static const QStringList& FlagImages(); // imlDrapeau: TEtatCourse order
    static const QStringList& LinkImages(); // imlLink: 0 link_off, 1 link
    static const QStringList& LogoImages(); // pictogram, full logo, brand logo, app icon
    // ckLancerAuDemarrage's caption as designed: it names Windows only where the program runs
    // on Windows, and says "at login" elsewhere.
    static QString StartAtLoginCaption();
    static QString BoardsIcon(); // the boards page's menu glyph

    explicit TfrmMainFMX(QWidget* _Parent = nullptr);
    ~TfrmMainFMX() override;

    // ---- Status display -------------------------------------------------------------------
    // lblDossier and lblSession: a name too long for its label ends with "…" and shows whole as
    // the label's tooltip.
    void SetFolderText(const QString& _Text);
    void SetSessionText(const QString& _Text);
    // imgDrapeau: the race state's ordinal 0..5; -1 (or anything else) shows no flag.
    void SetFlagImageIndex(int _Index);
    int FlagImageIndex() const;
    // imgLink's image (0 link_off, 1 link) and lblEtatLink's text.
    void SetRelayLink(int _ImageIndex, const QString& _Text);
    // Fill of rtKorvanCouleur and font colour of lblKorvanLink, 32-bit ARGB.
    void SetTimingIndicator(quint32 _Fill, quint32 _Font);
    quint32 TimingIndicatorFill() const;
    quint32 TimingIndicatorFont() const { return FKorvanFont; }
    void SetConnectionCaption(const QString& _Caption); // btcConnexion
    // A follower takes its flag from the broker: btcConnexion is disabled, and says why.
    void SetTimingLinkAvailable(bool _Available);
    // lblLinkStatus: what the timing link is doing, in words, in FLang (kept, so that a change
    // of language writes it again through ShowLinkStatus).
    void SetLinkStatus(TLinkActivity _Activity, int _RetryInSeconds);
    void ShowLinkStatus();
    void SetVersionText(const QString& _Text); // lblVersion
    // lblFlagSource, beside the flag: where the flag in force comes from (timing, manual,
    // failsafe), in FLang.
    void SetFlagSource(TFlagSource _Source);
    TFlagSource FlagSource() const { return FFlagSource; }
    // The race-control texts (the strip, the failsafe row, lblFlagSource) again in FLang.
    void ApplyRaceControlLanguage();

    // ---- Settings page (setting a value from code emits nothing) --------------------------
    void SetKorvanIP(const QString& _Text);
    QString KorvanIP() const override;
    void SetKorvanPort(double _Port);
    double KorvanPort() const override;
    void SetReconnexionAuto(bool _Checked);
    bool ReconnexionAuto() const override;
    void SetImmediateSwitching(bool _Checked);
    bool ImmediateSwitching() const;
    void SetLancerAuDemarrage(bool _Checked);
    bool LancerAuDemarrage() const;
    void SetSwitchStyle(bool _On);
    bool SwitchStyleOn() const;
    // Item of cbLanguage: 0 "Français", 1 "Anglais", -1 none.
    void SetLanguageIndex(int _Index);
    int LanguageIndex() const;
    // Item of cbProtocol: the timing protocol's ordinal (0 blocks, 1 RMonitor), -1 none.
    void SetProtocolIndex(int _Index);
    int ProtocolIndex() const;
    // FLang, read by the timing link for its texts.
    void SetLang(const QString& _Lang) { FLang = _Lang; }
    QString Lang() const override { return FLang; }

    // ---- Channel panels -------------------------------------------------------------------
    // The panels stack from the top of VertScrollBox1, in the order added; the scroll box's
    // content owns them.
    void AddChannelPanel(QWidget* _Panel);
    // Deletes every panel.
    void ClearChannelPanels();
    QList<QWidget*> ChannelPanels() const;
    QWidget* ChannelPanelHost() const { return FChannelHost; }
    void SetNoRelayDetectedVisible(bool _Visible);

    // ---- Boards page (rows filled by ui/BoardsPage.h) -------------------------------------
    // The rows in VertScrollBox2, top to bottom; a row goes in at a position (moved there when
    // it is in already) and is deleted once the event loop is back.
    QList<QWidget*> BoardRowWidgets() const;
    void InsertBoardRow(int _Index, QWidget* _Row);
    void RemoveBoardRow(QWidget* _Row);
    // The questions the boards page asks, modal by default; tests put answers in their place.
    // A new identifier for board _Id (none: cancelled).
    std::function<std::optional<QString>(const QString& _Id)> AskNewBoardId;
    std::function<bool(const QString& _Text)> AskYesNo;

    // ---- Messages (modal, a single OK button) ---------------------------------------------
    void ShowWarning(const QString& _Text);
    void ShowError(const QString& _Text);
    // An error that a handler of the window's parts caught (a save that failed, a style file
    // that cannot be read): goes out as ErrorRaised, for the front to show.
    void RaiseError(const QString& _Text) { Q_EMIT ErrorRaised(_Text); }

    // ---- Theme targets --------------------------------------------------------------------
    QColor WindowFill() const { return FWindowFill; }
    void SetWindowFill(const QColor& _Color);
    // imgLinkFillRGBEffect: the flat colour of the link icon.
    void SetLinkTint(const QColor& _Color);

    // ---- Side menu and pages --------------------------------------------------------------
    // Positions are the pointer's, in screen coordinates.
    void CornerButton1MouseEnter(const QPointF& _GlobalPos);
    void CornerButton1MouseLeave(const QPointF& _GlobalPos);
    void rectMenuResize();
    bool MenuAnimated() const { return FMenuAnimated; }
    qreal MenuWidth() const;
    void SetMenuWidth(qreal _Width);
    QPropertyAnimation* MenuOpenAnimation() const { return FMenuOpen; }
    QPropertyAnimation* MenuCloseAnimation() const { return FMenuClose; }
    QPropertyAnimation* GlyphAnimation() const { return FGlyphAnimation; }

    void CornerButton1Click(); // channels page
    void CornerButton2Click(); // settings page
    void CornerButton4Click(); // boards page
    void CornerButton5Click(); // minimise
    void CornerButton6Click(); // maximise or restore
    void CornerButton7Click(); // close
    // When the window is first shown: channels page pressed, and CornerButton2's glyph
    // fades to its shown colour.
    void FormShowMenu();

    // ---- The components, by their names (created and owned by the window) -----------------
    TShapeRect* rtStatusBar = nullptr;
    QLabel* lblDossier = nullptr;
    QLabel* lblSession = nullptr;
    TGlyphImage* imgDrapeau = nullptr;
    QLabel* lblFlagSource = nullptr;
    TShapeRect* RectContourEtat = nullptr;
    TGlyphImage* imgLink = nullptr;
    QLabel* lblEtatLink = nullptr;
    TShapeRect* rtKorvanCouleur = nullptr;
    QLabel* lblKorvanLink = nullptr;
    TWindowButton* CornerButton5 = nullptr;
    TWindowButton* CornerButton6 = nullptr;
    TWindowButton* CornerButton7 = nullptr;

    QWidget* rtMenu = nullptr;
    TShapeRect* rectMenu = nullptr;
    TGlyphImage* imgLogoMin = nullptr;
    TGlyphImage* imgLogoFull = nullptr;
    TMenuButton* CornerButton1 = nullptr;
    TMenuButton* CornerButton2 = nullptr;
    TMenuButton* CornerButton3 = nullptr;
    TMenuButton* CornerButton4 = nullptr;
    TShapeRect* rectLogo = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblOwner = nullptr;
    TGlyphImage* imgBrandLogo = nullptr;

    TShapeRect* Rectangle3 = nullptr;
    QStackedWidget* TabControl1 = nullptr;
    QWidget* TabItem1 = nullptr;
    QWidget* TabItem2 = nullptr;
    QWidget* TabItem3 = nullptr;

    TGroupBox* GroupBox1 = nullptr;
    QScrollArea* VertScrollBox1 = nullptr;
    QLabel* lblNoRelayDetected = nullptr;
    // In GroupBox1's caption band: the board shown ("ID · label") and, with more than one
    // board listed, the board selector (items: names, data: identifiers).
    QLabel* lblBoardTitle = nullptr;
    QComboBox* cbBoard = nullptr;
    // Between the caption band and the panels: the operator's flags.
    TRaceControlStrip* RaceControlStrip = nullptr;

    TGroupBox* GroupBox4 = nullptr;
    QScrollArea* VertScrollBox2 = nullptr;
    QLabel* lblNoBoard = nullptr;

    TGroupBox* GroupBox3 = nullptr;
    TGroupBox* gboxSoftChrono = nullptr;
    QLabel* lblAdresseIP = nullptr;
    QLineEdit* edtKorvanIP = nullptr;
    QLabel* lblPort = nullptr;
    QSpinBox* edtKorvanPort = nullptr;
    QLabel* lblProtocol = nullptr;
    QComboBox* cbProtocol = nullptr;
    QPushButton* btcConnexion = nullptr;
    QLabel* lblCheckLinkStatus = nullptr;
    QLabel* lblLinkStatus = nullptr;
    TGraphicCheckLabel* ckReconnexionAuto = nullptr;
    TGraphicCheckLabel* ckImmediateSwitching = nullptr;
    TFailsafeRow* FailsafeRow = nullptr;    // what happens when timing is lost
    TWebSettingsBox* WebSettings = nullptr; // the race-control web page, below the others
    TGroupBox* gboxAffichage = nullptr;
    QLabel* lblLite = nullptr;
    TToggleSwitch* SwitchStyle = nullptr;
    QLabel* lblDark = nullptr;
    TGroupBox* gboxLanguage = nullptr;
    QComboBox* cbLanguage = nullptr;
    TGroupBox* GroupBox2 = nullptr;
    TGraphicCheckLabel* ckLancerAuDemarrage = nullptr;
    // Below the fold: the broker, then the web page (SettingsScroll holds the sections).
    TMqttSettingsBox* gboxMqtt = nullptr;
    QScrollArea* SettingsScroll = nullptr;

    QObject* ActionList1 = nullptr;
    QAction* actStyle1 = nullptr;
    QAction* actStyle2 = nullptr;

Q_SIGNALS:
    // Every time the window is shown by the program (not when it comes back from the task bar).
    void FormShow();
    // From closeEvent, before the window closes: the close handling runs first.
    void FormClose();
    void btcConnexionClick();
    void ckReconnexionAutoClick(bool _Checked);
    void ckImmediateSwitchingClick(bool _Checked);
    void ckLancerAuDemarrageClick(bool _Checked);
    void SwitchStyleSwitch(bool _On);
    void cbLanguageChange(int _Index);
    void cbProtocolChange(int _Index);
    void actStyle1Execute();
    void actStyle2Execute();
    void ErrorRaised(const QString& _Text);
    // The boards page's and the selector's operator events.
    void BoardConfigureClick(const QString& _Id);
    void BoardNewIdClick(const QByteArray& _Path, const QString& _Id);
    void BoardLabelEdit(const QString& _Id, const QString& _Libelle);
    void cbBoardChange(const QString& _Id);

protected:
    bool eventFilter(QObject* _Watched, QEvent* _Event) override;
    void paintEvent(QPaintEvent* _Event) override;
    void resizeEvent(QResizeEvent* _Event) override;
    void showEvent(QShowEvent* _Event) override;
    void closeEvent(QCloseEvent* _Event) override;
    // The window system's interactive move; false where the platform refuses it.
    virtual bool StartSystemMove();

private:
    void BuildStatusBar();
    void BuildMenu();
    void BuildChannelsPage();
    void BuildSettingsPage();
    void BuildBoardsPage();
    std::optional<QString> AskNewBoardIdModal(const QString& _Id);
    void BuildActions();
    void Realign();
    void AlignMenuContents();
    void MenuOpenFinish();
    void SetPressedMenuButton(TMenuButton* _Button);
    bool StatusBarMouse(QEvent* _Event);
    void CentreOnWorkArea();

    bool FMenuAnimated = false;
    qreal FMenuWidth = MenuCollapsedWidth;
    QPropertyAnimation* FMenuOpen = nullptr;
    QPropertyAnimation* FMenuClose = nullptr;
    QPropertyAnimation* FGlyphAnimation = nullptr;
    QList<QObject*> FMenuEnterSources;
    QList<QObject*> FMenuLeaveSources;

    QWidget* FChannelHost = nullptr;
    QVBoxLayout* FChannelLayout = nullptr;
    QWidget* FBoardHost = nullptr;
    QVBoxLayout* FBoardLayout = nullptr;

    QColor FWindowFill;
    quint32 FKorvanFont = 0xFFFFFFFF;
    QString FLang = QStringLiteral("en");
    TFlagSource FFlagSource = fsTiming;
    bool FCentred = false;
    bool FHasLinkStatus = false;
    TLinkActivity FLinkActivity{};
    int FRetryInSeconds = 0;

    // Moving the window by the status bar.
    bool FDragPressed = false;
    bool FSystemMoveTried = false;
    bool FManualMove = false;
    QPointF FDragStartGlobal;
    QPoint FDragStartWindowPos;
};
