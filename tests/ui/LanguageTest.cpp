// Languages on the window: what the lists translate and what they leave, the channel panels'
// captions, the language combo, switching back and forth, the connect button's captions, and
// the chosen language applying at once without a board.
#include <map>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "feed/TTimingLink.h"
#include "storage/Utils.h"
#include "tests/ui/PanelRig.h"
#include "ui/ChannelFrames.h"
#include "ui/TExitEdit.h"
#include "ui/TExpander.h"
#include "ui/TFrameCanal.h"
#include "ui/TFrameParamEtat.h"
#include "ui/TGraphicCheckLabel.h"
#include "ui/TGroupBox.h"
#include "ui/TMenuButton.h"
#include "ui/TWidgetCaption.h"
#include "ui/WindowLanguage.h"

namespace {

// Fixture over PanelRig: each test reaches the window, boards, module list and stored settings
// through the rig's members (Window, Board, Modules, ReadRegistry), and the rig's own SetUp must
// run first so that Window exists before the pages are clicked.
class LanguageTest : public PanelRig {
protected:
    void SetUp() override {
        PanelRig::SetUp();
        // Both pages shown once, as the operator would: their captions take part from then on.
        Window->CornerButton2Click();
        // Page 1 is clicked last, so every test starts on it; a test that needs the settings
        // page's captions clicks CornerButton2 again after its rebuild.
        Window->CornerButton1Click();
    }

    // The operator picks a language in the combo (item 0 French, 1 English).
    QString Choose(int _Index, TModuleRelay* _Module) {
        // The combo index is set before the handler runs, so the window's state matches the index
        // the handler receives; the handler returns the chosen code, for example 1 gives "en".
        Window->SetLanguageIndex(_Index);
        return cbLanguageChange(*Window, _Module, _Index);
    }
    // A board arrives (or leaves): the panels are built again, then the language applied.
    void Rebuild(TModuleRelay* _Module) {
        // Panels are built in the current language first, and only then is the language applied to
        // them; TheConnectButtonFollowsTheLanguage checks the connect button between these two
        // steps.
        BuildChannelFrames(*Window, _Module, Window->Lang());
        ApplyLanguage(*Window, _Module, Window->Lang());
    }

    // Every translatable caption of the window, by its control.
    std::map<std::string, QString> Captions() const {
        // Each key is the chain of ancestor object names followed by a running count; with parent
        // "box" under "main", the third caption found is keyed "main/box/2".
        std::map<std::string, QString> all;
        for (TWidgetCaption* c : Window->findChildren<TWidgetCaption*>()) {
            QString key;
            for (QObject* o = c->parent(); o != nullptr; o = o->parent()) {
                key.prepend(o->objectName() + u'/');
            }
            // The count is the map size at insertion, so two captions with the same ancestors
            // still get distinct keys; maps from two calls only line up when findChildren returns
            // the same widgets in the same order.
            key += QString::number(all.size());
            all[key.toStdString()] = c->Caption();
        }
        return all;
    }

