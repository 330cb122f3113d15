#pragma once
// Reads a HID report descriptor far enough to know how long its feature reports are. Linux
// hidraw gives the descriptor but not Windows' HID capabilities; this computes the same
// FeatureReportByteLength: the largest feature report's data bytes plus one for the
// report-number byte (present whether or not the device uses report IDs).

#include <cstdint>
#include <span>

// 0 when the descriptor declares no feature report or cannot be read to its end.
int DescriptorFeatureReportByteLength(std::span<const std::uint8_t> _Descriptor);
