// Languages on the window front: the controller's language change over TfrmMainFMX through
// TMainWindowView, boards arriving and leaving through the controller's relay list (simulated
// boards). What the lists translate and what they leave, the channel panels' captions, the
// language combo, switching back and forth, the connect button's captions, and the chosen
// language applying at once without a board.
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <vector>

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "app/TMainController.h"
#include "feed/TTimingLink.h"
#include "presentation/TLang.h"
#include "presentation/TLangEngine.h"
#include "program/TMainWindowView.h"
#include "relay/TModuleRelay.h"
#include "relay/TRelayList.h"
#include "relay/TSimulatedBoardSource.h"
#include "relay/hid/THidDeviceController.h"
#include "storage/Utils.h"
#include "tests/program/WindowTexts.h"
#include "tests/support/EventLoop.h"
#include "tests/support/HidTestRig.h"
#include "ui/ChannelFrames.h"
#include "ui/Fonts.h"
#include "ui/TExitEdit.h"
#include "ui/TExpander.h"
#include "ui/TFailsafeRow.h"
#include "ui/TFrameCanal.h"
#include "ui/TFrameParamEtat.h"
#include "ui/TGraphicCheckLabel.h"
#include "ui/TGroupBox.h"
#include "ui/TMenuButton.h"
#include "ui/TWidgetCaption.h"
#include "ui/TfrmMainFMX.h"
#include "ui/WindowLanguage.h"

// Readable QStrings in failure messages.
inline void PrintTo(const QString& _Text, std::ostream* _Out) {
    *_Out << '"' << _Text.toStdString() << '"';
}

namespace {

class LanguageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Data.isValid());
        // The program as restarted in French, never reconnecting by itself (its attempts
        // rewrite the connect button).
        QFile::remove(SettingsFilePath());
        WriteRegistry(QStringLiteral("Lang"), QStringLiteral("fr"));
        WriteRegistry(QStringLiteral("ReconnexionAuto"), QStringLiteral("0"));
        TMainControllerOptions options;
        options.DataDir = Data.path();
        options.DMOptions.ExePath = QStringLiteral("/opt/marnox/Marnox");
        options.HidController = [this] {
            auto hid = std::make_unique<THidDeviceController>(
                std::vector<std::unique_ptr<THidDeviceSource>>{});
            Boards = hid->AddSource(std::make_unique<TSimulatedBoardSource>());
            return hid;
        };
        Window = std::make_unique<TfrmMainFMX>();
        View = std::make_unique<TMainWindowView>(*Window);
        Controller = std::make_unique<TMainController>(*View, std::move(options));
        Controller->FormCreate();
        ASSERT_FALSE(Controller->Terminated());
        ASSERT_EQ(Window->Lang(), QStringLiteral("fr"));
        // What the start stored is wiped: what a test reads back, its choices wrote.
        WriteRegistry(QStringLiteral("Lang"), QString());
        Window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
        // Wired once shown: the first connection attempt has no part in these tests.
        View->Connect(*Controller);
        // Both pages shown once, as the operator would: their captions take part from then on.
        Window->CornerButton2Click();
        Window->CornerButton1Click();
    }

    void TearDown() override {
        // The program's order: the relay list and its boards go first, then the window.
        if (Controller) {
            Controller->FormDestroy();
        }
        Controller.reset();
        View.reset();
        Window.reset();
        // Panels that were let go wait for the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The operator picks a language in the combo (item 0 French, 1 English).
    QString Choose(int _Index) {
        Window->SetLanguageIndex(_Index);
        Controller->cbLanguageChange();
        return Controller->Lang();
    }

    // A board with _Channels relays arrives; the controller builds its panels and applies the
    // language. Returns its module.
    TModuleRelay* Board(int _Channels, const QString& _Id = QStringLiteral("BRD01")) {
        TSimulatedRelayBoard* board = Boards->AddBoard(_Id, _Channels);
        Sims.push_back(board);
        Pump();
        TRelayList& list = *Controller->RelayListObject();
        const int index = list.IndexOfId(_Id);
        EXPECT_GE(index, 0) << "not listed";
        if (list.GetList(index)->NbCanal() != _Channels) {
            // Every board arrives as a two-relay board: a wider one takes its place by hand,
            // and the list's change is answered as the list would have it answered.
            const TTypeRelay type = _Channels <= 1   ? tr1Relays
                                    : _Channels == 2 ? tr2Relays
                                    : _Channels <= 4 ? tr4Relays
                                    : _Channels <= 6 ? tr6Relays
                                                     : tr8Relays;
            EXPECT_TRUE(list.SetList(index, std::make_unique<TModuleRelay>(
                                                *Controller->DataModule(), board, type, _Id)));
            Controller->RelayListChange(&list);
        }
        EXPECT_EQ(Controller->CurrentModule(), list.GetList(index));
        return list.GetList(index);
    }
    // Every board leaves; the controller builds no panels and applies the language.
    void UnplugAll() {
        for (TSimulatedRelayBoard* board : Sims) {
            board->Unplug();
        }
        Sims.clear();
        Pump();
        EXPECT_EQ(Controller->CurrentModule(), nullptr);
    }

    // Every translatable caption of the window, by its control.
    std::map<std::string, QString> Captions() const {
        std::map<std::string, QString> all;
        for (TWidgetCaption* c : Window->findChildren<TWidgetCaption*>()) {
            QString key;
            for (QObject* o = c->parent(); o != nullptr; o = o->parent()) {
                key.prepend(o->objectName() + u'/');
            }
            key += QString::number(all.size());
            all[key.toStdString()] = c->Caption();
        }
        return all;
    }

    void Tour(const std::function<void(const QString&)>& _Look);

    QStringList RowCaptions(int _Panel) const {
        QStringList captions;
        for (int j = 0; j < TFrameCanal::RowCount; ++j) {
            captions << FindChannelFrame(*Window, _Panel)->Row(j)->Label1->text();
        }
        return captions;
    }

    QTemporaryDir Data;
    TSimulatedBoardSource* Boards = nullptr; // the controller's
    std::vector<TSimulatedRelayBoard*> Sims;
    std::unique_ptr<TfrmMainFMX> Window;
    std::unique_ptr<TMainWindowView> View;
    std::unique_ptr<TMainController> Controller;
};

