#include "presentation/TLangEngine.h"

#include <functional>
#include <map>
#include <memory>
#include <random>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class TFakeCaption : public TTranslatableCaption {
public:
    explicit TFakeCaption(QString _Text) : Text(std::move(_Text)) {}
    QString Caption() const override { return Text; }
    void SetCaption(const QString& _Text) override {
        Text = _Text;
        ++Writes;
        if (OnSet) {
            OnSet();
        }
    }

    QString Text;
    int Writes = 0;
    std::function<void()> OnSet;
};

// The designed captions of the window and of one channel panel, each on a fake control.
const QStringList DesignedCaptions{
    "DOSSIER",
    "Session",
    "NO LINK",
    "KORVANv3",
    "CANAUX",
    "No Relay Detected",
    "PARAMETRES",
    "LITE",
    "DARK",
    "Check the Link Status",
    "Affichage",
    "ADRESSE IP",
    "PORT",
    "CONNEXION",
    "CONNEXION KORVANv3",
    "Langue",
    u"Français"_s,
    "Anglais",
    "LOGICIEL CHRONO",
    "Temporisation",
    "En attente",
    "Start",
    "Jaune",
    "Rouge",
    "Damier",
    "Stop",
    "On",
    "Off",
    "TEST",
    "LINK",
    "Lancement",
    "rien",
};

class TFakeWindow {
public:
    explicit TFakeWindow(TLangEngine& _Engine) {
        for (const QString& s : DesignedCaptions) {
            FControls.emplace(s, std::make_unique<TFakeCaption>(s));
            _Engine.Show(FControls.at(s).get());
        }
    }
    // What the control designed with _Source shows now.
    QString Shown(const QString& _Source) const { return FControls.at(_Source)->Text; }
    int Writes() const {
        int n = 0;
        for (const auto& [s, c] : FControls) {
            n += c->Writes;
        }
        return n;
    }

private:
    std::map<QString, std::unique_ptr<TFakeCaption>> FControls;
};

void ExpectShown(const TFakeWindow& _W, const std::map<QString, QString>& _Expected) {
    for (const auto& [source, shown] : _Expected) {
        EXPECT_EQ(_W.Shown(source), shown) << source.toStdString();
    }
}

} // namespace

TEST(LangEngine, EnglishThroughTheChannelPanelTableAfterAFrenchStart) {
    TLangEngine engine;
    ASSERT_TRUE(engine.Activate(MainWindowLang(), "fr")); // a French system at start
    TFakeWindow w(engine);
    ExpectShown(w, {{"LITE", "CLAIR"},
                    {"DARK", "FONCE"},
                    {"No Relay Detected", u"Matériel non détecté"_s},
                    {"NO LINK", u"NON CONNECTé"_s},
                    {"PARAMETRES", "PARAMETRES"}});

    ASSERT_TRUE(engine.Activate(ChannelPanelLang(), "en")); // a board arrives, English chosen
    EXPECT_EQ(engine.ActiveCode(), "en");
    ExpectShown(w, {{"CANAUX", "CHANNELS"},
                    {"PARAMETRES", "SETTINGS"},
                    {"En attente", "in Waiting"},
                    {"Start", "Green Flag"},
                    {"Jaune", "Yellow Flag"},
                    {"Rouge", "Red Flag"},
                    {"Damier", "Chequered Flag"},
                    {"Stop", "Stop"},
                    {"On", "On"},
                    {"Off", "Off"},
                    {"Temporisation", "Timer"},
                    {"Affichage", "THEMES"},
                    {"LITE", "LITE"},
                    {"DARK", "DARK"},
                    {u"Français"_s, "French"},
                    {"Anglais", "English"},
                    {"NO LINK", "NO LINK"},
                    {"No Relay Detected", "No Relay Detected"},
                    {"DOSSIER", "FOLDER"},
                    {"KORVANv3", "TIMING"},
                    {"TEST", "TEST"}});
}

