/*
 * Converts between Windows-1252 bytes and UTF-16 text with one 32-entry table for bytes 0x80 to
 * 0x9F, every other byte equalling its Latin-1 code point. Decoding is one lookup per byte;
 * encoding searches the table only outside Latin-1's ranges.
 */
#include "feed/Cp1252.h"

#include <array>

namespace {

// 0x80 to 0x9F; the rest of the code page equals Latin-1.
constexpr std::array<char16_t, 32> High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

QString DecodeCp1252(QByteArrayView _Bytes) {
    // Sized once: each byte gives exactly one UTF-16 unit.
    QString out(_Bytes.size(), Qt::Uninitialized);
    QChar* d = out.data();
    for (const char c : _Bytes) {
        const auto b = static_cast<unsigned char>(c);
        *d++ = QChar((b >= 0x80 && b <= 0x9F) ? High[b - 0x80] : char16_t(b));
    }
    return out;
}

QByteArray EncodeCp1252(QStringView _Text) {
    QByteArray out;
    out.reserve(_Text.size());
    for (const QChar ch : _Text) {
        const char16_t u = ch.unicode();
        char b = '?';
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            b = static_cast<char>(u);
        } else {
            // Example: U+20AC is at index 0, so it becomes 0x80; U+0080 matches no entry and
            // becomes '?'.
            for (std::size_t i = 0; i < High.size(); ++i) {
                if (High[i] == u) {
                    b = static_cast<char>(0x80 + i);
                    break;
                }
            }
        }
        out.append(b);
    }
    return out;
}
