// The band map's keys and their chords, from each terminal family's bytes
// to the codes the host takes for itself (nearend/band_map_keys.h); the
// system's keys and the tuning keys are none of them.
#include <gtest/gtest.h>

#include "nearend/band_map_keys.h"
#include "host/decoded_keys.h"
#include "nearend/tuning_keys.h"

namespace {

using keytest::decode;
using keytest::scans;

TEST(BandMapKeys, EveryChordInEveryTerminal) {
    using namespace nearend::band_scan;
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<int> want;
    } cases[] = {
        {"xterm, tmux: Shift-F7, F8, F9", "\e[18;2~\e[19;2~\e[20;2~", {Window, Tune, Take}},
        {"Linux console, rxvt: Shift-F7, F8, F9 as F19, F20, F21", "\e[31~\e[32~\e[33~", {Window, Tune, Take}},
        {"every terminal: Alt-U, I, O", "\eu\ei\eo", {Window, Tune, Take}},
        {"Alt-Shift-U, I (Esc O is a key's prefix)", "\eU\eI", {Window, Tune}},
        {"xterm, tmux: Alt-Up, Alt-Down", "\e[1;3A\e[1;3B", {Up, Down}},
        {"rxvt, old xterm: Esc before the arrow", "\e\e[A\e\e[B", {Up, Down}},
        {"every terminal: Alt-B, Alt-N", "\eb\en", {AltB, AltN}},
        {"xterm's eight-bit Meta: Alt-b, Alt-u", "\xC3\xA2\xC3\xB5", {AltB, Window}},
        {"Russian layout: Alt-и Alt-т Alt-г Alt-ш Alt-щ", "\eи\eт\eг\eш\eщ", {AltB, AltN, Window, Tune, Take}},
        {"QSY: xterm's Shift-F10, the console's F20, Alt-P, Alt-з", "\e[21;2~\e[34~\ep\eз", {Qsy, Qsy, Qsy, Qsy}},
    };
    for (const Case& c : cases) {
        auto got = scans(decode(c.bytes));
        EXPECT_EQ(got, c.want) << c.what;
        for (int sc : got) {
            EXPECT_TRUE(nearend::is_band_map_scan(sc)) << c.what;
            EXPECT_FALSE(nearend::is_tuning_scan(sc)) << c.what;
        }
    }
}

// The system's keys (its table and the field entry's plain arrows) and the
// tuning keys stay out of the band map's.
TEST(BandMapKeys, OtherKeysAreNotTheBandMaps) {
    for (const char* bytes : {"\e[A", "\e[B", "\e[1;5A", "\e[1;5B", "\e[6~", "\e[17;2~", "\e[23;2~", "\e[1;2Q", "\ey",
                              "\et", "\ex", "\ea", "\e/", "\e?"})
        for (int sc : scans(decode(bytes))) EXPECT_FALSE(nearend::is_band_map_scan(sc)) << bytes;
}

}  // namespace
