#pragma once
// The web page of a run, as the operator sets it: served on --web's address when given, else on
// the address stored on the settings page (none: off); a new stored address is served at once;
// the access codes shown and renewed while the page is off as well as while it is served.

#include <memory>
#include <optional>

#include <QObject>
#include <QString>

#include "common/TClock.h"
#include "web/TWebAccess.h"

class TMainController;
class TWebServer;

class TWebFront : public QObject {
    Q_OBJECT

public:
    // _RunAddress / _RunPort: --web's, for this run (the stored address is then not served).
    // _Controller must outlive the front; the lock-out counts on _Clock.
    TWebFront(TMainController& _Controller, std::optional<QString> _RunAddress,
              std::optional<quint16> _RunPort, TClock& _Clock = TClock::System(),
              QObject* _Parent = nullptr);
    ~TWebFront() override;

    // Serves the run's address, else the stored one when usable. A failure is reported through
    // the controller; the lights go on without the page.
    void Start();
    // The operator's new address ([ADDR:]PORT, empty: off): saved, then served at once unless
    // --web holds the run. False (nothing changed) when the controller refused it.
    bool SetAddress(const QString& _Text);
    // Two new codes, stored; the old ones stop working at once. Reported when they cannot be
    // stored.
    void RenewCodes();

    TWebCodes Codes() const;
    // "ADDR:PORT" being served ([IPv6]:PORT), empty when off.
    const QString& Listening() const { return FListening; }
    // Whether --web decides this run's address.
    bool HeldByCommandLine() const { return FRunPort.has_value(); }
    TMainController& Controller() const { return FController; }
    // The server while serving, else null.
    TWebServer* Server() const { return FServer.get(); }

Q_SIGNALS:
    // What is served or the codes changed.
    void Changed();

private:
    void Serve(const QString& _Address, quint16 _Port);
    void Stop();

    TMainController& FController;
    std::optional<QString> FRunAddress;
    std::optional<quint16> FRunPort;
    TClock& FClock;
    TWebAccess FAccess; // the codes while nothing is served
    std::unique_ptr<TWebServer> FServer;
    QString FListening;
};