TEST_F(LanguageTest, EnglishWithAFourChannelBoard) {
    EXPECT_EQ(Choose(1), QStringLiteral("en"));
    Board(4);
    Window->CornerButton2Click();

    EXPECT_EQ(Window->CornerButton1->text(), QStringLiteral("CHANNELS"));
    EXPECT_EQ(Window->CornerButton2->text(), QStringLiteral("SETTINGS"));
    EXPECT_EQ(Window->GroupBox1->title(), QStringLiteral("CHANNELS"));
    EXPECT_EQ(Window->gboxSoftChrono->title(), QStringLiteral("TIMING SOFTWARE"));
    EXPECT_EQ(Window->gboxAffichage->title(), QStringLiteral("THEMES"));
    EXPECT_EQ(Window->gboxLanguage->title(), QStringLiteral("LANGUAGES"));
    EXPECT_EQ(Window->lblLite->text(), QStringLiteral("LITE"));
    EXPECT_EQ(Window->lblDark->text(), QStringLiteral("DARK"));
    EXPECT_EQ(Window->lblAdresseIP->text(), QStringLiteral("IP ADDRESS"));
    EXPECT_EQ(Window->cbLanguage->itemText(0), QStringLiteral("French"));
    EXPECT_EQ(Window->cbLanguage->itemText(1), QStringLiteral("English"));
    EXPECT_EQ(Window->ckReconnexionAuto->CaptionChecked(), QStringLiteral("Automatic plug"));
    EXPECT_EQ(Window->ckReconnexionAuto->CaptionUnchecked(), QStringLiteral("Automatic plug"));
    EXPECT_EQ(Window->ckImmediateSwitching->CaptionChecked(),
              QStringLiteral("Immediate switching"));
    // The other check label and the edit prompts follow the language too.
    EXPECT_EQ(Window->ckLancerAuDemarrage->Caption(),
              MainWindowLang().Translate(QStringLiteral("en"), TfrmMainFMX::StartAtLoginCaption()));
    EXPECT_EQ(Window->edtKorvanIP->placeholderText(), QStringLiteral("IP address"));
    EXPECT_EQ(Window->GroupBox2->title(), QStringLiteral("Start-up"));

    for (int i = 0; i < 4; ++i) {
        TFrameCanal* panel = FindChannelFrame(*Window, i);
        EXPECT_EQ(panel->Expander1->Caption(), QStringLiteral("CHANNEL%1").arg(i + 1));
        EXPECT_EQ(RowCaptions(i), (QStringList{"in Waiting", "Green Flag", "Yellow Flag",
                                               "Red Flag", "Chequered Flag", "Stop"}));
        TFrameParamEtat* row = panel->Row(2);
        EXPECT_EQ(row->RadioButton1->text(), QStringLiteral("On"));
        EXPECT_EQ(row->RadioButton2->text(), QStringLiteral("Off"));
        EXPECT_EQ(row->RadioButton3->text(), QStringLiteral("Timer"));
        EXPECT_EQ(row->btTest->text(), QStringLiteral("TEST"));
        EXPECT_EQ(row->edtSecondesTempo->placeholderText(), QStringLiteral("Seconds"));
        EXPECT_EQ(panel->edtLibelle->placeholderText(), QStringLiteral("Custom Channel Label"));
    }
}

