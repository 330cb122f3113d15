/*
 * Attaches one translation adapter to each translatable control, or to each item of a combo box or
 * tab bar, as a child of that control, so the adapter goes when the control does. InstallAll walks
 * a widget tree and skips controls marked as data and items that already have an adapter. Each
 * adapter reads and writes its control's text by the control's type. It registers with the global
 * language engine on the control's first show, or at once if the control is already visible.
 */
#include "ui/TWidgetCaption.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>

#include "ui/TExpander.h"
#include "ui/TGraphicCheckLabel.h"
#include "ui/TGroupBox.h"

namespace {

// An edit of the program's own, not the text field of a spin or combo box.
bool PromptedEdit(const QWidget* _Widget) {
    const QWidget* parent = _Widget->parentWidget();
    // Only a QLineEdit counts, and only when its parent is neither a spin box nor a combo box; an
    // edit with no parent counts too.
    return qobject_cast<const QLineEdit*>(_Widget) != nullptr &&
           (parent == nullptr || (qobject_cast<const QAbstractSpinBox*>(parent) == nullptr &&
                                  qobject_cast<const QComboBox*>(parent) == nullptr));
}

bool Translatable(const QWidget* _Widget) {
    if (qobject_cast<const TGraphicCheckLabel*>(_Widget) != nullptr ||
        _Widget->property(TWidgetCaption::TextByCodeProperty).toBool()) {
        return false; // their captions follow the language code, not the list
    }
    return PromptedEdit(_Widget) || qobject_cast<const QLabel*>(_Widget) != nullptr ||
           qobject_cast<const QAbstractButton*>(_Widget) != nullptr ||
           qobject_cast<const TGroupBox*>(_Widget) != nullptr ||
           qobject_cast<const QGroupBox*>(_Widget) != nullptr ||
           qobject_cast<const TExpander*>(_Widget) != nullptr;
}

void InstallOn(QWidget* _Widget) {
    // A data-marked control is skipped whole, items included, so a combo box of data keeps the
    // texts code gave it.
    if (_Widget->property(TWidgetCaption::DataProperty).toBool()) {
        return;
    }
    // Combo boxes and tab bars get one adapter per item and none for themselves. Items added later
    // get theirs on the next InstallAll, since Has skips the ones already covered.
    if (auto* combo = qobject_cast<QComboBox*>(_Widget)) {
        for (int i = 0; i < combo->count(); ++i) {
            if (!TWidgetCaption::Has(combo, i)) {
                new TWidgetCaption(combo, i);
            }
        }
        return;
    }
    if (auto* tabs = qobject_cast<QTabBar*>(_Widget)) {
        for (int i = 0; i < tabs->count(); ++i) {
            if (!TWidgetCaption::Has(tabs, i)) {
                new TWidgetCaption(tabs, i);
            }
        }
        return;
    }
    if (Translatable(_Widget) && !TWidgetCaption::Has(_Widget)) {
        new TWidgetCaption(_Widget);
    }
}

} // namespace

TWidgetCaption::TWidgetCaption(QWidget* _Control, int _Item)
    : QObject(_Control), FControl(_Control), FItem(_Item) {
    // A hidden control is watched until its first Show, and registration waits until then.
    if (_Control->isVisible()) {
        Shown();
    } else {
        _Control->installEventFilter(this);
    }
}

QString TWidgetCaption::Caption() const {
    // The casts run in a fixed order, per-item controls first. A control of none of these types
    // has an empty caption, and SetCaption leaves it unchanged.
    if (auto* combo = qobject_cast<QComboBox*>(FControl)) {
        return combo->itemText(FItem);
    }
    if (auto* tabs = qobject_cast<QTabBar*>(FControl)) {
        return tabs->tabText(FItem);
    }
    if (auto* label = qobject_cast<QLabel*>(FControl)) {
        return label->text();
    }
    if (auto* edit = qobject_cast<QLineEdit*>(FControl)) {
        return edit->placeholderText();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(FControl)) {
        return button->text();
    }
    if (auto* box = qobject_cast<TGroupBox*>(FControl)) {
        return box->title();
    }
    if (auto* box = qobject_cast<QGroupBox*>(FControl)) {
        return box->title();
    }
    if (auto* expander = qobject_cast<TExpander*>(FControl)) {
        return expander->Caption();
    }
    return {};
}

void TWidgetCaption::SetCaption(const QString& _Text) {
    if (auto* combo = qobject_cast<QComboBox*>(FControl)) {
        combo->setItemText(FItem, _Text);
    } else if (auto* tabs = qobject_cast<QTabBar*>(FControl)) {
        tabs->setTabText(FItem, _Text);
    } else if (auto* label = qobject_cast<QLabel*>(FControl)) {
        label->setText(_Text);
    } else if (auto* edit = qobject_cast<QLineEdit*>(FControl)) {
        edit->setPlaceholderText(_Text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(FControl)) {
        button->setText(_Text);
    } else if (auto* box = qobject_cast<TGroupBox*>(FControl)) {
        box->setTitle(_Text);
    } else if (auto* box = qobject_cast<QGroupBox*>(FControl)) {
        box->setTitle(_Text);
    } else if (auto* expander = qobject_cast<TExpander*>(FControl)) {
        expander->SetCaption(_Text);
    }
}

void TWidgetCaption::InstallAll(QWidget* _Root) {
    InstallOn(_Root);
    // findChildren searches recursively, so every descendant is visited, not only the direct
    // children.
    for (QWidget* child : _Root->findChildren<QWidget*>()) {
        InstallOn(child);
    }
}

bool TWidgetCaption::Has(const QWidget* _Control, int _Item) {
    // Only direct children are searched, where adapters live. The default -1 matches a control's
    // own adapter; an item index matches that item's.
    for (const QObject* child : _Control->children()) {
        const auto* caption = qobject_cast<const TWidgetCaption*>(child);
        if (caption != nullptr && caption->FItem == _Item) {
            return true;
        }
    }
    return false;
}

bool TWidgetCaption::eventFilter(QObject* _Watched, QEvent* _Event) {
    if (_Watched == FControl && _Event->type() == QEvent::Show) {
        // Removed before Shown, so later hides and shows of the control register nothing again.
        FControl->removeEventFilter(this);
        Shown();
    }
    // Always false, so the control still handles its Show as usual.
    return false;
}

void TWidgetCaption::Shown() {
    // Translated once through the list active now, then refreshed with every activation.
    TLangEngine::Global().Show(this);
}
