#pragma once
// The console front: the controller's view without a window, writing messages as error lines
// of the event log.

#include "app/TSettingsView.h"

class TEventLog;

class THeadlessView : public TSettingsView {
public:
    explicit THeadlessView(TEventLog& _Log) : FLog(_Log) {}

    void ShowWarning(const QString& _Text) override;
    void ShowError(const QString& _Text, const QString& _Detail = {}) override;

private:
    TEventLog& FLog;
};