TEST_F(LanguageTest, FrenchWithABoard) {
    Choose(0);
    Board(2);
    EXPECT_EQ(FindChannelFrame(*Window, 0)->Expander1->Caption(), QStringLiteral("CANAL1"));
    EXPECT_EQ(FindChannelFrame(*Window, 1)->Expander1->Caption(), QStringLiteral("CANAL2"));
    EXPECT_EQ(RowCaptions(1),
              (QStringList{"En attente", "Start", "Jaune", "Rouge", "Damier", "Stop"}));
    EXPECT_EQ(FindChannelFrame(*Window, 1)->Row(0)->RadioButton3->text(),
              QStringLiteral("Temporisation"));
    EXPECT_EQ(Window->lblLite->text(), QStringLiteral("CLAIR"));
    EXPECT_EQ(Window->lblDark->text(), QStringLiteral("SOMBRE"));
    EXPECT_EQ(Window->gboxAffichage->title(), QStringLiteral("COULEUR DE THEME"));
    EXPECT_EQ(Window->GroupBox3->title(), QStringLiteral("PARAMETRES"));
    EXPECT_EQ(Window->ckReconnexionAuto->CaptionChecked(),
              QStringLiteral("Reconnexion Automatique"));
    EXPECT_EQ(Window->ckImmediateSwitching->CaptionChecked(),
              QStringLiteral("Commutation imm\u00E9diate"));
    EXPECT_EQ(Window->Lang(), QStringLiteral("fr"));
    EXPECT_EQ(ReadRegistry(QStringLiteral("Lang")), QStringLiteral("fr"));
}

TEST_F(LanguageTest, SwitchingBackAndForthTurnsEveryCaptionBack) {
    Choose(0);
    Board(2);
    const auto french = Captions();
    Choose(1);
    const auto english = Captions();
    EXPECT_NE(english, french);
    EXPECT_EQ(Window->GroupBox3->title(), QStringLiteral("SETTINGS"));
    Choose(0);
    EXPECT_EQ(Captions(), french);
    EXPECT_EQ(Window->GroupBox3->title(), QStringLiteral("PARAMETRES"));
    Choose(1);
    EXPECT_EQ(Captions(), english);
}

