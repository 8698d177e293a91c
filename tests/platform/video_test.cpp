// Console output at the cursor and the console line input.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/video.h"
#include "support/null_backend.h"

namespace {

using pf::cell_attr;
using pf::cell_char;

std::pair<int, int> cursor() {
    int r, c;
    pf::bios_get_cursor(r, c);
    return {r, c};
}

struct Console : ::testing::Test {
    testkit::NullPlatform platform;
};

TEST_F(Console, CharactersKeepTheCellAttributeAndWrapAtColumn79) {
    // A count of 0 clears rows 5 and 6 to 0x1E instead of scrolling them, which gives con_write a
    // known attribute to keep.
    pf::bios_scroll_up(0, 0x1E, 5, 0, 6, 79);
    pf::bios_set_cursor(5, 78);
    pf::con_write("ab\x0E");
    EXPECT_EQ(cell_char(5, 78), 'a');
    EXPECT_EQ(cell_char(5, 79), 'b');
    EXPECT_EQ(cell_char(6, 0), 0x0E);  // shown as its glyph
    EXPECT_EQ(cell_attr(6, 0), 0x1E);
    EXPECT_EQ(cursor(), std::make_pair(6, 1));
}

TEST_F(Console, ControlCodesActAsBellBackspaceLineFeedAndReturn) {
    pf::bios_set_cursor(2, 10);
    // The cursor goes from column 10 to 12, then the backspace returns it to 11.
    pf::con_write("xy\b");
    EXPECT_EQ(cursor(), std::make_pair(2, 11));
    pf::con_putc(7);
    EXPECT_EQ(platform.backend.bells, 1);
    EXPECT_EQ(cursor(), std::make_pair(2, 11));
    pf::con_putc(13);
    EXPECT_EQ(cursor(), std::make_pair(2, 0));
    pf::bios_set_cursor(2, 10);
    // A line feed alone also returns to column 0, with no carriage return before it.
    pf::con_putc(10);
    EXPECT_EQ(cursor(), std::make_pair(3, 0));
    EXPECT_EQ(cell_char(2, 10), 'x');  // the line end drew nothing
}

TEST_F(Console, ALineEndOrAWrapOnRow24ScrollsTheWholeScreen) {
    pf::bios_set_cursor(0, 0);
    pf::con_write("top");
    pf::bios_set_cursor(1, 0);
    pf::con_write("second");
    pf::bios_set_cursor(24, 0);
    // The LF on row 24 scrolls once: "top" is lost, "second" rises to row 0 and "bottom" to row
    // 23.
    pf::con_write("bottom\n");
    EXPECT_EQ(cell_char(0, 0), 's');
    EXPECT_EQ(cell_char(23, 0), 'b');
    EXPECT_EQ(cell_char(24, 0), ' ');
    EXPECT_EQ(cursor().first, 24);

    pf::bios_set_cursor(24, 79);
    // The wrap scrolls at once, without waiting for another character, so the z drawn on row 24 is
    // found on row 23.
    pf::con_putc('z');
    EXPECT_EQ(cell_char(23, 79), 'z');
    EXPECT_EQ(cursor(), std::make_pair(24, 0));
}

TEST(ConsoleInput, ALineIsCutToItsDestinationAndEchoed) {
    testkit::NullBackend kb;
    pf::set_backend(&kb);
    pf::video_reset();
    for (char c : std::string("abcdefghij")) kb.keys.push_back(c);
    kb.keys.push_back(13);
    // Five bytes hold four characters and the NUL, so six of the ten typed are refused. The X fill
    // shows that con_gets writes the NUL itself.
    char buf[5];
    std::memset(buf, 'X', sizeof buf);
    pf::bios_set_cursor(18, 1);
    pf::con_gets(buf, sizeof buf);
    EXPECT_STREQ(buf, "abcd");
    EXPECT_EQ(kb.bells, 6);  // every refused character rings
    EXPECT_EQ(cell_char(18, 4), 'd');
    EXPECT_EQ(cell_char(18, 5), ' ');
    EXPECT_EQ(cursor(), std::make_pair(19, 0));

    // Backspace takes a character back; an extended key is not text.
    for (int k : std::initializer_list<int>{'a', 'b', 8, 'c', 0, 0x3B, 13}) kb.keys.push_back(k);
    // 0x3B would be stored as a semicolon if it were read apart from the 0 before it.
    pf::con_gets(buf, sizeof buf);
    EXPECT_STREQ(buf, "ac");
    // kb is local, so the global pointer to it is cleared before it goes out of scope.
    pf::set_backend(nullptr);
}

// The log entry's band question with the backend's offer (the rig's band).
struct Offering : testkit::NullBackend {
    const char* offer = nullptr;
    bool line_offer(Offer what, char* text, std::size_t size) override {
        if (!offer || what != Offer::band) return false;
        std::strncpy(text, offer, size - 1);
        return true;
    }
};

TEST(ConsoleInput, AnOfferStandsTypedForEnterToTakeAndIsTypedOverOrEdited) {
    struct Case {
        const char* offer;
        std::vector<int> keys;
        const char* stored;
        const char* shown;  // row 18 from column 0
    } cases[] = {
        {"20", {13}, "20", "20"},                 // Enter takes it
        {"20", {'1', '5', 13}, "15", "15"},       // the first character typed replaces it whole
        {"20", {8, '7', 13}, "27", "27"},         // Backspace edits it
        {"20", {27, '4', '0', 13}, "40", "40"},   // Esc clears it, as any typed text
        {"70cm", {'2', 13}, "2", "2"},
        {"1.25m", {13}, "1.25", "1.25"},          // cut to what the member holds
        {nullptr, {13}, "", ""},                  // no offer: the line as it always was
        {nullptr, {'2', '0', 13}, "20", "20"},
    };
    for (const Case& c : cases) {
        Offering kb;
        kb.offer = c.offer;
        pf::set_backend(&kb);
        pf::video_reset();
        for (int k : c.keys) kb.keys.push_back(k);
        char buf[5];
        std::memset(buf, 'X', sizeof buf);
        pf::bios_set_cursor(18, 0);
        pf::con_gets(buf, sizeof buf, pf::Backend::Offer::band);
        EXPECT_STREQ(buf, c.stored) << (c.offer ? c.offer : "no offer");
        std::string row;
        for (int col = 0; col < 6; ++col) row += static_cast<char>(cell_char(18, col));
        while (!row.empty() && (row.back() == ' ' || row.back() == 0)) row.pop_back();
        EXPECT_EQ(row, c.shown) << (c.offer ? c.offer : "no offer");
        EXPECT_EQ(kb.bells, 0);
        // The plain line input never asks for an offer.
        kb.keys = {'9', 13};
        pf::con_gets(buf, sizeof buf);
        EXPECT_STREQ(buf, "9");
        pf::set_backend(nullptr);
    }
}

}  // namespace
