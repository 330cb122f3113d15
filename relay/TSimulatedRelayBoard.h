#pragma once
// A relay board in software: a 16C0:05DF device whose product string names its size
// ("USBRelay8"), that answers the identifier read like the real boards (report number, then
// five identifier characters, 0, 0, relay bitmask) and obeys the four switching commands and
// 0xFA (a new identifier, read back from then on). It keeps its relay states and every report
// it received, so tests, the window and the log can show them. It lives in a
// TSimulatedBoardSource and reaches the program through the controller exactly like a real
// board. Faults of real boards can be played: a reset or a stuck relay (Glitch), a relay
// driver that no longer switches (SetStuck), firmware without 0xFA (SetAcceptsNewId).

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include "relay/RelayProtocol.h"
#include "relay/hid/THidDevice.h"

class TSimulatedBoardSource;

class TSimulatedRelayBoard : public QObject, public THidDevice {
    Q_OBJECT
public:
    // Plugging in and out go through the source that made the board.
    void Plug();
    void Unplug();
    bool IsPlugged() const { return FPlugged; }

    const QString& Identifier() const { return FIdentifier; }
    int RelayCount() const { return FRelayCount; }
    // Bit n-1 set when relay n is on.
    std::uint8_t RelayMask() const { return FRelayMask; }
    bool RelayOn(int _NumRelay) const;

    // Every set-feature report received, all its bytes, oldest first.
    const QList<QByteArray>& Reports() const { return FReports; }
    void ClearReports() { FReports.clear(); }
    // Get-feature requests answered (the identifier read, which also carries the relays).
    int IdentifierReads() const { return FIdentifierReads; }

    // The relays change by themselves (a reset on a power glitch: 0).
    void Glitch(std::uint8_t _Mask) { SetMask(_Mask & AllRelays()); }
    // Commands are received but switch nothing.
    void SetStuck(bool _Stuck) { FStuck = _Stuck; }
    // False: 0xFA is received but the identifier stays.
    void SetAcceptsNewId(bool _Accepts) { FAcceptsNewId = _Accepts; }

    // The feature-report length the board declares; another value serves tests of odd
    // devices.
    void SetReportLength(int _Length) { FReportLength = _Length; }

    int FeatureReportByteLength() override { return FReportLength; }

Q_SIGNALS:
    void RelaysChanged(std::uint8_t _Mask);

protected:
    bool DoGetFeature(std::span<std::uint8_t> _Report) override;
    bool DoSetFeature(std::span<const std::uint8_t> _Report) override;

private:
    friend class TSimulatedBoardSource;
    TSimulatedRelayBoard(TSimulatedBoardSource* _Source, QString _Identifier, int _RelayCount);

    // Reachable: plugged in, and this device object is the one of the current plug.
    bool Reachable() const;
    void SetMask(std::uint8_t _Mask);
    std::uint8_t AllRelays() const { return static_cast<std::uint8_t>((1u << FRelayCount) - 1); }

    TSimulatedBoardSource* FSource;
    QString FIdentifier;
    int FRelayCount;
    int FReportLength = BoardReportLength;
    std::uint8_t FRelayMask = 0;
    bool FPlugged = false;
    QByteArray FPlugPath;     // path of the current plug
    QByteArray FAcquiredPath; // path under which the controller holds the board, or empty
    QList<QByteArray> FReports;
    int FIdentifierReads = 0;
    bool FStuck = false;
    bool FAcceptsNewId = true;
};