TEST_F(LanguageTest, TheConnectButtonFollowsTheLanguage) {
    Choose(1);
    // Not connected, no board; then the board arrives.
    Window->SetConnectionCaption(QStringLiteral("CONNECT"));
    TModuleRelay* module = Board(2);
    EXPECT_EQ(Window->btcConnexion->text(), QStringLiteral("CONNECT"));
    // The arrival's two steps one at a time, as the front runs them.
    View->BuildChannelFrames(module);
    EXPECT_EQ(Window->btcConnexion->text(), QStringLiteral("CONNECT"));
    View->ApplyLanguage(module);
    EXPECT_EQ(Window->btcConnexion->text(), QStringLiteral("CONNECT"));
    // Connected.
    Window->SetConnectionCaption(QStringLiteral("DISCONNECT"));
    Choose(0);
    EXPECT_EQ(Window->btcConnexion->text(), QStringLiteral("DECONNECTER"));
    Choose(1);
    EXPECT_EQ(Window->btcConnexion->text(), QStringLiteral("DISCONNECT"));
    // Not connected.
    Window->SetConnectionCaption(QStringLiteral("CONNECT"));
    Choose(0);
    EXPECT_EQ(Window->btcConnexion->text(), QStringLiteral("CONNECTER"));
    Choose(1);
    EXPECT_EQ(Window->btcConnexion->text(), QStringLiteral("CONNECT"));

    // The board leaves: the main-window lists have no entry for the button's keys, yet the
    // button never shows one.
    UnplugAll();
    EXPECT_EQ(Window->btcConnexion->text(), QStringLiteral("CONNECT"));
    Choose(0);
    EXPECT_EQ(Window->btcConnexion->text(), QStringLiteral("CONNECTER"));
    Window->SetConnectionCaption(TTimingLink::DisconnectCaption(QStringLiteral("fr")));
    Choose(1);
    EXPECT_EQ(Window->btcConnexion->text(), QStringLiteral("DISCONNECT"));
    // The design caption, before any connection, is translated like any other.
    Window->SetConnectionCaption(QStringLiteral("CONNEXION"));
    Choose(0);
    EXPECT_EQ(Window->btcConnexion->text(), QStringLiteral("CONNEXION"));
}

TEST_F(LanguageTest, WithoutABoardTheChoiceAppliesAtOnce) {
    Choose(1);
    EXPECT_EQ(Window->CornerButton1->text(), QStringLiteral("CHANNEL"));
    EXPECT_EQ(Window->GroupBox3->title(), QStringLiteral("SETTINGS"));
    EXPECT_EQ(Window->gboxAffichage->title(), QStringLiteral("Displaying"));
    EXPECT_EQ(Window->lblNoRelayDetected->text(), QStringLiteral("No Relay Detected"));
    EXPECT_EQ(Window->ckReconnexionAuto->CaptionChecked(), QStringLiteral("Automatic Plug"));
    EXPECT_EQ(ReadRegistry(QStringLiteral("Lang")), QStringLiteral("en"));

    Choose(0);
    EXPECT_EQ(Window->lblNoRelayDetected->text(),
              QStringLiteral("Mat\u00E9riel non d\u00E9tect\u00E9"));
    EXPECT_EQ(Window->lblLite->text(), QStringLiteral("CLAIR"));
    EXPECT_EQ(Window->lblDark->text(), QStringLiteral("FONCE"));
    EXPECT_EQ(Window->lblEtatLink->text(), QStringLiteral("NON CONNECT\u00E9"));
    EXPECT_EQ(Window->ckReconnexionAuto->CaptionChecked(),
              QStringLiteral("Reconnexion Automatique"));

    // A board arrives: its panels' table takes over, and the link text says so ("LINK",
    // which neither table translates).
    Board(2);
    EXPECT_EQ(Window->lblDark->text(), QStringLiteral("SOMBRE"));
    EXPECT_EQ(Window->gboxAffichage->title(), QStringLiteral("COULEUR DE THEME"));
    EXPECT_EQ(Window->lblEtatLink->text(), QStringLiteral("LINK"));
}

