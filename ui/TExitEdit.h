#pragma once
// A line edit that tells when it loses the focus to another control of its window (its "exit").
// Losing the focus because the whole window was deactivated, or to a popup, is no exit.

#include <QLineEdit>

class TExitEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TExitEdit(QWidget* _Parent = nullptr);

Q_SIGNALS:
    // After the edit's own focus-out handling (editingFinished comes first).
    void Exited();

protected:
    void focusOutEvent(QFocusEvent* _Event) override;
};
