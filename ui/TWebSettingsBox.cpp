/*
 * Builds the web page section with fixed geometry and keeps its texts in step with its state:
 * language, address in force, listening address, whether the command line holds it, and the two
 * codes. Every setter that touches shown text ends in WriteTexts, which rewrites all the captions
 * from that state, so setters may be called in any order. The address edit reports a change only
 * when its trimmed text differs from the address last set from outside. The new-codes button asks
 * through Confirm before it signals.
 */
#include "ui/TWebSettingsBox.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>

#include "ui/Fonts.h"
#include "ui/StyleName.h"
#include "ui/TWidgetCaption.h"

TWebSettingsBox::TWebSettingsBox(QWidget* _Parent) : TGroupBox(QString(), _Parent) {
    setObjectName(QStringLiteral("gboxWeb"));
    // Marked as data, like the labels and the button below, so the caption installer skips them
    // and WriteTexts alone writes their texts.
    setProperty(TWidgetCaption::DataProperty, true);
    SetStyleName(this, QStringLiteral("GroupBox1Style3"));
    setFont(RajdhaniFont(15, QFont::Bold));
    setFixedHeight(BoxHeight);
    const QFont font = RobotoFont(12);
    const auto label = [this, &font](const char* _Name, const QRect& _Geometry) {
        auto* l = new QLabel(this);
        l->setObjectName(QLatin1String(_Name));
        l->setProperty(TWidgetCaption::DataProperty, true);
        l->setFont(font);
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        l->setGeometry(_Geometry);
        return l;
    };
    // Labels at x 0, inputs from x 96, as in the other sections.
    lblWebAddress = label("lblWebAddress", {0, 32, 90, 22});
    edtWebAddress = new QLineEdit(this);
    edtWebAddress->setObjectName(QStringLiteral("edtWebAddress"));
    SetStyleName(edtWebAddress, QStringLiteral("Edit1Style1"));
    edtWebAddress->setFont(font);
    // Sixty characters at most.
    edtWebAddress->setMaxLength(60);
    edtWebAddress->setPlaceholderText(QStringLiteral("127.0.0.1:8080"));
    edtWebAddress->setGeometry(96, 32, 137, 22);
    // Told once the box is left or Enter pressed; the controller judges the text.
    connect(edtWebAddress, &QLineEdit::editingFinished, this, [this] {
        if (edtWebAddress->text().trimmed() != FAddressInForce) {
            Q_EMIT AddressEdited(edtWebAddress->text().trimmed());
        }
    });
    lblWebServed = label("lblWebServed", {241, 32, 337, 22});
    lblWebExposure = label("lblWebExposure", {96, 56, 482, 36});
    lblWebExposure->setWordWrap(true);
    lblWebExposure->setFont(RobotoFont(10));
    lblWebViewCode = label("lblWebViewCode", {96, 98, 150, 22});
    lblWebViewCode->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblWebControlCode = label("lblWebControlCode", {250, 98, 180, 22});
    lblWebControlCode->setTextInteractionFlags(Qt::TextSelectableByMouse);
    btnNewWebCodes = new QPushButton(this);
    btnNewWebCodes->setObjectName(QStringLiteral("btnNewWebCodes"));
    btnNewWebCodes->setProperty(TWidgetCaption::DataProperty, true);
    SetStyleName(btnNewWebCodes, QStringLiteral("CornerButton4Style1"));
    btnNewWebCodes->setFont(RajdhaniFont(12, QFont::Bold));
    btnNewWebCodes->setCursor(Qt::PointingHandCursor);
    btnNewWebCodes->setGeometry(436, 96, 120, 26);
    // A public member, so other code can replace the modal question. The click handler calls
    // whatever is assigned at the time of the click.
    Confirm = [this](const QString& _Question) {
        return QMessageBox::question(this, QStringLiteral("Marnox"), _Question) == QMessageBox::Yes;
    };
    // NewCodesAsked goes out only on a yes; a no or a closed box leaves the codes as they are.
    connect(btnNewWebCodes, &QPushButton::clicked, this, [this] {
        if (Confirm(Text("Faire de nouveaux codes ? Les codes actuels cesseront aussit\u00F4t de "
                         "fonctionner sur chaque tablette.",
                         "Make new codes? The current codes stop working at once on every "
                         "tablet."))) {
            Q_EMIT NewCodesAsked();
        }
    });
    // Written once here, so the box shows its English texts before any SetLang, because FLang
    // starts as "en".
    WriteTexts();
}

void TWebSettingsBox::SetAddress(const QString& _Text) {
    // The blocker silences the edit's signals during setText. FAddressInForce becomes the baseline
    // that the editingFinished handler compares with.
    const QSignalBlocker blocker(edtWebAddress);
    FAddressInForce = _Text;
    edtWebAddress->setText(_Text);
}

void TWebSettingsBox::SetServed(const QString& _Listening, bool _HeldByCommandLine) {
    FListening = _Listening;
    FHeld = _HeldByCommandLine;
    WriteTexts();
}

void TWebSettingsBox::SetCodes(const QString& _View, const QString& _Control) {
    FViewCode = _View;
    FControlCode = _Control;
    WriteTexts();
}

void TWebSettingsBox::SetLang(const QString& _Lang) {
    FLang = _Lang;
    WriteTexts();
}

QString TWebSettingsBox::Text(const char* _French, const char* _English) const {
    // Any language other than "fr" gets English. The literals are UTF-8, hence fromUtf8 for the
    // accented French ones.
    return QString::fromUtf8(FLang == QLatin1String("fr") ? _French : _English);
}

void TWebSettingsBox::WriteTexts() {
    setTitle(Text("PAGE WEB DE LA DIRECTION DE COURSE", "RACE-CONTROL WEB PAGE"));
    lblWebAddress->setText(Text("ADRESSE", "ADDRESS"));
    QString served = FListening.isEmpty()
                         ? Text("Arr\u00EAt\u00E9e", "Off")
                         : Text("Servie sur http://%1/", "Served on http://%1/").arg(FListening);
    if (FHeld) {
        served += Text(" (--web pour cette fois)", " (--web for this run)");
    }
    lblWebServed->setText(served);
    lblWebExposure->setText(
        Text("Vide : arr\u00EAt\u00E9e. 127.0.0.1 : cet ordinateur seul. 0.0.0.0 ou l'adresse "
             "d'une interface : qui a un "
             "code sur ce r\u00E9seau voit la page ; avec le code de commande, il change le "
             "drapeau.",
             "Empty: off. 127.0.0.1: this computer only. 0.0.0.0 or an interface's address: anyone "
             "on that "
             "network with a code sees the page; with the control code, sets the flag."));
    // An empty code leaves "View: " with nothing after it; codes come only through SetCodes.
    lblWebViewCode->setText(Text("Vue : %1", "View: %1").arg(FViewCode));
    lblWebControlCode->setText(Text("Commande : %1", "Control: %1").arg(FControlCode));
    btnNewWebCodes->setText(Text("NOUVEAUX CODES", "NEW CODES"));
}
