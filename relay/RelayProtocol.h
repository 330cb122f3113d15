#pragma once
// The relay boards' wire protocol: the identifier read and the command report. Both requests
// go through a 128-byte buffer; the report length L is asked of the device at every call.
// Which HID devices are boards: relay/BoardTypes.h.

#include <cstdint>
#include <optional>
#include <span>

#include <QByteArray>
#include <QString>

class THidDevice;

// The boards' VID/PID (V-USB), shared by every width.
inline constexpr std::uint16_t RelayVendorID = 0x16C0;
inline constexpr std::uint16_t RelayProductID = 0x05DF;

inline constexpr int RelayReportBufferSize = 128;
// Report number of the identifier read; commands use report 0.
inline constexpr int RelayIdReportId = 3;

// Command codes (byte 1 of the command report; byte 2 is the channel, 0 for all).
inline constexpr int RelayCmdON = 0xFF;
inline constexpr int RelayCmdOFF = 0xFD;
inline constexpr int RelayCmdAllON = 0xFE;
inline constexpr int RelayCmdAllOFF = 0xFC;
// New identifier: 0xFA, then its five characters (bytes 2 to 6).
inline constexpr int RelayCmdSetId = 0xFA;

// The boards' feature report: 8 data bytes after the report number. Data bytes 0-4 hold the
// identifier, byte 7 the relay states (bit n-1 = relay n).
inline constexpr int BoardReportLength = 9;
inline constexpr int BoardIdLength = 5;
inline constexpr int BoardStateDataByte = 7;

// The board's identifier: the L bytes of the report, byte for byte as characters U+0000 to
// U+00FF (byte 0 included), trimmed of characters <= U+0020 at both ends only. Empty when the
// request fails. The low byte of ReportId goes into byte 0.
QString ReadModuleId(THidDevice* _Device, int _ReportId);

// Sends 0x00, low byte of Command, low byte of NumCanal, zeros up to L. The outcome is not
// reported: a failed command is silent.
void SendRelayCommand(THidDevice* _Device, int _NumCanal, int _Command);

// One read of a board's report (the identifier request, report number RelayIdReportId).
struct TBoardReport {
    // ReadModuleId's rule, the state byte left out: the identifier does not change with the
    // relays (an eight-relay board's state byte is often above 0x20).
    QString Id;
    // The relay states; none unless the report has the boards' length.
    std::optional<std::uint8_t> State;
};
// None when the request fails. Where the data starts: the report number asked for stays in
// byte 0 and the data follows (Windows, simulated boards), or, on Linux hidraw for a report
// number other than 0, the device's data fills the buffer from byte 0. Byte 0 equal to the
// report number asked for tells the first; an identifier never starts with that byte.
std::optional<TBoardReport> ReadBoardReport(THidDevice* _Device);
// The state byte's index in a report of the boards' length, byte 0 as read.
int BoardStateIndex(std::span<const std::uint8_t> _Report, int _ReportId);

// A new identifier as the program writes one: 1 to 5 characters, A-Z and 0-9.
bool IsValidNewBoardId(const QString& _Id);
// Sends 0x00 0xFA and the identifier's five bytes (NUL-padded), zeros up to L (at least 7);
// false when the device refused it or the identifier is not valid. Nothing is read back.
bool SendBoardId(THidDevice* _Device, const QString& _Id);
// The same with any bytes (at most five), for putting a board's own identifier back.
bool SendBoardIdBytes(THidDevice* _Device, const QByteArray& _Bytes);

// One '1' or '0' per relay, relay 1 first ("10" for relay 1 on of a two-relay board).
QString RelayBits(std::uint8_t _State, int _RelayCount);