TEST_F(LanguageTest, NoSelectedLanguageMeansEnglish) {
    Window->SetLanguageIndex(-1);
    ASSERT_EQ(Window->LanguageIndex(), -1);
    Controller->cbLanguageChange();
    EXPECT_EQ(Controller->Lang(), QStringLiteral("en"));
    EXPECT_EQ(Window->Lang(), QStringLiteral("en"));
    EXPECT_EQ(Window->LanguageIndex(), 1);
    EXPECT_EQ(ReadRegistry(QStringLiteral("Lang")), QStringLiteral("en"));
    EXPECT_EQ(Window->GroupBox3->title(), QStringLiteral("SETTINGS"));
}

TEST_F(LanguageTest, ACaptionWrittenWhileShownWaitsForTheNextActivation) {
    Choose(0);
    Board(2);
    Window->SetRelayLink(0, QStringLiteral("NO LINK"));
    EXPECT_EQ(Window->lblEtatLink->text(), QStringLiteral("NO LINK"));
    Choose(0);
    EXPECT_EQ(Window->lblEtatLink->text(), QStringLiteral("NO CONNECTE"));
}

TEST_F(LanguageTest, TheOperatorsComboDrivesTheWholeChange) {
    // The window's own signal, as the front connects it, from French.
    ASSERT_EQ(Window->LanguageIndex(), 0);
    Board(2);
    Window->cbLanguage->setCurrentIndex(1);
    EXPECT_EQ(Window->Lang(), QStringLiteral("en"));
    EXPECT_EQ(FindChannelFrame(*Window, 0)->Expander1->Caption(), QStringLiteral("CHANNEL1"));
    EXPECT_EQ(Window->cbLanguage->currentText(), QStringLiteral("English"));
}

// The window as the operator may find it, in each language, theme and board situation: both
// captions of the connect button, the menu open, long race names, and with a board a row
// under test and a row whose timer has no seconds. _Look runs on every page.
void LanguageTest::Tour(const std::function<void(const QString&)>& _Look) {
    // Race control at its longest: timing's last flag while not connected, the operator's flag
    // held, the failsafe row's longest choice, the status bar's longest source.
    Controller->RaceInformation()->ParseRaceInformation(QStringLiteral("D;S;0;0;0;0;SAFETY CAR;"));
    Controller->RaceControl().SetManualFlag(ecDamier);
    Window->FailsafeRow->SetSetting(ecJaune, 3600);
    Window->SetFlagSource(fsFailsafe);
    View->SetFolderText(QStringLiteral("24 HEURES INTERNATIONALES DU KARTING DE SAINT-AMAND"));
    View->SetSessionText(QStringLiteral("ESSAIS CHRONOMETRES QUALIFICATIFS SERIE B - GROUPE 2"));
    Window->SetMenuWidth(TfrmMainFMX::MenuExpandedWidth);
    for (const bool dark : {false, true}) {
        View->SwitchStyleSwitch(dark);
        for (const bool board : {false, true}) {
            for (const int lang : {0, 1}) {
                const QString code = Choose(lang);
                if (board && Controller->CurrentModule() == nullptr) {
                    Board(2);
                } else if (!board && Controller->CurrentModule() != nullptr) {
                    UnplugAll();
                }
                if (board) {
                    TFrameCanal* panel = FindChannelFrame(*Window, 0);
                    TFrameParamEtat* timer = panel->Row(Ord(ecJaune));
                    timer->edtSecondesTempo->clear();
                    timer->RadioButton3->click();
                    TFrameParamEtat* testing = panel->Row(Ord(ecDamier));
                    if (!testing->Testing()) {
                        testing->btTest->click();
                    }
                }
                for (const bool connected : {false, true}) {
                    View->SetConnectionCaption(connected ? TTimingLink::DisconnectCaption(code)
                                                         : TTimingLink::ConnectCaption(code));
                    for (int page = 0; page < Window->TabControl1->count(); ++page) {
                        Window->TabControl1->setCurrentIndex(page);
                        QCoreApplication::processEvents();
                        _Look(QStringLiteral("%1, %2, %3, %4, page %5")
                                  .arg(dark ? "dark" : "light", code,
                                       board ? "a board" : "no board",
                                       connected ? "connected" : "not connected")
                                  .arg(page));
                    }
                }
            }
        }
    }
}

