/*
 * Collects every text a window shows, together with the width it is drawn in, by walking the
 * visible widget tree from the window down. Walk picks the text and the rectangle it gets for each
 * widget kind it knows. Add measures that text with the widget's font, clips the rectangle through
 * the widget's ancestors with Visible, and names the widget with PathOf by object names from the
 * window. ShownTexts starts the walk. TextsThatDoNotFit then turns the collected records into one
 * message per text that is wider than its room or drawn in a face outside PackagedFamilies.
 */
#include "tests/program/WindowTexts.h"

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>

#include "ui/TExpander.h"
#include "ui/TGraphicCheckLabel.h"
#include "ui/TGroupBox.h"
#include "ui/TMenuButton.h"

namespace {

// Names the widget by its chain of ancestors below _Window, each by object name or, when unnamed,
// by class name. For an unnamed QLabel inside a widget named "page" this gives "page/QLabel", and
// for the window itself it gives an empty string.
QString PathOf(const QWidget* _Widget, const QWidget* _Window) {
    QString path;
    for (const QWidget* w = _Widget; w != nullptr && w != _Window; w = w->parentWidget()) {
        const QString name = w->objectName().isEmpty()
                                 ? QString::fromLatin1(w->metaObject()->className())
                                 : w->objectName();
        // Prepending builds the path root-first while the loop climbs leaf-first. The slash
        // follows every name except the first one added, which ends the path.
        path.prepend(path.isEmpty() ? name : name + u'/');
    }
    return path;
}

// _Rect (in _Widget's coordinates) as far as the widgets around it let it show. A scroll
// area's content is not clipped by its viewport: what lies below the fold scrolls into view.
QRect Visible(const QWidget* _Widget, QRect _Rect) {
    const QWidget* w = _Widget;
    while (w->parentWidget() != nullptr) {
        // Each step clips the rect to the current widget in that widget's own coordinates, then
        // moves it into the parent's coordinates by the widget's position. For example, x 4 to 116
        // in a label at x 10 becomes 14 to 126, then 14 to 100 after a 100 px parent clips it, for
        // a width of 86.
        _Rect &= w->rect();
        const QWidget* parent = w->parentWidget();
        const auto* area = parent->parentWidget() != nullptr
                               ? qobject_cast<const QAbstractScrollArea*>(parent->parentWidget())
                               : nullptr;
        // Stopping here leaves the rect in the coordinates of the viewport's child, which is
        // harmless because only its width is used afterwards.
        if (area != nullptr && area->viewport() == parent) {
            break;
        }
        _Rect.translate(w->pos());
        w = parent;
    }
    return _Rect;
}

void Add(std::vector<TShownText>& _Texts, const QWidget* _Widget, const QWidget* _Window,
         const QString& _Text, const QRect& _Room, const QString& _Which = {}) {
    // Unset captions, items and prompts give no record.
    if (_Text.isEmpty()) {
        return;
    }
    const QFontMetrics metrics(_Widget->font());
    QString where = PathOf(_Widget, _Window);
    if (!_Which.isEmpty()) {
        where += u'[' + _Which + u']';
    }
    // QFontInfo reports the family actually matched for the font, so a face that is asked for but
    // not installed shows up as whatever replaced it.
    _Texts.push_back({where, _Text, QFontInfo(_Widget->font()).family(),
                      metrics.horizontalAdvance(_Text), Visible(_Widget, _Room).width()});
}

// Fills a style option with the button's text, icon and icon size, so the style computes the same
// contents rectangle it paints the button's caption in.
QRect ButtonContents(const QAbstractButton* _Button, QStyle::SubElement _Element) {
    QStyleOptionButton option;
    option.initFrom(_Button);
    option.text = _Button->text();
    option.icon = _Button->icon();
    option.iconSize = _Button->iconSize();
    return _Button->style()->subElementRect(_Element, &option, _Button);
}

void Walk(std::vector<TShownText>& _Texts, QWidget* _Widget, const QWidget* _Window) {
    // Polishing first lets the style set the widget's final font before anything is measured.
    _Widget->ensurePolished();
    if (auto* label = qobject_cast<QLabel*>(_Widget)) {
        // Word-wrapped labels have no single line to measure, and pixmap labels show the pixmap in
        // place of text, so both are skipped.
        if (!label->wordWrap() && label->pixmap().isNull()) {
            const int m = label->margin();
            // The margin applies on every side, but only its horizontal part narrows the room.
            Add(_Texts, label, _Window, label->text(), label->contentsRect().adjusted(m, 0, -m, 0));
        }
    } else if (auto* check = qobject_cast<TGraphicCheckLabel*>(_Widget)) {
        // Both captions are measured against the same rect, tagged [checked] and [unchecked], so
        // the caption of either state must fit.
        Add(_Texts, check, _Window, check->CaptionChecked(), check->CaptionRect(),
            QStringLiteral("checked"));
        Add(_Texts, check, _Window, check->CaptionUnchecked(), check->CaptionRect(),
            QStringLiteral("unchecked"));
    } else if (auto* menu = qobject_cast<TMenuButton*>(_Widget)) {
        Add(_Texts, menu, _Window, menu->text(), menu->CaptionRect());
    } else if (auto* radio = qobject_cast<QRadioButton*>(_Widget)) {
        Add(_Texts, radio, _Window, radio->text(),
            ButtonContents(radio, QStyle::SE_RadioButtonContents));
    } else if (auto* push = qobject_cast<QPushButton*>(_Widget)) {
        Add(_Texts, push, _Window, push->text(),
            ButtonContents(push, QStyle::SE_PushButtonContents));
    } else if (auto* box = qobject_cast<TGroupBox*>(_Widget)) {
        Add(_Texts, box, _Window, box->title(), box->CaptionRect());
    } else if (auto* expander = qobject_cast<TExpander*>(_Widget)) {
        Add(_Texts, expander, _Window, expander->Caption(), expander->CaptionRect());
    } else if (auto* combo = qobject_cast<QComboBox*>(_Widget)) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        option.frame = combo->hasFrame();
        // The edit field is the room every item gets, since the current item is drawn there. Each
        // item is tagged with its index, as in "box[2]".
        const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                           QStyle::SC_ComboBoxEditField, combo);
        for (int i = 0; i < combo->count(); ++i) {
            Add(_Texts, combo, _Window, combo->itemText(i), field, QString::number(i));
        }
    } else if (auto* edit = qobject_cast<QLineEdit*>(_Widget)) {
        // The prompt goes where the text would: the style's contents, the text margins and the
        // edit's own 2 px each side.
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.rect = edit->contentsRect();
        option.lineWidth =
            edit->hasFrame()
                ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit)
                : 0;
        option.midLineWidth = 0;
        option.state |= QStyle::State_Sunken;
        const QRect contents = edit->style()
                                   ->subElementRect(QStyle::SE_LineEditContents, &option, edit)
                                   .marginsRemoved(edit->textMargins())
                                   .adjusted(2, 0, -2, 0);
        Add(_Texts, edit, _Window, edit->placeholderText(), contents, QStringLiteral("prompt"));
    }
    // Only visible children that are not separate windows are followed, so hidden pages and
    // everything under them are left out.
    for (QObject* child : _Widget->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget != nullptr && !widget->isWindow() && widget->isVisible()) {
            Walk(_Texts, widget, _Window);
        }
    }
}

} // namespace

