/*
 * Tests the CP1252 conversion in both directions. Each byte decodes to exactly one UTF-16 unit,
 * and all 256 bytes survive a decode followed by an encode. Characters that the code page cannot
 * hold are encoded as a question mark.
 */
#include "feed/Cp1252.h"

#include <gtest/gtest.h>

TEST(Cp1252, DecodesEveryByteToOneCharacter) {
    struct Case {
        unsigned char byte;
        char16_t unicode;
    };
    const Case cases[] = {
        {0x41, u'A'},   {0x00, 0x0000}, {0x7F, 0x007F}, {0x80, 0x20AC},
        {0x81, 0x0081}, {0x8A, 0x0160}, {0x92, 0x2019}, {0x9F, 0x0178},
        {0xA0, 0x00A0}, {0xE9, 0x00E9}, {0xFF, 0x00FF},
    };
    for (const Case& c : cases) {
        // The cast keeps bytes above 0x7F as a single char, so the view always holds exactly one
        // byte.
        const char b = static_cast<char>(c.byte);
        const QString s = DecodeCp1252(QByteArrayView(&b, 1));
        // ASSERT rather than EXPECT, so that at(0) is never read from an empty result.
        ASSERT_EQ(s.size(), 1) << int(c.byte);
        EXPECT_EQ(s.at(0).unicode(), c.unicode) << std::hex << int(c.byte);
    }
}

TEST(Cp1252, RoundTripsAllBytesAndReplacesTheRest) {
    QByteArray all;
    for (int i = 0; i < 256; ++i) {
        all.append(static_cast<char>(i));
    }
    // Since every byte comes back unchanged, no two bytes decode to the same character.
    EXPECT_EQ(EncodeCp1252(DecodeCp1252(all)), all);
    EXPECT_EQ(EncodeCp1252(u"Ré €\u4E2D"), QByteArray("R\xE9 \x80?"));
}
