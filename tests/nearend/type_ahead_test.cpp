// Type-ahead in keyboard transmission (Alt-F8), through the simulator: what
// is typed while a word is keyed is keyed after it, exactly; Backspace
// takes back what waits; Esc reaches the keyer at once and ends the word
// as it always did; Enter ends the transmission after what waits before
// it; with type-ahead off (the simulator's default) the keys typed while a
// word is keyed are lost, as the program always had it.
#include <gtest/gtest.h>

#include "support/simrun.h"

namespace {

// Each character of text typed ms apart, as a keyboard script.
std::string typed(const std::string& text, int ms = 250) {
    std::string s;
    for (char c : text) s += std::string(" '") + c + "' +" + std::to_string(ms);
    return s;
}

TEST(TypeAhead, KeyboardTransmissionKeysWhatWasTyped) {
    struct Case {
        const char* what;
        std::string keys;  // after Enter past the splash and Alt-F8
        const char* type_ahead;
        std::string keyed;  // as the far station prints it
        int status;
    } cases[] = {
        {"four characters a second, as the program always had it", typed("test one two ") + " +3000 Enter", "off",
         "test  wo ", 124},
        {"the same with type-ahead", typed("test one two ") + " +3000 Enter", "on", "test one two ", 124},
        {"Backspace takes back what waits, and no more than that",
         typed("test ") + typed("onx", 100) + " Bksp +100 Bksp +100 Bksp +100 Bksp +100" + typed("one two ") +
             " +3000 Enter",
         "on", "test one two ", 124},
        {"Backspace typed while the keyer waits for a key is the program's own: shown, not keyed",
         typed("test ") + " +2000 'x' +100 Bksp +100" + typed("y ") + " +3000 Enter", "on", "test xy ", 124},
        {"Esc while a word is keyed ends that word; what waits is keyed after it",
         typed("test ") + typed("ryryryryryryryryryry ") + " +300" + typed("two ", 150) + " Esc +3000 Enter", "on",
         "test ryryrtwo ", 124},
        {"Esc while the keyer waits for a key ends the program, as it always did",
         typed("test ") + " +3000 Esc", "on", "test ", 0},
        {"Enter typed ahead ends after the words before it; what follows it is not held",
         typed("test ", 100) + typed("one\r two ", 100) + " +3000", "on", "test ", 124},
        {"a function key typed while a word is keyed is dropped, as the keyer's poll drops it",
         typed("test ") + " F5 +250" + typed("one ") + " +3000 Enter", "on", "test one ", 124},
        {"the script's keys typed all at once with Alt-F8 wait for the transmission to open", " 'cq cq de ua3tst k ' +8000 Enter",
         "on", "cq cq de ua3tst k ", 124},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testkit::Station st;
        testkit::Run r = testkit::run_sim(st, {"--keys", "Enter +200 A-F8 +1500" + c.keys, "--tx", "%tx", "--until", "40000",
                                               "--type-ahead", c.type_ahead});
        EXPECT_EQ(r.status, c.status) << r.stderr_text;
        EXPECT_EQ(r.file("tx"), std::string(c.keyed) + "\n");
    }
}

}  // namespace
