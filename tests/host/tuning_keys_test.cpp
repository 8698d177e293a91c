// The tuning keys and their chords, from each terminal family's bytes to
// the codes the host takes for itself (nearend/tuning_keys.h); the other keys
// pass on to the system whole.
#include <gtest/gtest.h>

#include "host/decoded_keys.h"
#include "nearend/tuning_keys.h"

namespace {

using keytest::decode;
using keytest::scans;

TEST(TuningKeys, EveryChordInEveryTerminal) {
    using namespace nearend::tune_scan;
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<int> want;
    } cases[] = {
        {"xterm, tmux: Shift-F6", "\e[17;2~", {Window}},
        {"Linux console: Shift-F6 as F18", "\e[29~", {Window}},
        {"every terminal: Alt-Y, Alt-Shift-Y", "\ey\eY", {Window, Window}},
        {"xterm, tmux: Ctrl-Left, Ctrl-Right", "\e[1;5D\e[1;5C", {Down10, Up10}},
        {"xterm with Ctrl-Shift", "\e[1;6D\e[1;6C", {Down10, Up10}},
        {"xterm, tmux: Alt-Left, Alt-Right", "\e[1;3D\e[1;3C", {Down50, Up50}},
        {"rxvt, old xterm: Esc before the arrow", "\e\e[D\e\e[C", {Down50, Up50}},
        {"xterm, tmux: Ctrl-Up, Ctrl-Down", "\e[1;5A\e[1;5B", {Jump, Home}},
        {"every terminal: Alt-, Alt-.", "\e,\e.", {Down10, Up10}},
        {"every terminal: Alt-< Alt->", "\e<\e>", {Down50, Up50}},
        {"every terminal: Alt-/ Alt-?", "\e/\e?", {Jump, Home}},
        {"xterm's eight-bit Meta: Alt-, Alt-/", "\xC2\xAC\xC2\xAF", {Down10, Jump}},
        {"Russian layout: Alt-б Alt-ю Alt-Б Alt-Ю", "\eб\eю\eБ\eЮ", {Down10, Up10, Down50, Up50}},
    };
    for (const Case& c : cases) {
        auto got = scans(decode(c.bytes));
        EXPECT_EQ(got, c.want) << c.what;
        for (int sc : got) EXPECT_TRUE(nearend::is_tuning_scan(sc)) << c.what;
    }
}

// Plain arrows stay the system's (its field entry echoes them), and so do
// the keys of its own table.
TEST(TuningKeys, TheSystemsKeysAreNotTuningKeys) {
    for (const char* bytes : {"\e[D", "\e[C", "\e[A", "\e[B", "\e[17~", "\e[17;5~", "\e[1;2Q", "\et", "\ex"})
        for (int sc : scans(decode(bytes))) EXPECT_FALSE(nearend::is_tuning_scan(sc)) << sc;
}

}  // namespace