TEST_F(LanguageTest, EveryTextOfTheWindowFitsItsRoom) {
    // The faces the program asks for, as the package installs them, are the ones drawn here.
    EXPECT_EQ(QFontInfo(RobotoFont(12)).family(), QStringLiteral("Roboto"));
    EXPECT_EQ(QFontInfo(RobotoCondensedFont(10)).family(), QStringLiteral("Roboto Condensed"));
    EXPECT_TRUE(QStringList({"Rajdhani", "Play"}).contains(QFontInfo(RajdhaniFont(14)).family()))
        << QFontInfo(RajdhaniFont(14)).family().toStdString() << ": install fonts-play";

    std::set<QString> seen;
    Tour([&](const QString& _When) {
        const std::vector<TShownText> texts = ShownTexts(Window.get());
        for (const TShownText& t : texts) {
            seen.insert(t.Where.section(u'[', 0, 0).section(u'/', -1));
        }
        const QStringList faults = TextsThatDoNotFit(texts);
        EXPECT_TRUE(faults.isEmpty()) << _When.toStdString() << ":\n"
                                      << faults.join(u'\n').toStdString();
    });
    // The walk went everywhere: status bar, menu, both pages, the panels' rows.
    for (const char* name :
         {"lblEtatLink",          "lblKorvanLink",      "lblSession",       "CornerButton2",
          "lblVersion",           "lblNoRelayDetected", "Expander1",        "btTest",
          "lblNoDuration",        "RadioButton3",       "edtSecondesTempo", "ckLancerAuDemarrage",
          "ckImmediateSwitching", "cbLanguage",         "btcConnexion",     "GroupBox2",
          "lblFlagSource",        "lblTimingSays",      "btBackToTiming",   "btFlagJaune",
          "btFlagDamier",         "lblFailsafe",        "cbFailsafe",       "lblFailsafeAfter"}) {
        EXPECT_EQ(seen.count(QLatin1String(name)), 1u) << name;
    }

    // Race names are data: cut with "…", whole in the tooltip; short ones as they are.
    for (QLabel* label : {Window->lblDossier, Window->lblSession}) {
        EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << label->text().toStdString();
        EXPECT_TRUE(label->toolTip().startsWith(label->text().chopped(1)));
        EXPECT_GT(label->toolTip().size(), 40);
    }
    EXPECT_EQ(Window->lblDossier->toolTip(),
              QStringLiteral("24 HEURES INTERNATIONALES DU KARTING DE SAINT-AMAND"));
    View->SetSessionText(QStringLiteral("COURSE 1"));
    EXPECT_EQ(Window->lblSession->text(), QStringLiteral("COURSE 1"));
    EXPECT_TRUE(Window->lblSession->toolTip().isEmpty());
}

