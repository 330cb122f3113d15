// The report-descriptor reader on any bytes: it must end, stay inside the descriptor, and give
// a length Windows could report (0 to 0xFFFF). A descriptor read to its end (a length above 0)
// keeps its length when an item that says nothing about lengths follows, and grows by at least
// a byte's worth when one more feature byte is declared after it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "relay/hid/HidReportDescriptor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* _Data, std::size_t _Size) {
    const std::span<const std::uint8_t> descriptor(_Data, _Size);
    const int length = DescriptorFeatureReportByteLength(descriptor);
    FUZZ_CHECK(length >= 0 && length <= 0xFFFF);
    if (length == 0) {
        return 0;
    }

    std::vector<std::uint8_t> more(_Data, _Data + _Size);
    more.push_back(0xC0); // End Collection
    FUZZ_CHECK(DescriptorFeatureReportByteLength(more) == length);

    // Report Size 8, Report Count 1, Feature (Data, Var, Abs): one more byte in the feature
    // report of whatever report ID is current.
    more.insert(more.end(), {0x75, 0x08, 0x95, 0x01, 0xB1, 0x02});
    const int longer = DescriptorFeatureReportByteLength(more);
    FUZZ_CHECK(longer >= std::max(length, 2));
    return 0;
}
