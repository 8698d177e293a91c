// Every key of the key table, pressed in a real terminal (tmux) as a user
// would press it, and its alternative chord, reaches the system as its code.
// The keys are typed into the CALL field, whose entry reads every key raw
// and runs none of them; --key-log records the codes the system read.
#include <gtest/gtest.h>

#include <sstream>

#include "tmux_session.h"

namespace {

struct Key {
    const char* tmux;  // tmux key name
    int code;
};

const Key kTableKeys[] = {
    {"F1", 187},    {"F2", 188},    {"F3", 189},    {"F4", 190},    {"F5", 191},    {"F6", 192},
    {"F7", 193},    {"F8", 194},    {"F9", 195},    {"F10", 196},   {"F11", 261},   {"F12", 262},
    {"Home", 199},  {"PPage", 201}, {"End", 207},   {"NPage", 209}, {"Up", 200},    {"Down", 208},
    {"Left", 203},  {"Right", 205}, {"S-F1", 212},  {"S-F2", 213},  {"S-F3", 214},  {"S-F4", 215},
    {"C-F1", 222},  {"C-F2", 223},  {"C-F3", 224},  {"C-F4", 225},  {"C-F5", 226},  {"C-F6", 227},
    {"C-F7", 228},  {"C-F8", 229},  {"C-F9", 230},  {"M-F1", 232},  {"M-F2", 233},  {"M-F3", 234},
    {"M-F4", 235},  {"M-F5", 236},  {"M-F6", 237},  {"M-F7", 238},  {"M-F8", 239},  {"M-F9", 240},
    {"M-F10", 241}, {"M-x", 173},   {"BSpace", 8},  {"Tab", 9},
};

// The alternatives for the keys that desktops and terminals keep.
const Key kAlternatives[] = {
    {"M-1", 232},   {"M-2", 233},   {"M-3", 234},   {"M-4", 235},   {"M-5", 236},   {"M-6", 237},
    {"M-7", 238},   {"M-8", 239},   {"M-9", 240},   {"M-0", 241},   {"C-S-F1", 232}, {"C-S-F2", 233},
    {"C-S-F4", 235}, {"C-S-F7", 238}, {"C-S-F8", 239}, {"C-S-F10", 241}, {"M-S-F1", 187}, {"M-S-F10", 196},
    {"M-S-F11", 261}, {"M-q", 212},  {"M-w", 213},   {"M-e", 214},   {"M-r", 215},   {"M-a", 222},
    {"M-s", 223},   {"M-d", 224},   {"M-f", 225},   {"M-g", 226},   {"M-h", 227},   {"M-j", 228},
    {"M-k", 229},   {"M-l", 230},
};

std::vector<int> read_codes(const std::string& text) {
    std::vector<int> v;
    std::istringstream in(text);
    int c;
    while (in >> c) v.push_back(c);
    return v;
}

TEST(Keys, EveryKeyAndItsAlternativeReachesTheSystemAsItsCode) {
    testkit::Station st;
    std::string log = st.dir() + ".keys";
    testkit::TmuxSession s(st, {"--line", "demo:6", "--speaker", "off", "--key-log", log});
    ASSERT_TRUE(s.wait_text("VESNOKAT v.1.20", 10000));
    s.keys({"Enter"});
    ASSERT_TRUE(s.wait_text("RTTY", 5000));

    std::vector<int> want = {13};
    auto field = [&](const std::vector<Key>& keys) {
        s.keys({"F6"});
        want.push_back(192);
        for (const Key& k : keys) {
            s.keys({k.tmux});
            want.push_back(k.code);
        }
    };
    field(std::vector<Key>(std::begin(kTableKeys), std::end(kTableKeys)));
    // Esc on its own, given time to stand alone as a user's key press does.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    s.keys({"Escape"});
    want.push_back(27);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    s.type("нртщЁ");  // Cyrillic letters typed in UTF-8 arrive as CP866
    for (int c : {0xAD, 0xE0, 0xE2, 0xE9, 0xF0}) want.push_back(c);
    s.keys({"Enter"});
    want.push_back(13);
    field(std::vector<Key>(std::begin(kAlternatives), std::end(kAlternatives)));
    s.keys({"C-c"});  // Ctrl-C ends a field entry as the byte 3
    want.push_back(3);

    EXPECT_TRUE(s.wait([&] { return read_codes(testkit::slurp(log)).size() >= want.size(); }, 10000));
    EXPECT_EQ(read_codes(testkit::slurp(log)), want);
    s.keys({"Escape"});
    EXPECT_EQ(s.status(), 1);
    std::filesystem::remove(log);
}

}  // namespace