TEST_F(LanguageTest, TheEnglishWindowSpeaksNoFrench) {
    // French captions, as designed or written by the program.
    const QStringList french{"ANNULER",
                             "Lancement",
                             "Personnalisation Libell\u00E9 Canal",
                             "Secondes",
                             "LOGICIEL CHRONO",
                             "Lancer au d\u00E9marrage de Windows",
                             "Lancer \u00E0 l'ouverture de session",
                             "Temporisation",
                             "En attente",
                             "Jaune",
                             "Rouge",
                             "Damier",
                             "CANAUX",
                             "PARAMETRES",
                             "Affichage",
                             "Langue",
                             "ADRESSE IP",
                             "Adresse IP",
                             "Reconnexion Automatique",
                             "CONNEXION",
                             "CONNECTER",
                             "DECONNECTER",
                             "Fran\u00E7ais",
                             "Anglais",
                             "DOSSIER",
                             "NON CONNECT\u00E9",
                             "NO CONNECTE",
                             "CHRONO",
                             "CLAIR",
                             "FONCE",
                             "SOMBRE",
                             "Th\u00E8me",
                             "COULEUR DE THEME",
                             "Mat\u00E9riel non d\u00E9tect\u00E9",
                             "Relais non d\u00E9tect\u00E9",
                             "rien",
                             "RETOUR AU CHRONO",
                             "MANUEL",
                             "SECOURS",
                             "ATTENTE",
                             "VERT",
                             "JAUNE",
                             "ROUGE",
                             "DAMIER",
                             "EN ATTENTE",
                             "DRAPEAU \u00C0 DAMIER",
                             "VOITURE DE S\u00C9CURIT\u00C9",
                             "Si le chrono est perdu",
                             "Garder les feux"};
    Tour([&](const QString& _When) {
        if (Controller->Lang() != QStringLiteral("en")) {
            return;
        }
        QStringList found;
        for (const TShownText& t : ShownTexts(Window.get())) {
            // Whole captions, or any French letter (no data shown here has one).
            static const QRegularExpression accents(
                QStringLiteral("[\u00E0\u00E2\u00E7\u00E8\u00E9\u00EA\u00EE\u00F4\u00FB]"));
            if (french.contains(t.Text) || t.Text.contains(accents) ||
                t.Text.startsWith(u"CANAL") || t.Text.startsWith(u"Chrono") ||
                t.Text.startsWith(u"Le chrono") || t.Text.startsWith(u"DRAPEAU")) {
                found << t.Where + QStringLiteral(": ") + t.Text;
            }
        }
        EXPECT_TRUE(found.isEmpty()) << _When.toStdString() << ":\n"
                                     << found.join(u'\n').toStdString();
    });
    // Checked too: the English captions the issue named.
    ASSERT_EQ(Controller->Lang(), QStringLiteral("en"));
    TFrameParamEtat* row = FindChannelFrame(*Window, 0)->Row(Ord(ecDamier));
    EXPECT_EQ(row->Label1->text(), QStringLiteral("Chequered Flag"));
    if (row->Testing()) {
        row->btTest->click();
    }
    EXPECT_EQ(row->btTest->text(), QStringLiteral("TEST"));
    row->btTest->click();
    EXPECT_EQ(row->btTest->text(), QStringLiteral("CANCEL"));
    row->btTest->click();
    EXPECT_EQ(row->btTest->text(), QStringLiteral("TEST"));
    EXPECT_EQ(Window->GroupBox2->title(), QStringLiteral("Start-up"));
#ifdef Q_OS_WIN
    EXPECT_EQ(Window->ckLancerAuDemarrage->Caption(), QStringLiteral("Start with Windows"));
#else
    EXPECT_EQ(Window->ckLancerAuDemarrage->Caption(), QStringLiteral("Start at login"));
    Choose(0);
    EXPECT_EQ(Window->ckLancerAuDemarrage->Caption(),
              QStringLiteral("Lancer \u00E0 l'ouverture de session"));
#endif
}

TEST(WindowLanguageStart, ANewWindowStartsInTheSystemsLanguage) {
    TLangEngine::Global().Activate(ChannelPanelLang(), QStringLiteral("fr"));
    TfrmMainFMX window;
    const QString system = SystemUiLangCode();
    if (LangToIndex(system) >= 0) {
        EXPECT_EQ(TLangEngine::Global().ActiveCode(), system);
        EXPECT_EQ(TLangEngine::Global().Translate(QStringLiteral("DARK")),
                  MainWindowLang().Translate(system, QStringLiteral("DARK")));
    } else {
        // Neither French nor English: the list in force stays.
        EXPECT_EQ(TLangEngine::Global().Translate(QStringLiteral("DARK")),
                  QStringLiteral("SOMBRE"));
    }
    // Shown for the first time, the window's captions go through the active list (the
    // settings page's wait for that page).
    window.show();
    EXPECT_EQ(window.lblEtatLink->text(),
              TLangEngine::Global().Translate(QStringLiteral("NO LINK")));
    EXPECT_EQ(window.lblDark->text(), QStringLiteral("DARK"));
    window.CornerButton2Click();
    EXPECT_EQ(window.lblDark->text(), TLangEngine::Global().Translate(QStringLiteral("DARK")));
}

} // namespace
