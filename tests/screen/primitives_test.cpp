// The screen primitives on the cell grid.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/cp866.h"

#include "platform/video.h"
#include "screen/screen.h"
#include "support/null_backend.h"

namespace {

using pf::cell_attr;
using pf::cell_char;

struct Primitives : ::testing::Test {
    testkit::NullPlatform platform;
};

TEST_F(Primitives, ZabitieSetsLenPlusOneCellsToNul) {
    // The last argument is one less than the number of cells: 14 covers the 15 columns 31 to 45,
    // so column 46 keeps its blank and 0x07.
    vk::zabitie(2, 31, 0, 14);
    for (int c = 31; c <= 45; ++c) {
        EXPECT_EQ(cell_char(2, c), 0) << c;
        EXPECT_EQ(cell_attr(2, c), 0) << c;
    }
    EXPECT_EQ(cell_char(2, 46), ' ');
    EXPECT_EQ(cell_attr(2, 46), 0x07);
    EXPECT_EQ(cell_attr(2, 30), 0x07);
    vk::zabitie(3, 0, 0x1E, -1);  // a negative length writes nothing
    EXPECT_EQ(cell_attr(3, 0), 0x07);
}

TEST_F(Primitives, WriteStringWritesTheLeadingPartOfALabel) {
    // A cell takes two bytes, character then attribute, and a row takes 160. The Z stands where
    // the sixth character of the label would go, so it survives only if the trailing blank is not
    // written.
    pf::poke_vram(0 * 160 + 8 * 2, 'Z');
    vk::write_string(0, 3, 0x4E, "CALL: ");
    std::string shown;
    for (int c = 3; c <= 7; ++c) {
        shown += static_cast<char>(cell_char(0, c));
        EXPECT_EQ(cell_attr(0, c), 0x4E);
    }
    EXPECT_EQ(shown, "CALL:");
    EXPECT_EQ(cell_char(0, 8), 'Z');
    EXPECT_EQ(cell_attr(0, 8), 0x07);

    struct Case {
        const char* text;
        int shown;
    } cases[] = {
        {"QTH: ", 4}, {"* * *  ПРИЕМ   * * * "_cp, 12}, {"темпер.: "_cp, 6}, {"ab", 2}, {"abc", 3}, {"abcd", 4},
    };
    // The expected counts fit half the length, rounded down, plus two, but no more than the length
    // itself: 21 characters give 10 + 2 = 12, 9 give 6, and "ab" stays at 2.
    for (const auto& k : cases) {
        pf::video_reset();
        vk::write_string(5, 0, 0x1E, k.text);
        // Cells are counted by attribute because a written blank looks the same as an untouched
        // one.
        int n = 0;
        while (n < 80 && cell_attr(5, n) == 0x1E) ++n;
        EXPECT_EQ(n, k.shown) << k.text;
    }
}

TEST_F(Primitives, WriteCharSkipsCarriageReturnAndCtrlC) {
    // A skipped code leaves the whole cell alone, its attribute included.
    vk::write_char(1, 1, 13, 0x5B);
    vk::write_char(1, 2, 3, 0x5B);
    vk::write_char(1, 3, 'A', 0x5B);
    EXPECT_EQ(cell_attr(1, 1), 0x07);
    EXPECT_EQ(cell_attr(1, 2), 0x07);
    EXPECT_EQ(cell_char(1, 3), 'A');
    EXPECT_EQ(cell_attr(1, 3), 0x5B);
}

TEST_F(Primitives, ReadWordStopsAtTheFirstNulOrAfterLenPlusOneCells) {
    // A length of 6 can yield 7 characters and the NUL, so the destination needs len + 2 = 8
    // bytes.
    char p[8];
    // The 17 cells from column 9 become NUL first, so after U and A the read meets its end at
    // column 11. On a blank screen it would collect spaces instead.
    vk::zabitie(0, 9, 0x5B, 16);
    vk::write_char(0, 9, 'U', 0x5B);
    vk::write_char(0, 10, 'A', 0x5B);
    std::memset(p, 'x', sizeof p);
    vk::read_word(0, 9, 6, p);
    EXPECT_STREQ(p, "UA");

    const char* nine = "ABCDEFGHI";
    for (int i = 0; i < 9; ++i) vk::write_char(0, 9 + i, nine[i], 0x5B);
    std::memset(p, 'x', sizeof p);
    // Nine characters stand on the screen, but columns 9 to 15 are all that is read, and p[7]
    // takes the NUL.
    vk::read_word(0, 9, 6, p);
    EXPECT_STREQ(p, "ABCDEFG");
    EXPECT_EQ(p[7], '\0');
}

TEST_F(Primitives, SaveAndRestoreGiveTheCharactersBackInLightMagentaOnBlue) {
    vk::wind_zw(0x1E, 18, 0, 23, 79);
    for (int r = 18; r <= 23; ++r)
        for (int c = 0; c < 80; ++c) pf::poke_vram(r * 160 + c * 2, static_cast<std::uint8_t>('A' + (r + c) % 26));
    // Both end bounds are exclusive: rows 18 to 22 and columns 9 to 69 make 5 * 61 words, each
    // with the attribute in the high byte.
    std::uint16_t buf[5 * 61];
    vk::save_video(18, 23, 9, 70, buf);
    // Column by column: the first word is row 18, column 9; the sixth row 18, column 10.
    EXPECT_EQ(buf[0], 0x1E00 | ('A' + (18 + 9) % 26));
    EXPECT_EQ(buf[5], 0x1E00 | ('A' + (18 + 10) % 26));
    EXPECT_EQ(buf[5 * 61 - 1], 0x1E00 | ('A' + (22 + 69) % 26));
    // Saving blanks the characters and keeps the attributes; the end row is excluded.
    EXPECT_EQ(cell_char(20, 30), ' ');
    EXPECT_EQ(cell_attr(20, 30), 0x1E);
    EXPECT_EQ(cell_char(23, 30), 'A' + (23 + 30) % 26);

    // The saved words carry 0x1E, yet the cells come back in 0x1D: the attribute in the buffer is
    // not used.
    vk::restore_video(18, 23, 9, 70, buf);
    for (int r = 18; r < 23; ++r)
        for (int c = 9; c < 70; ++c) {
            EXPECT_EQ(cell_char(r, c), 'A' + (r + c) % 26);
            EXPECT_EQ(cell_attr(r, c), 0x1D);
        }
    EXPECT_EQ(cell_attr(18, 8), 0x1E);
    EXPECT_EQ(cell_attr(18, 70), 0x1E);
}

TEST_F(Primitives, ScrollUpMovesTheRectangleAndBlanksTheBottomLine) {
    for (int r = 18; r <= 23; ++r)
        for (int c = 0; c < 80; ++c) {
            // Each row is filled with its own digit, 0 on row 18 to 5 on row 23, so after one step
            // up row r shows r - 17.
            pf::poke_vram(r * 160 + c * 2, static_cast<std::uint8_t>('0' + r - 18));
            pf::poke_vram(r * 160 + c * 2 + 1, 0x1D);
        }
    vk::scr_scrup(0x1E, 18, 0, 23, 79);
    for (int r = 18; r <= 22; ++r) EXPECT_EQ(cell_char(r, 40), '0' + r - 17);
    EXPECT_EQ(cell_char(23, 40), ' ');
    EXPECT_EQ(cell_attr(23, 40), 0x1E);
    // The attribute moves along with its character; only the freed bottom line takes 0x1E.
    EXPECT_EQ(cell_attr(22, 40), 0x1D);
}

TEST_F(Primitives, GetxyReadsTheCursorPlusOne) {
    vk::goto_xy(3, 0);
    vk::getxy();
    // xx1 is the row and yy1 the column, both counted from 1.
    EXPECT_EQ(vk::xx1, 4);
    EXPECT_EQ(vk::yy1, 1);
}

TEST_F(Primitives, WriteVideoLeavesTheCursorOnTheLastCharacter) {
    vk::goto_xy(7, 7);
    // An empty string must not move the cursor, as there is no last character to stand on.
    vk::write_video(2, 10, "", 0x4A);
    int r, c;
    pf::bios_get_cursor(r, c);
    EXPECT_EQ(r, 7);
    EXPECT_EQ(c, 7);
    // Four characters from column 10 end at column 13, and the cursor stays there rather than on
    // 14.
    vk::write_video(2, 10, "RTTY", 0x0C);
    pf::bios_get_cursor(r, c);
    EXPECT_EQ(r, 2);
    EXPECT_EQ(c, 13);
    EXPECT_EQ(cell_char(2, 13), 'Y');
    EXPECT_EQ(cell_attr(2, 13), 0x0C);
}

TEST_F(Primitives, DrawBorderTakesTheCellsAttributes) {
    // The window is coloured first because draw_border takes no attribute and writes only the
    // frame characters over what is there.
    vk::wind_zw(0x4A, 3, 9, 15, 68);
    vk::draw_border(3, 9, 15, 68);
    EXPECT_EQ(cell_char(3, 9), 0xC9);
    EXPECT_EQ(cell_char(3, 68), 0xBB);
    EXPECT_EQ(cell_char(15, 9), 0xC8);
    EXPECT_EQ(cell_char(15, 68), 0xBC);
    EXPECT_EQ(cell_char(3, 30), 0xCD);
    EXPECT_EQ(cell_char(15, 30), 0xCD);
    EXPECT_EQ(cell_char(9, 9), 0xBA);
    EXPECT_EQ(cell_char(9, 68), 0xBA);
    EXPECT_EQ(cell_attr(9, 68), 0x4A);
}

TEST_F(Primitives, DirectAccessOutsideThePageIsDropped) {
    // Column 80 of row 24 is byte 4000, the first one past the 25 by 80 cells.
    vk::write_char(24, 80, 'X', 0x1E);
    // Of the 41 cells asked for, only columns 70 to 79 exist. They become NUL, which is why the
    // read from column 75 then gives an empty string.
    vk::zabitie(24, 70, 0x1E, 40);
    char p[40];
    vk::read_word(24, 75, 30, p);
    EXPECT_EQ(cell_attr(24, 79), 0x1E);
    EXPECT_EQ(std::strlen(p), 0u);
}

}  // namespace
