#pragma once
// The relay boards' wire protocol: the identifier read and the command report. Both requests
// go through a 128-byte buffer; the report length L is asked of the device at every call.
// Which HID devices are boards: relay/BoardTypes.h.

#include <cstdint>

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

// The board's identifier: the L bytes of the report, byte for byte as characters U+0000 to
// U+00FF (byte 0 included), trimmed of characters <= U+0020 at both ends only. Empty when the
// request fails. The low byte of ReportId goes into byte 0.
QString ReadModuleId(THidDevice* _Device, int _ReportId);

// Sends 0x00, low byte of Command, low byte of NumCanal, zeros up to L. The outcome is not
// reported: a failed command is silent.
void SendRelayCommand(THidDevice* _Device, int _NumCanal, int _Command);
