/*
 * Walks the descriptor's short items in order, keeping report size, count and ID as global state
 * that Push and Pop save and restore. Each Feature main item adds size times count bits to a total
 * kept per report ID. The longest total in bytes, plus one for the report-number byte, is the
 * result. A truncated item or an unmatched Pop ends the walk with 0.
 */
#include "relay/hid/HidReportDescriptor.h"

#include <algorithm>
#include <map>
#include <vector>

namespace {

// Short-item tags (prefix byte without its size bits).
constexpr std::uint8_t TagFeature = 0xB0;     // main
constexpr std::uint8_t TagReportSize = 0x74;  // global
constexpr std::uint8_t TagReportId = 0x84;    // global
constexpr std::uint8_t TagReportCount = 0x94; // global
constexpr std::uint8_t TagPush = 0xA4;        // global
constexpr std::uint8_t TagPop = 0xB4;         // global
constexpr std::uint8_t LongItem = 0xFE;

// Windows reports the length in a USHORT.
constexpr std::uint64_t MaxLength = 0xFFFF;
// Totals are capped here so sums cannot overflow and the result fits the 16-bit length.
constexpr std::uint64_t MaxBits = MaxLength * 8;

struct TGlobals {
    std::uint64_t ReportSize = 0;
    std::uint64_t ReportCount = 0;
    std::uint32_t ReportId = 0;
};

} // namespace

int DescriptorFeatureReportByteLength(std::span<const std::uint8_t> _Descriptor) {
    TGlobals globals;
    std::vector<TGlobals> stack;
    std::map<std::uint32_t, std::uint64_t> featureBits; // by report ID (0: no IDs)

    std::size_t pos = 0;
    while (pos < _Descriptor.size()) {
        const std::uint8_t prefix = _Descriptor[pos];
        if (prefix == LongItem) {
            // bDataSize, bLongItemTag, data: nothing in it concerns lengths.
            if (pos + 1 >= _Descriptor.size()) {
                return 0;
            }
            // A long item is prefix, bDataSize, tag and bDataSize data bytes: a data size of 4
            // skips 7 bytes.
            pos += 3 + std::size_t{_Descriptor[pos + 1]};
            if (pos > _Descriptor.size()) {
                return 0;
            }
            continue;
        }
        // Size code 3 stands for 4 data bytes; codes 0 to 2 are the byte count itself.
        const std::size_t size = (prefix & 0x03) == 3 ? 4 : (prefix & 0x03);
        if (pos + 1 + size > _Descriptor.size()) {
            return 0; // truncated item
        }
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < size; ++i) {
            // Little-endian and unsigned, with no sign extension: a one-byte value 0x85 stays
            // 0x85.
            value |= static_cast<std::uint32_t>(_Descriptor[pos + 1 + i]) << (8 * i);
        }
        pos += 1 + size;

        // Masking off the two size bits leaves the tag and type to compare.
        switch (prefix & 0xFC) {
        case TagReportSize:
            globals.ReportSize = value;
            break;
        case TagReportCount:
            globals.ReportCount = value;
            break;
        case TagReportId:
            globals.ReportId = value;
            break;
        case TagPush:
            stack.push_back(globals);
            break;
        case TagPop:
            if (stack.empty()) {
                return 0;
            }
            globals = stack.back();
            stack.pop_back();
            break;
        case TagFeature: {
            // Both factors fit in 32 bits, so their product fits in 64; cap the rest.
            std::uint64_t& bits = featureBits[globals.ReportId];
            bits = std::min(bits + std::min(globals.ReportSize * globals.ReportCount, MaxBits),
                            MaxBits);
            break;
        }
        default:
            break;
        }
    }

    std::uint64_t longest = 0;
    bool any = false;
    for (const auto& [id, bits] : featureBits) {
        any = true;
        // Eight Feature items of 8 bits each under ID 0 give 64 bits, 8 bytes, and a result of 9.
        longest = std::max(longest, (bits + 7) / 8);
    }
    // A descriptor with only Input or Output items has no feature report.
    if (!any) {
        return 0;
    }
    return static_cast<int>(std::min(longest + 1, MaxLength));
}
