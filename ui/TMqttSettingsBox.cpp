/*
 * Lays out labels, line edits and two check labels at fixed coordinates inside a TGroupBox, then
 * writes every text in the current language. Values come in through SetSettings, which also keeps
 * them as the snapshot FShown. Each finished edit or box click calls EmitIfChanged, which compares
 * Settings() with FShown and emits Changed only when they differ. The status label is shared:
 * SetStatus writes the caller's text and drops any note, while SetNote keeps its note so
 * WriteTexts can write it again after SetLang.
 */
#include "ui/TMqttSettingsBox.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

#include "ui/Fonts.h"
#include "ui/StyleName.h"
#include "ui/TGraphicCheckLabel.h"
#include "ui/TWidgetCaption.h"

namespace {

// Rows sit at y 32, 58 and 84, 26 px apart: a 22 px row plus a 4 px gap.
constexpr int RowHeight = 22;
// The left labels are 90 px wide, which leaves a 6 px gap before the fields.
constexpr int InputX = 96;
// A URL, a path: long enough to read, cut by the field otherwise.
constexpr int MaxFieldLength = 1024;

// Only exactly "fr" selects French. Any other value, including an empty one, gives English.
QString Text(const QString& _Lang, const char* _Fr, const char* _En) {
    return _Lang == QLatin1String("fr") ? QString::fromUtf8(_Fr) : QString::fromUtf8(_En);
}

} // namespace

TMqttSettingsBox::TMqttSettingsBox(QWidget* _Parent)
    : TGroupBox(QStringLiteral("R\u00C9SEAU MQTT"), _Parent) {
    setObjectName(QStringLiteral("gboxMqtt"));
    SetStyleName(this, QStringLiteral("GroupBox1Style3"));
    setProperty(TWidgetCaption::DataProperty, true);
    setFont(RajdhaniFont(15, QFont::Bold));
    setFixedHeight(BoxHeight);
    const QFont font = RobotoFont(12);
    // Each helper creates a child of the box, tags it with TWidgetCaption::DataProperty, sets the
    // shared font and places it. font is captured by reference but used only while the constructor
    // runs.
    const auto label = [this, &font](const char* _Name, int _X, int _Y, int _W) {
        auto* l = new QLabel(this);
        l->setObjectName(QLatin1String(_Name));
        l->setProperty(TWidgetCaption::DataProperty, true);
        l->setFont(font);
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        l->setGeometry(_X, _Y, _W, RowHeight);
        return l;
    };
    const auto edit = [this, &font](const char* _Name, int _X, int _Y, int _W) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(_Name));
        e->setProperty(TWidgetCaption::DataProperty, true);
        SetStyleName(e, QStringLiteral("Edit1Style1"));
        e->setFont(font);
        e->setMaxLength(MaxFieldLength);
        e->setGeometry(_X, _Y, _W, RowHeight);
        // editingFinished fires on Return or when the field loses focus, which is when the change
        // is checked.
        connect(e, &QLineEdit::editingFinished, this, &TMqttSettingsBox::EmitIfChanged);
        return e;
    };
    const auto check = [this, &font](const char* _Name, int _X, int _W) {
        auto* c = new TGraphicCheckLabel(this);
        c->setObjectName(QLatin1String(_Name));
        c->setProperty(TWidgetCaption::DataProperty, true);
        c->setFont(font);
        c->setGeometry(_X, 110, _W, 30);
        // clicked, unlike toggled, is not emitted by setChecked, so SetSettings filling the boxes
        // never reaches EmitIfChanged.
        connect(c, &QAbstractButton::clicked, this, &TMqttSettingsBox::EmitIfChanged);
        return c;
    };
    lblMqttUrl = label("lblMqttUrl", 0, 32, 90);
    edtMqttUrl = edit("edtMqttUrl", InputX, 32, 290);
    edtMqttUrl->setPlaceholderText(QStringLiteral("mqtt://user@host:1883"));
    lblMqttNode = label("lblMqttNode", 396, 32, 60);
    edtMqttNode = edit("edtMqttNode", 458, 32, 120);
    // The node and follow fields are capped at 32 characters, overriding the 1024 that edit() set.
    edtMqttNode->setMaxLength(32);
    lblMqttPasswordFile = label("lblMqttPasswordFile", 0, 58, 90);
    edtMqttPasswordFile = edit("edtMqttPasswordFile", InputX, 58, 200);
    lblMqttCaFile = label("lblMqttCaFile", 306, 58, 40);
    edtMqttCaFile = edit("edtMqttCaFile", 348, 58, 230);
    lblMqttFollow = label("lblMqttFollow", 0, 84, 90);
    edtMqttFollow = edit("edtMqttFollow", InputX, 84, 120);
    edtMqttFollow->setMaxLength(32);
    ckMqttCommands = check("ckMqttCommands", InputX, 210);
    ckMqttDiscovery = check("ckMqttDiscovery", 316, 262);
    // Spans x 96 to 578, the right edge shared by the node and CA fields (458 + 120 and 348 +
    // 230). Word wrap lets a long verdict take several lines.
    lblMqttStatus = label("lblMqttStatus", InputX, 142, 482);
    lblMqttStatus->setWordWrap(true);
    WriteTexts();
}

