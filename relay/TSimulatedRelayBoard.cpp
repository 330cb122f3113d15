/*
 * Answers feature requests as a relay board would, but only while it is reachable through the plug
 * the controller holds. A get returns the identifier and the relay mask; a set is logged, then
 * either stores a new identifier or switches relays unless stuck. Every relay change goes through
 * SetMask, which emits RelaysChanged only when the mask really changes. Plugging and unplugging
 * are delegated to the owning source, which keeps the paths Reachable checks.
 */
#include "relay/TSimulatedRelayBoard.h"

#include <algorithm>

#include "relay/RelayProtocol.h"
#include "relay/TSimulatedBoardSource.h"

namespace {

THidDeviceInfo BoardInfo(int _RelayCount) {
    THidDeviceInfo info;
    info.VendorID = RelayVendorID;
    info.ProductID = RelayProductID;
    info.Manufacturer = QStringLiteral("www.dcttech.com");
    info.Product = QStringLiteral("USBRelay%1").arg(_RelayCount);
    info.UsagePage = 0xFF00;
    info.Usage = 0x01;
    info.InterfaceNumber = 0;
    return info;
}

} // namespace

// The count is clamped to 1..8 so the mask fits a byte: 12 becomes 8 and the product string reads
// "USBRelay8".
TSimulatedRelayBoard::TSimulatedRelayBoard(TSimulatedBoardSource* _Source, QString _Identifier,
                                           int _RelayCount)
    : THidDevice(BoardInfo(std::clamp(_RelayCount, 1, 8))), FSource(_Source),
      FIdentifier(std::move(_Identifier)), FRelayCount(std::clamp(_RelayCount, 1, 8)) {}

void TSimulatedRelayBoard::Plug() {
    FSource->Plug(this);
}

void TSimulatedRelayBoard::Unplug() {
    FSource->Unplug(this);
}

bool TSimulatedRelayBoard::RelayOn(int _NumRelay) const {
    return _NumRelay >= 1 && _NumRelay <= FRelayCount && (FRelayMask >> (_NumRelay - 1)) & 1;
}

bool TSimulatedRelayBoard::Reachable() const {
    return FPlugged && !FAcquiredPath.isEmpty() && FAcquiredPath == FPlugPath;
}

bool TSimulatedRelayBoard::DoGetFeature(std::span<std::uint8_t> _Report) {
    if (!Reachable()) {
        return false;
    }
    // Counted for every request a reachable board answers.
    ++FIdentifierReads;
    // Byte 0 keeps the report number asked for; the board has one report and ignores it.
    std::uint8_t data[BoardReportLength - 1] = {};
    const QByteArray id = FIdentifier.toLatin1();
    // At most five identifier characters; a shorter identifier leaves zeros, and data[5] and
    // data[6] stay 0.
    std::copy_n(id.constData(), std::min<qsizetype>(id.size(), 5), data);
    data[7] = FRelayMask;
    for (std::size_t i = 1; i < _Report.size(); ++i) {
        // data[i-1] goes to report byte i, so the mask lands in byte 8; bytes beyond data read 0,
        // and a shorter span simply gets fewer bytes.
        _Report[i] = i - 1 < sizeof(data) ? data[i - 1] : 0;
    }
    return true;
}

bool TSimulatedRelayBoard::DoSetFeature(std::span<const std::uint8_t> _Report) {
    if (!Reachable()) {
        return false;
    }
    // Logged before any check, so Reports() also shows short and ignored commands.
    FReports.append(QByteArray(reinterpret_cast<const char*>(_Report.data()),
                               static_cast<qsizetype>(_Report.size())));
    // No room for a command and a relay: accepted and nothing changes.
    if (_Report.size() < 3) {
        return true;
    }
    if (_Report[1] == RelayCmdSetId) {
        // A 0xFA too short for the full identifier is accepted but changes nothing.
        if (FAcceptsNewId && _Report.size() >= 2 + BoardIdLength) {
            // Five bytes as received; read back trimmed, as the identifier read trims.
            FIdentifier = QString::fromLatin1(reinterpret_cast<const char*>(_Report.data() + 2),
                                              BoardIdLength);
            // Trailing bytes up to 0x20 are dropped, so "AB" padded with three zero bytes reads
            // back as "AB".
            while (!FIdentifier.isEmpty() && FIdentifier.back().unicode() <= 0x20) {
                FIdentifier.chop(1);
            }
        }
        return true;
    }
    // The identifier command above still works while stuck; only switching is ignored.
    if (FStuck) {
        return true;
    }
    const int relay = _Report[2];
    const std::uint8_t all = AllRelays();
    // A single-relay command outside 1..FRelayCount is ignored; the all-relay commands do not use
    // the relay byte.
    const bool known = relay >= 1 && relay <= FRelayCount;
    switch (_Report[1]) {
    case RelayCmdON:
        if (known) {
            SetMask(FRelayMask | (1u << (relay - 1)));
        }
        break;
    case RelayCmdOFF:
        if (known) {
            SetMask(FRelayMask & ~(1u << (relay - 1)));
        }
        break;
    case RelayCmdAllON:
        // For four relays all is 0x0F: only relays the board has are set.
        SetMask(all);
        break;
    case RelayCmdAllOFF:
        SetMask(0);
        break;
    default:
        break;
    }
    return true;
}

void TSimulatedRelayBoard::SetMask(std::uint8_t _Mask) {
    if (_Mask != FRelayMask) {
        FRelayMask = _Mask;
        Q_EMIT RelaysChanged(FRelayMask);
    }
}
