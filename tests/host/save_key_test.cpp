// The save file's key, Shift-F5 (code 216), and its chord Alt-T reach the
// system from every terminal family, in the Latin and the Russian layout.
#include <gtest/gtest.h>

#include "host/keydecode.h"

namespace {

TEST(SaveKey, ShiftF5AndAltTGiveTheSaveFilesCode) {
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"xterm, gnome-terminal, konsole, tmux", "\e[15;2~"},
        {"the Linux console and rxvt (F15)", "\e[28~"},
        {"rxvt's own Shift", "\e[15$"},
        {"Alt-T", "\et"},
        {"Alt-T with Shift", "\eT"},
        {"Alt-Е in the Russian layout", "\e\xd0\xb5"},
    };
    for (const Case& c : cases) {
        host::KeyDecoder d;
        std::vector<unsigned char> out;
        d.feed(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(), 0, out);
        d.flush(host::KeyDecoder::kEscWaitUs, out);
        EXPECT_EQ(out, (std::vector<unsigned char>{0, 216 - 128})) << c.what;
    }
}

}  // namespace