TEST(LangEngine, FrenchThroughTheChannelPanelTableAfterEnglish) {
    TLangEngine engine;
    engine.Activate(ChannelPanelLang(), "en");
    TFakeWindow w(engine);
    EXPECT_EQ(w.Shown("Affichage"), "THEMES");

    ASSERT_TRUE(engine.Activate(ChannelPanelLang(), "fr"));
    ExpectShown(w, {{"LITE", "CLAIR"},
                    {"DARK", "SOMBRE"},
                    {"Affichage", "COULEUR DE THEME"},
                    {"CANAUX", "CANAUX"},
                    {"PARAMETRES", "PARAMETRES"},
                    {"En attente", "En attente"},
                    {"Start", "Start"},
                    {"Temporisation", "Temporisation"},
                    {"No Relay Detected", u"Relais non détecté"_s},
                    {"NO LINK", "NO CONNECTE"},
                    {"DOSSIER", "DOSSIER"},
                    {"KORVANv3", "CHRONO"},
                    {u"Français"_s, u"Français"_s}});
}

TEST(LangEngine, AnySequenceOfListsShowsEachCaptionInTheLastOne) {
    // Switching back and forth never loses a caption's source: after every activation each
    // control shows the active list's translation of its designed caption, including controls
    // first shown along the way.
    struct List {
        const TLang* table;
        QString code;
    };
    const List lists[] = {{&MainWindowLang(), "fr"},
                          {&MainWindowLang(), "en"},
                          {&ChannelPanelLang(), "fr"},
                          {&ChannelPanelLang(), "en"}};
    std::mt19937 rng(2024);
    TLangEngine engine;
    std::vector<std::pair<QString, std::unique_ptr<TFakeCaption>>> controls;
    const TLang* table = nullptr;
    QString code;
    for (int step = 0; step < 400; ++step) {
        if (step % 10 == 0) {
            const QString source = DesignedCaptions[rng() % DesignedCaptions.size()];
            controls.emplace_back(source, std::make_unique<TFakeCaption>(source));
            engine.Show(controls.back().second.get());
        } else {
            const List& l = lists[rng() % std::size(lists)];
            ASSERT_TRUE(engine.Activate(*l.table, l.code));
            table = l.table;
            code = l.code;
        }
        for (const auto& [source, c] : controls) {
            const QString expected = table ? table->Translate(code, source) : source;
            ASSERT_EQ(c->Text, expected) << "step " << step << ": " << source.toStdString();
        }
    }
}

TEST(LangEngine, ConnectButtonCaptionsCrossOverThroughTheButtonEntries) {
    TLangEngine engine;
    engine.Activate(ChannelPanelLang(), "en");
    TFakeCaption connected("CONNEXION");
    TFakeCaption idle("CONNEXION");
    engine.Show(&connected);
    engine.Show(&idle);
    connected.Text = "DISCONNECT"; // written by the link while shown
    idle.Text = "CONNECT";

    const struct {
        QString code;
        QString connected;
        QString idle;
    } steps[] = {
        {"fr", "DECONNECTER", "CONNECTER"},
        {"fr", "DECONNECTER", "CONNECTER"}, // the same list again changes nothing
        {"en", "DISCONNECT", "CONNECT"},
        {"en", "DISCONNECT", "CONNECT"},
        {"fr", "DECONNECTER", "CONNECTER"},
    };
    for (const auto& s : steps) {
        ASSERT_TRUE(engine.Activate(ChannelPanelLang(), s.code));
        EXPECT_EQ(connected.Text, s.connected) << s.code.toStdString();
        EXPECT_EQ(idle.Text, s.idle) << s.code.toStdString();
    }
}

TEST(LangEngine, ACaptionWrittenWhileShownWaitsForTheNextActivation) {
    TLangEngine engine;
    engine.Activate(ChannelPanelLang(), "fr");
    TFakeCaption link("LINK");
    engine.Show(&link);
    EXPECT_EQ(link.Text, "LINK");

    link.Text = "NO LINK";
    EXPECT_EQ(link.Text, "NO LINK");
    engine.Activate(ChannelPanelLang(), "fr");
    EXPECT_EQ(link.Text, "NO CONNECTE");

    engine.Activate(ChannelPanelLang(), "en");
    EXPECT_EQ(link.Text, "NO LINK");
    link.Text = "LINK";
    engine.Activate(ChannelPanelLang(), "fr");
    EXPECT_EQ(link.Text, "LINK");
}