// Paths come out relative to _Window, and the window itself is measured too.
std::vector<TShownText> ShownTexts(QWidget* _Window) {
    std::vector<TShownText> texts;
    Walk(texts, _Window, _Window);
    return texts;
}

const QStringList& PackagedFamilies() {
    static const QStringList families{QStringLiteral("Roboto"), QStringLiteral("Roboto Condensed"),
                                      QStringLiteral("Play"), QStringLiteral("Rajdhani")};
    return families;
}

QStringList TextsThatDoNotFit(const std::vector<TShownText>& _Texts) {
    QStringList faults;
    for (const TShownText& t : _Texts) {
        // A text that fits is still reported when its face is not in the list.
        if (t.Width > t.Room || !PackagedFamilies().contains(t.Family)) {
            // Passing Where and Text to one arg call replaces %1 and %2 in a single pass, so a
            // percent sign followed by a digit inside a path or text is not taken by the later
            // arguments. With Width 130 and Room 112 this gives: page/QLabel: "Start" is 130 px in
            // Roboto, room 112 px.
            faults << QStringLiteral("%1: \"%2\" is %3 px in %4, room %5 px")
                          .arg(t.Where, t.Text)
                          .arg(t.Width)
                          .arg(t.Family)
                          .arg(t.Room);
        }
    }
    return faults;
}
