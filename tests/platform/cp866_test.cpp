// The CP866 table and the compile-time conversion of the system's texts.
#include <gtest/gtest.h>

#include "platform/cp866.h"

namespace {

TEST(Cp866, CompileTimeTextsAreCp866Bytes) {
    static_assert(pf::cp866_literal<"ПРИЕМ">.size() == 5);
    const char* s = "ПРИЕМ Гц ё"_cp;
    EXPECT_EQ(std::string(s), std::string("\x8F\x90\x88\x85\x8C \x83\xE6 \xF1"));
}

TEST(Cp866, EveryByteRoundTripsThroughUnicode) {
    for (int b = 0x20; b < 256; ++b) {
        std::string bytes;
        ASSERT_TRUE(pf::utf8_to_cp866(pf::cp866_char_utf8(static_cast<unsigned char>(b)), bytes)) << b;
        ASSERT_EQ(bytes.size(), 1u);
        EXPECT_EQ(static_cast<unsigned char>(bytes[0]), b);
    }
}

TEST(Cp866, PcGlyphsAndUnknownCharacters) {
    EXPECT_EQ(pf::cp866_table[0x0E], U'\u266B');
    EXPECT_EQ(pf::cp866_table[0xBA], U'\u2551');
    EXPECT_EQ(pf::cp866_char_utf8(0), " ");
    std::string out;
    char32_t bad = 0;
    EXPECT_FALSE(pf::utf8_to_cp866("A\u20ACB", out, &bad));
    EXPECT_EQ(bad, U'\u20AC');
    // Malformed UTF-8 is refused, not read past its end.
    EXPECT_FALSE(pf::utf8_to_cp866(std::string("\xD0"), out, &bad));
}

}  // namespace