TEST(LangEngine, ACodeWithoutAListChangesNothing) {
    TLangEngine engine;
    TFakeCaption early("Start");
    engine.Show(&early);
    EXPECT_FALSE(engine.Activate(ChannelPanelLang(), "de"));
    EXPECT_FALSE(engine.HasActiveList());
    EXPECT_EQ(early.Text, "Start");

    engine.Activate(ChannelPanelLang(), "en");
    TFakeWindow w(engine);
    const int writes = w.Writes() + early.Writes;
    for (const char* code : {"de", "EN", "", "fr "}) {
        EXPECT_FALSE(engine.Activate(ChannelPanelLang(), code));
        EXPECT_FALSE(engine.Activate(TLang(), code));
    }
    EXPECT_EQ(engine.ActiveCode(), "en");
    EXPECT_EQ(engine.Translate("Start"), "Green Flag");
    EXPECT_EQ(w.Writes() + early.Writes, writes);
    EXPECT_EQ(w.Shown("Start"), "Green Flag");
}

TEST(LangEngine, OnlyShownControlsTakePartAndFirstShowTranslatesOnce) {
    TLangEngine engine;
    TFakeCaption hidden("Start");
    TFakeCaption beforeAnyList("Start");
    engine.Show(&beforeAnyList); // no list active: shown as designed
    EXPECT_EQ(beforeAnyList.Text, "Start");

    engine.Activate(ChannelPanelLang(), "en");
    EXPECT_EQ(hidden.Text, "Start"); // not shown yet: untouched
    EXPECT_EQ(beforeAnyList.Text, "Green Flag");

    engine.Show(&hidden);
    EXPECT_EQ(hidden.Text, "Green Flag");
    hidden.Text = "Start"; // written while shown
    engine.Show(&hidden);  // shown again: not a first show
    EXPECT_EQ(hidden.Text, "Start");

    // Registering a control that is already on screen leaves its caption until the next
    // activation.
    TFakeCaption onScreen("Jaune");
    engine.Register(&onScreen);
    EXPECT_EQ(onScreen.Text, "Jaune");
    engine.Activate(ChannelPanelLang(), "en");
    EXPECT_EQ(onScreen.Text, "Yellow Flag");
    EXPECT_EQ(hidden.Text, "Green Flag");

    engine.Unregister(&onScreen);
    engine.Activate(ChannelPanelLang(), "fr");
    EXPECT_EQ(onScreen.Text, "Yellow Flag");
    EXPECT_EQ(hidden.Text, "Start");
}

TEST(LangEngine, CaptionsAndEnginesMayGoInAnyOrder) {
    auto engine = std::make_unique<TLangEngine>();
    auto gone = std::make_unique<TFakeCaption>("Start");
    TFakeCaption stays("Start");
    engine->Show(gone.get());
    engine->Show(&stays);
    EXPECT_EQ(engine->RegisteredCount(), 2u);
    gone.reset();
    EXPECT_EQ(engine->RegisteredCount(), 1u);
    engine->Activate(ChannelPanelLang(), "en");
    EXPECT_EQ(stays.Text, "Green Flag");

    // A caption moves to the engine it registers with last.
    TLangEngine other;
    other.Register(&stays);
    EXPECT_FALSE(engine->IsRegistered(&stays));
    EXPECT_TRUE(other.IsRegistered(&stays));
    engine->Activate(ChannelPanelLang(), "fr");
    EXPECT_EQ(stays.Text, "Green Flag");

    auto outlives = std::make_unique<TFakeCaption>("Start");
    engine->Show(outlives.get());
    engine.reset();
    EXPECT_EQ(outlives->Engine(), nullptr);
    outlives.reset(); // must not reach the engine that went first
}

TEST(LangEngine, SettersMayChangeTheRegistrationsOrAskForAnotherList) {
    TLangEngine engine;
    engine.Activate(ChannelPanelLang(), "fr");

    // The first caption's setter destroys the second, shows a third and asks for French again.
    auto first = std::make_unique<TFakeCaption>("Start");
    auto second = std::make_unique<TFakeCaption>("Jaune");
    std::unique_ptr<TFakeCaption> third;
    engine.Show(first.get());
    engine.Show(second.get());
    bool once = true;
    first->OnSet = [&] {
        if (!once) {
            return;
        }
        once = false;
        second.reset();
        third = std::make_unique<TFakeCaption>("Rouge");
        engine.Show(third.get());
        EXPECT_EQ(third->Text, "Red Flag"); // the list being made active
        engine.Activate(ChannelPanelLang(), "fr");
    };

    engine.Activate(ChannelPanelLang(), "en");
    // The French list asked from inside ran after the English one.
    EXPECT_EQ(engine.ActiveCode(), "fr");
    EXPECT_EQ(first->Text, "Start");
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->Text, "Rouge");
    EXPECT_EQ(engine.RegisteredCount(), 2u);
}