void TMqttSettingsBox::SetSettings(const TMqttSettings& _Settings) {
    // Blocks only the box's own signals, so Changed cannot be emitted while the fields are filled.
    const QSignalBlocker blocker(this);
    edtMqttUrl->setText(_Settings.Url);
    edtMqttNode->setText(_Settings.Node);
    edtMqttPasswordFile->setText(_Settings.PasswordFile);
    edtMqttCaFile->setText(_Settings.CaFile);
    edtMqttFollow->setText(_Settings.Follow);
    ckMqttCommands->setChecked(_Settings.Commands);
    ckMqttDiscovery->setChecked(_Settings.Discovery);
    // The snapshot is read back through Settings(), so it is trimmed like later reads. If the
    // stored Url is " a ", FShown.Url is "a", and leaving the field untouched emits nothing.
    FShown = Settings();
}

TMqttSettings TMqttSettingsBox::Settings() const {
    TMqttSettings settings;
    // Trimming makes an edit that only adds surrounding spaces equal to the snapshot.
    settings.Url = edtMqttUrl->text().trimmed();
    settings.Node = edtMqttNode->text().trimmed();
    settings.PasswordFile = edtMqttPasswordFile->text().trimmed();
    settings.CaFile = edtMqttCaFile->text().trimmed();
    settings.Follow = edtMqttFollow->text().trimmed();
    settings.Commands = ckMqttCommands->isChecked();
    settings.Discovery = ckMqttDiscovery->isChecked();
    return settings;
}

void TMqttSettingsBox::SetStatus(const QString& _Text, bool _Error) {
    // Dropping the note keeps a later WriteTexts, for example after SetLang, from overwriting the
    // caller's text.
    FNote.reset();
    lblMqttStatus->setText(_Text);
    lblMqttStatus->setToolTip(_Text);
    // The error look is set directly as a colour; the property only records the state.
    lblMqttStatus->setProperty("error", _Error);
    lblMqttStatus->setStyleSheet(_Error ? QStringLiteral("color: #F24E42;") : QString());
}

void TMqttSettingsBox::SetNote(TMqttNote _Note) {
    // Clears the text and error look first, then WriteTexts writes the note in the current
    // language.
    SetStatus(QString(), false);
    FNote = _Note;
    WriteTexts();
}

QString TMqttSettingsBox::Status() const {
    return lblMqttStatus->text();
}

void TMqttSettingsBox::SetLang(const QString& _Lang) {
    FLang = _Lang;
    WriteTexts();
}

void TMqttSettingsBox::EmitIfChanged() {
    const TMqttSettings now = Settings();
    if (now == FShown) {
        return;
    }
    // The snapshot is updated before emitting, so a receiver that reads the box back finds no
    // difference.
    FShown = now;
    Q_EMIT Changed(now);
}

void TMqttSettingsBox::WriteTexts() {
    setTitle(Text(FLang, "RÉSEAU MQTT", "MQTT NETWORK"));
    lblMqttUrl->setText(Text(FLang, "BROKER", "BROKER"));
    lblMqttNode->setText(Text(FLang, "NŒUD", "NODE"));
    lblMqttPasswordFile->setText(Text(FLang, "MOT DE PASSE", "PASSWORD"));
    edtMqttPasswordFile->setPlaceholderText(
        Text(FLang, "fichier du mot de passe", "password file"));
    // The same text in both languages.
    lblMqttCaFile->setText(QStringLiteral("CA"));
    edtMqttCaFile->setPlaceholderText(Text(FLang, "mqtts : fichier CA", "mqtts: CA file"));
    lblMqttFollow->setText(Text(FLang, "SUIVRE", "FOLLOW"));
    edtMqttFollow->setPlaceholderText(Text(FLang, "nœud du chef", "leader's node"));
    edtMqttNode->setPlaceholderText(Text(FLang, "nom d'hôte", "host name"));
    ckMqttCommands->SetCaption(Text(FLang, "Accepter les commandes", "Accept commands"));
    ckMqttDiscovery->SetCaption(
        Text(FLang, "Découverte Home Assistant", "Home Assistant discovery"));
    // Without a note, the label keeps whatever SetStatus last wrote.
    if (FNote) {
        // mnStored gets the stored text; the other value, mnDemo, gets the demo text.
        const QString note = *FNote == TMqttNote::mnStored
                                 ? Text(FLang, "Enregistré : pris en compte au prochain démarrage.",
                                        "Stored: applies at the next start.")
                                 : Text(FLang, "Démo : les réglages MQTT ne sont pas enregistrés.",
                                        "Demo: the MQTT settings are not stored.");
        lblMqttStatus->setText(note);
        lblMqttStatus->setToolTip(note);
    }
}
