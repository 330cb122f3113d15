/*
 * Emits Exited after the base focus-out handling, except when the window deactivates or a popup
 * takes the focus.
 */
#include "ui/TExitEdit.h"

#include <QFocusEvent>

TExitEdit::TExitEdit(QWidget* _Parent) : QLineEdit(_Parent) {}

void TExitEdit::focusOutEvent(QFocusEvent* _Event) {
    QLineEdit::focusOutEvent(_Event);
    if (_Event->reason() != Qt::ActiveWindowFocusReason &&
        _Event->reason() != Qt::PopupFocusReason) {
        Q_EMIT Exited();
    }
}
