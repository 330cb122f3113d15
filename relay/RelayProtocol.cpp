#include "relay/RelayProtocol.h"

#include <algorithm>
#include <array>
#include <span>

#include "relay/hid/THidDevice.h"

namespace {

using TReportBuffer = std::array<std::uint8_t, RelayReportBufferSize>;

// A device may declare more than the buffer holds: never read or write past it.
std::size_t ReportLength(THidDevice* _Device) {
    return static_cast<std::size_t>(
        std::clamp(_Device->FeatureReportByteLength(), 0, RelayReportBufferSize));
}

bool Blank(char16_t _C) {
    return _C <= 0x20;
}

} // namespace

QString ReadModuleId(THidDevice* _Device, int _ReportId) {
    if (_Device == nullptr) {
        return {};
    }
    TReportBuffer buffer{};
    const std::size_t length = ReportLength(_Device);
    std::fill_n(buffer.begin(), length, std::uint8_t{0});
    buffer[0] = static_cast<std::uint8_t>(_ReportId & 0xFF);
    if (!_Device->GetFeature(std::span(buffer.data(), length))) {
        return {};
    }

    QString text(static_cast<qsizetype>(length), Qt::Uninitialized);
    for (std::size_t i = 0; i < length; ++i) {
        text[static_cast<qsizetype>(i)] = QChar(char16_t{buffer[i]});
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
