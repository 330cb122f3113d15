/*
 * Builds and parses the relay boards' feature reports in a 128-byte stack buffer, of which only
 * the length the device declares is sent or read. A read puts the report number in byte 0 and
 * takes back the whole report. The bytes become a trimmed identifier and, in a report of the
 * boards' length, one relay state byte. A write puts a zero report number in byte 0 and a command
 * or a new identifier from byte 1 on. Nothing is retried: failures come back as an empty string,
 * none or false.
 */
#include "relay/RelayProtocol.h"

#include <algorithm>
#include <array>
#include <span>

#include "relay/hid/THidDevice.h"

namespace {

using TReportBuffer = std::array<std::uint8_t, RelayReportBufferSize>;

// A device may declare more than the buffer holds: never read or write past it.
std::size_t ReportLength(THidDevice* _Device) {
    // A device declaring 200 bytes gets 128; a negative declared length gives 0, so an empty span
    // is passed on.
    return static_cast<std::size_t>(
        std::clamp(_Device->FeatureReportByteLength(), 0, RelayReportBufferSize));
}

bool Blank(char16_t _C) {
    // NUL, the other control characters and space all count as blank.
    return _C <= 0x20;
}

// The identifier request; the report's length, or none when it fails.
std::optional<std::size_t> GetIdReport(THidDevice* _Device, int _ReportId, TReportBuffer& _Buffer) {
    if (_Device == nullptr) {
        return std::nullopt;
    }
    const std::size_t length = ReportLength(_Device);
    std::fill_n(_Buffer.begin(), length, std::uint8_t{0});
    // Only the low byte is sent: a report number of 259 goes out as 3.
    _Buffer[0] = static_cast<std::uint8_t>(_ReportId & 0xFF);
    if (!_Device->GetFeature(std::span(_Buffer.data(), length))) {
        return std::nullopt;
    }
    return length;
}

// Bytes as characters U+0000 to U+00FF, trimmed of characters <= U+0020 at both ends.
QString IdText(std::span<const std::uint8_t> _Bytes) {
    // Each byte becomes the code point of the same value (0xE9 becomes U+00E9), so no text
    // encoding is applied.
    QString text(static_cast<qsizetype>(_Bytes.size()), Qt::Uninitialized);
    for (std::size_t i = 0; i < _Bytes.size(); ++i) {
        text[static_cast<qsizetype>(i)] = QChar(char16_t{_Bytes[i]});
    }
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && Blank(text.at(first).unicode())) {
        ++first;
    }
    while (last > first && Blank(text.at(last - 1).unicode())) {
        --last;
    }
    return text.mid(first, last - first);
}

} // namespace

QString ReadModuleId(THidDevice* _Device, int _ReportId) {
    TReportBuffer buffer{};
    const std::optional<std::size_t> length = GetIdReport(_Device, _ReportId, buffer);
    if (!length) {
        return {};
    }
    return IdText(std::span(buffer.data(), *length));
}

int BoardStateIndex(std::span<const std::uint8_t> _Report, int _ReportId) {
    // If byte 0 still holds the report number, the data is shifted one place: the state sits at
    // index 8 instead of 7.
    const bool numberKept = !_Report.empty() && _Report[0] == (_ReportId & 0xFF);
    return BoardStateDataByte + (numberKept ? 1 : 0);
}

std::optional<TBoardReport> ReadBoardReport(THidDevice* _Device) {
    TReportBuffer buffer{};
    const std::optional<std::size_t> length = GetIdReport(_Device, RelayIdReportId, buffer);
    if (!length) {
        return std::nullopt;
    }
    TBoardReport report;
    const std::span<std::uint8_t> bytes(buffer.data(), *length);
    // A state byte is taken only from a report of exactly the boards' length; other lengths yield
    // the identifier alone.
    if (*length == BoardReportLength) {
        const auto index = static_cast<std::size_t>(BoardStateIndex(bytes, RelayIdReportId));
        report.State = bytes[index];
        // The state byte is zeroed so it is trimmed with the padding instead of changing the
        // identifier as relays switch; a kept report number 3 in byte 0 is trimmed the same way.
        bytes[index] = 0;
    }
    report.Id = IdText(bytes);
    return report;
}

bool IsValidNewBoardId(const QString& _Id) {
    // "AB12" passes; "ab12" (lower case) and "ABCDEF" (six characters) are refused.
    if (_Id.isEmpty() || _Id.size() > BoardIdLength) {
        return false;
    }
    return std::all_of(_Id.begin(), _Id.end(), [](QChar _C) {
        return (_C >= u'A' && _C <= u'Z') || (_C >= u'0' && _C <= u'9');
    });
}

bool SendBoardId(THidDevice* _Device, const QString& _Id) {
    // After validation the identifier is plain ASCII, so toLatin1 keeps it byte for byte.
    return IsValidNewBoardId(_Id) && SendBoardIdBytes(_Device, _Id.toLatin1());
}

bool SendBoardIdBytes(THidDevice* _Device, const QByteArray& _Bytes) {
    if (_Device == nullptr || _Bytes.size() > BoardIdLength) {
        return false;
    }
    const std::size_t length = ReportLength(_Device);
    // Seven bytes are needed: report number, command and five identifier bytes.
    if (length < 2 + BoardIdLength) {
        return false; // no room for the five characters
    }
    TReportBuffer buffer{};
    buffer[1] = RelayCmdSetId;
    // Identifiers shorter than five bytes are followed by the zeros the buffer was initialised
    // with, which gives the NUL padding.
    std::copy(_Bytes.begin(), _Bytes.end(), buffer.begin() + 2);
    return _Device->SetFeature(std::span<const std::uint8_t>(buffer.data(), length));
}

QString RelayBits(std::uint8_t _State, int _RelayCount) {
    QString bits;
    // A state byte holds eight relays: state 0b101 with 3 relays gives "101", and counts above 8
    // stop at 8 characters.
    for (int n = 0; n < _RelayCount && n < 8; ++n) {
        bits += ((_State >> n) & 1) != 0 ? u'1' : u'0';
    }
    return bits;
}

void SendRelayCommand(THidDevice* _Device, int _NumCanal, int _Command) {
    if (_Device == nullptr) {
        return;
    }
    TReportBuffer buffer{};
    const std::size_t length = ReportLength(_Device);
    std::fill_n(buffer.begin(), length, std::uint8_t{0});
    buffer[0] = 0x00;
    buffer[1] = static_cast<std::uint8_t>(_Command & 0xFF);
    buffer[2] = static_cast<std::uint8_t>(_NumCanal & 0xFF);
    _Device->SetFeature(std::span<const std::uint8_t>(buffer.data(), length));
}