    QStringList RowCaptions(int _Panel) const {
        QStringList captions;
        // Collects the first label of rows 0 to RowCount-1; comparing against a six-entry list
        // fails if RowCount is anything else.
        for (int j = 0; j < TFrameCanal::RowCount; ++j) {
            captions << FindChannelFrame(*Window, _Panel)->Row(j)->Label1->text();
        }
        return captions;
    }
};

// The language is chosen while no board is present, and the four panels are built afterwards, so
// the panels must pick English up from Window->Lang() during the rebuild.
TEST_F(LanguageTest, EnglishWithAFourChannelBoard) {
    TModuleRelay* module = Board(4);
    EXPECT_EQ(Choose(1, nullptr), QStringLiteral("en"));
    Rebuild(module);
    // Shows the settings page again so that its captions are checked after the rebuild.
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
    // The other check label and the edit prompts are never translated.
    EXPECT_EQ(Window->ckLancerAuDemarrage->Caption(),
              QStringLiteral("Lancer au d\u00E9marrage de Windows"));
    EXPECT_EQ(Window->edtKorvanIP->placeholderText(), QStringLiteral("Adresse IP"));

    for (int i = 0; i < 4; ++i) {
        TFrameCanal* panel = FindChannelFrame(*Window, i);
        // Panel numbers are 1-based in captions: panel index 0 shows "CHANNEL1".
        EXPECT_EQ(panel->Expander1->Caption(), QStringLiteral("CHANNEL%1").arg(i + 1));
        EXPECT_EQ(RowCaptions(i), (QStringList{"in Waiting", "Green Flag", "Yellow Flag",
                                               "Red Flag", "Checkerer", "Stop"}));
        // Only row 2 is sampled for the radio, test-button and seconds captions; the same texts
        // are expected on every panel.
        TFrameParamEtat* row = panel->Row(2);
        EXPECT_EQ(row->RadioButton1->text(), QStringLiteral("On"));
        EXPECT_EQ(row->RadioButton2->text(), QStringLiteral("Off"));
        EXPECT_EQ(row->RadioButton3->text(), QStringLiteral("Timer"));
        EXPECT_EQ(row->btTest->text(), QStringLiteral("TEST"));
        EXPECT_EQ(row->edtSecondesTempo->placeholderText(), QStringLiteral("Secondes"));
        EXPECT_EQ(panel->edtLibelle->placeholderText(),
                  QStringLiteral("Personnalisation Libell\u00E9 Canal"));
    }
}

TEST_F(LanguageTest, FrenchWithABoard) {
    TModuleRelay* module = Board(2);
    Choose(0, nullptr);
    Rebuild(module);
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
    EXPECT_EQ(Window->Lang(), QStringLiteral("fr"));
    // The choice is also stored under "Lang", not only kept on the window.
    EXPECT_EQ(ReadRegistry(QStringLiteral("Lang")), QStringLiteral("fr"));
}

TEST_F(LanguageTest, SwitchingBackAndForthTurnsEveryCaptionBack) {
    TModuleRelay* module = Board(2);
    Choose(0, nullptr);
    Rebuild(module);
    const auto french = Captions();
    // From here on the module is passed, so the switch re-applies the language to the existing
    // panels without building them again.
    Choose(1, module);
    const auto english = Captions();
    // Guards the later equality checks: if switching changed nothing, the round trip would pass
    // trivially.
    EXPECT_NE(english, french);
    EXPECT_EQ(Window->GroupBox3->title(), QStringLiteral("SETTINGS"));
    Choose(0, module);
    // Every caption must return exactly to its French text after a French, English, French round
    // trip.
    EXPECT_EQ(Captions(), french);
    EXPECT_EQ(Window->GroupBox3->title(), QStringLiteral("PARAMETRES"));
    Choose(1, module);
    EXPECT_EQ(Captions(), english);
}

TEST_F(LanguageTest, TheConnectButtonFollowsTheLanguage) {
    TModuleRelay* module = Board(2);
    Choose(1, nullptr);
    // Not connected, no board; then the board arrives.
    Window->SetConnectionCaption(QStringLiteral("CONNECT"));
    // The caption must survive both the build and the apply step, which the two checks below
    // verify separately.
    BuildChannelFrames(*Window, module, Window->Lang());
    EXPECT_EQ(Window->btcConnexion->text(), QStringLiteral("CONNECT"));
    ApplyLanguage(*Window, module, Window->Lang());
    EXPECT_EQ(Window->btcConnexion->text(), QStringLiteral("CONNECT"));
    // Connected.
    Window->SetConnectionCaption(QStringLiteral("DISCONNECT"));
    // A caption set in English is translated to French on the switch and back to English on the
    // next one.
    Choose(0, module);
    EXPECT_EQ(Window->btcConnexion->text(), QStringLiteral("DECONNECTER"));
    Choose(1, module);
    EXPECT_EQ(Window->btcConnexion->text(), QStringLiteral("DISCONNECT"));
    // Not connected.
    Window->SetConnectionCaption(QStringLiteral("CONNECT"));
    Choose(0, module);
    EXPECT_EQ(Window->btcConnexion->text(), QStringLiteral("CONNECTER"));
    Choose(1, module);
    EXPECT_EQ(Window->btcConnexion->text(), QStringLiteral("CONNECT"));

    // The board leaves: the main-window lists have no entry for the button's keys, yet the
    // button never shows one.
    Modules.clear();
    Rebuild(nullptr);
    EXPECT_EQ(Window->btcConnexion->text(), QStringLiteral("CONNECT"));
    Choose(0, nullptr);
    EXPECT_EQ(Window->btcConnexion->text(), QStringLiteral("CONNECTER"));
    // Starts from the French disconnect text, so the switch to English must translate in that
    // direction too, even without a board.
    Window->SetConnectionCaption(TTimingLink::DisconnectCaption(QStringLiteral("fr")));
    Choose(1, nullptr);
    EXPECT_EQ(Window->btcConnexion->text(), QStringLiteral("DISCONNECT"));
    // The design caption, before any connection, is translated like any other.
    Window->SetConnectionCaption(QStringLiteral("CONNEXION"));
    Choose(0, nullptr);
    // Choosing French leaves "CONNEXION" as it is.
    EXPECT_EQ(Window->btcConnexion->text(), QStringLiteral("CONNEXION"));
}

// With no board, the main-window list gives different captions from the panels' table, for example
// "CHANNEL" rather than "CHANNELS" and "Displaying" rather than "THEMES".
TEST_F(LanguageTest, WithoutABoardTheChoiceAppliesAtOnce) {
    Choose(1, nullptr);
    EXPECT_EQ(Window->CornerButton1->text(), QStringLiteral("CHANNEL"));
    EXPECT_EQ(Window->GroupBox3->title(), QStringLiteral("SETTINGS"));
    EXPECT_EQ(Window->gboxAffichage->title(), QStringLiteral("Displaying"));
    EXPECT_EQ(Window->lblNoRelayDetected->text(), QStringLiteral("No Relay Detected"));
    EXPECT_EQ(Window->ckReconnexionAuto->CaptionChecked(), QStringLiteral("Automatic Plug"));
    EXPECT_EQ(ReadRegistry(QStringLiteral("Lang")), QStringLiteral("en"));

    Choose(0, nullptr);
    EXPECT_EQ(Window->lblNoRelayDetected->text(),
              QStringLiteral("Mat\u00E9riel non d\u00E9tect\u00E9"));
    EXPECT_EQ(Window->lblLite->text(), QStringLiteral("CLAIR"));
    EXPECT_EQ(Window->lblDark->text(), QStringLiteral("FONCE"));
    EXPECT_EQ(Window->lblEtatLink->text(), QStringLiteral("NON CONNECT\u00E9"));
    EXPECT_EQ(Window->ckReconnexionAuto->CaptionChecked(),
              QStringLiteral("Reconnexion Automatique"));

    // A board arrives: its panels' table takes over.
    Rebuild(Board(2));
    // The same label changes from "FONCE" to "SOMBRE" once the board's table takes over.
    EXPECT_EQ(Window->lblDark->text(), QStringLiteral("SOMBRE"));
    EXPECT_EQ(Window->gboxAffichage->title(), QStringLiteral("COULEUR DE THEME"));
    EXPECT_EQ(Window->lblEtatLink->text(), QStringLiteral("NO CONNECTE"));
}

TEST_F(LanguageTest, NoSelectedLanguageMeansEnglish) {
    // An index of -1 (nothing selected) falls back to English: the code returned is "en", the
    // combo moves to item 1, "en" is stored, and the captions switch to English.
    Window->SetLanguageIndex(-1);
    EXPECT_EQ(cbLanguageChange(*Window, nullptr, -1), QStringLiteral("en"));
    EXPECT_EQ(Window->Lang(), QStringLiteral("en"));
    EXPECT_EQ(Window->LanguageIndex(), 1);
    EXPECT_EQ(ReadRegistry(QStringLiteral("Lang")), QStringLiteral("en"));
    EXPECT_EQ(Window->GroupBox3->title(), QStringLiteral("SETTINGS"));
}

TEST_F(LanguageTest, ACaptionWrittenWhileShownWaitsForTheNextActivation) {
    TModuleRelay* module = Board(2);
    Choose(0, nullptr);
    Rebuild(module);
    // Text written while the label is shown is displayed untranslated; only a later ApplyLanguage
    // translates it.
    Window->SetRelayLink(0, QStringLiteral("NO LINK"));
    EXPECT_EQ(Window->lblEtatLink->text(), QStringLiteral("NO LINK"));
    ApplyLanguage(*Window, module, QStringLiteral("fr"));
    EXPECT_EQ(Window->lblEtatLink->text(), QStringLiteral("NO CONNECTE"));
}

TEST_F(LanguageTest, TheOperatorsComboDrivesTheWholeChange) {
    // The window's own signal, as the front connects it.
    TModuleRelay* module = Board(2);
    Rebuild(module);
    // The lambda captures module by reference; the pointer is a local that stays alive until the
    // end of the test, after which no further signals are sent.
    QObject::connect(Window.get(), &TfrmMainFMX::cbLanguageChange, Window.get(),
                     [&](int _Index) { cbLanguageChange(*Window, module, _Index); });
    // Changing the combo alone, through the connected signal, must update the code, the panels and
    // the combo's own text.
    Window->cbLanguage->setCurrentIndex(1);
    EXPECT_EQ(Window->Lang(), QStringLiteral("en"));
    EXPECT_EQ(FindChannelFrame(*Window, 0)->Expander1->Caption(), QStringLiteral("CHANNEL1"));
    EXPECT_EQ(Window->cbLanguage->currentText(), QStringLiteral("English"));
}

TEST(WindowLanguageStart, ANewWindowStartsInTheSystemsLanguage) {
    // French panel captions are put in force first, so the expected result is known whatever the
    // system language turns out to be.
    TLangEngine::Global().Activate(ChannelPanelLang(), QStringLiteral("fr"));
    TfrmMainFMX window;
    const QString system = SystemUiLangCode();
    // Which branch runs depends on the machine's language setting; only one branch is checked per
    // run.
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
    // Showing the window translates the status label at once, but the settings page's label stays
    // "DARK" until that page is first opened at the click below.
    EXPECT_EQ(window.lblEtatLink->text(),
              TLangEngine::Global().Translate(QStringLiteral("NO LINK")));
    EXPECT_EQ(window.lblDark->text(), QStringLiteral("DARK"));
    window.CornerButton2Click();
    EXPECT_EQ(window.lblDark->text(), TLangEngine::Global().Translate(QStringLiteral("DARK")));
}

} // namespace
