/*
 * Turns the view's warnings and errors into event-log error lines, with an error's detail after ":
 * " when one is given.
 */
#include "app/THeadlessView.h"

#include "app/TEventLog.h"

void THeadlessView::ShowWarning(const QString& _Text) {
    FLog.Error(_Text);
}

void THeadlessView::ShowError(const QString& _Text, const QString& _Detail) {
    FLog.Error(_Detail.isEmpty() ? _Text : _Text + QStringLiteral(": ") + _Detail);
}
