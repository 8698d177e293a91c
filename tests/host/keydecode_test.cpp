// Terminal key sequences reach the system as the PC keyboard's codes.
#include <gtest/gtest.h>

#include "host/keydecode.h"

namespace {

// The codes as the system's key handler forms them: an extended key is its scan code + 128.
std::vector<int> codes(const std::vector<unsigned char>& bytes) {
    // One keystroke becomes one number, so extended and ordinary keys can be compared in a single
    // list. The two ranges overlap: Alt-X is 0 then 45, giving 45 + 128 = 173, and the Cyrillic н
    // is the plain CP866 byte 0xAD, also 173.
    std::vector<int> out;
    // The pre-increment steps over the scan code, so a pair yields one entry. A zero as the very
    // last byte has no scan code after it and comes out as 0 instead of reading past the end.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        out.push_back(bytes[i] == 0 && i + 1 < bytes.size() ? bytes[++i] + 128 : bytes[i]);
    return out;
}

// Each call uses a fresh decoder, so no half-read sequence carries over from one case to the next.
// Without settle, bytes the decoder still holds back are missing from the result.
std::vector<int> decode(const std::string& s, bool settle = true) {
    host::KeyDecoder d;
    std::vector<unsigned char> out;
    d.feed(reinterpret_cast<const unsigned char*>(s.data()), s.size(), 0, out);
    // The input arrived at time 0, so this moment is exactly when the wait for the rest of a
    // sequence runs out.
    if (settle) d.flush(host::KeyDecoder::kEscWaitUs, out);
    return codes(out);
}

TEST(KeyDecoder, SequencesOfTheCommonTerminals) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<int> want;
    };
    // In the sequences with a modifier, the number after the semicolon is 1 plus Shift 1, Alt 2,
    // Ctrl 4. So "\e[1;6Q" is Ctrl-Shift-F2 and must give Alt-F2's 233, while "\e[1;4P" is
    // Alt-Shift-F1 and gives plain F1's 187.
    const Case cases[] = {
        {"xterm F1..F4", "\eOP\eOQ\eOR\eOS", {187, 188, 189, 190}},
        {"F5..F12", "\e[15~\e[17~\e[18~\e[19~\e[20~\e[21~\e[23~\e[24~", {191, 192, 193, 194, 195, 196, 261, 262}},
        {"Linux console F1..F5", "\e[[A\e[[B\e[[C\e[[D\e[[E", {187, 188, 189, 190, 191}},
        {"rxvt F1..F4", "\e[11~\e[12~\e[13~\e[14~", {187, 188, 189, 190}},
        {"Shift-F1..F4", "\e[1;2P\e[1;2Q\e[1;2R\e[1;2S", {212, 213, 214, 215}},
        {"Shift-F3 as F13 (console)", "\e[25~\e[26~", {214, 215}},
        {"Ctrl-F1..F3, Ctrl-F5..F9", "\e[1;5P\e[1;5Q\e[1;5R\e[15;5~\e[17;5~\e[18;5~\e[19;5~\e[20;5~",
         {222, 223, 224, 226, 227, 228, 229, 230}},
        {"Ctrl-F4", "\e[1;5S", {225}},
        {"Alt-F1..F10", "\e[1;3P\e[1;3Q\e[1;3R\e[1;3S\e[15;3~\e[17;3~\e[18;3~\e[19;3~\e[20;3~\e[21;3~",
         {232, 233, 234, 235, 236, 237, 238, 239, 240, 241}},
        {"Ctrl-Shift-Fn for Alt-Fn", "\e[1;6Q\e[1;6S\e[18;6~\e[19;6~", {233, 235, 238, 239}},
        {"Alt-1..Alt-0 for Alt-F1..F10", "\e1\e2\e4\e7\e8\e0", {232, 233, 235, 238, 239, 241}},
        {"Alt-Shift-Fn for Fn", "\e[1;4P\e[21;4~\e[23;4~", {187, 196, 261}},
        {"Alt-Q..R for Shift-F1..F4", "\eq\ew\eE\er", {212, 213, 214, 215}},
        {"Alt-A..L for Ctrl-F1..F9", "\ea\es\ed\ef\eg\eh\ej\ek\el", {222, 223, 224, 225, 226, 227, 228, 229, 230}},
        {"Alt with keys of a Cyrillic layout", "\e\xd1\x87\e\xd0\x99\e\xd1\x84", {173, 212, 222}},
        {"Alt-X either case", "\ex\eX", {173, 173}},
        {"cursor block, normal mode", "\e[H\e[F\e[5~\e[6~\e[A\e[B\e[C\e[D", {199, 207, 201, 209, 200, 208, 205, 203}},
        {"cursor block, application mode", "\eOH\eOF\eOA\eOD", {199, 207, 200, 203}},
        {"Home and End as tmux and the console send them", "\e[1~\e[4~\e[7~\e[8~", {199, 207, 199, 207}},
        {"Ins, Del", "\e[2~\e[3~", {210, 211}},
        {"Ctrl-Left", "\e[1;5D", {243}},
        {"Enter, Backspace (DEL and BS), Tab, Ctrl-C", "\r\x7f\x08\t\x03", {13, 8, 8, 9, 3}},
        {"Cyrillic in UTF-8 as CP866", "\xd0\xbd\xd1\x80\xd1\x82\xd1\x89\xd0\x81", {173, 224, 226, 233, 240}},
        {"xterm's eight-bit Meta in UTF-8: Alt-x", "\xc3\xb8", {173}},
        {"unknown sequences vanish", "\e[99~\e[5;5;5z", {}},
        {"other Alt letters give their PC codes", "\ez\eb", {172, 176}},
        {"Esc before a Cyrillic letter that is no key of the layout", "\e\xd1\x91", {27, 0xF1}},
    };
    for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), c.want) << c.what;
}

TEST(KeyDecoder, EscAloneActsAfterAShortWait) {
    host::KeyDecoder d;
    std::vector<unsigned char> out;
    const unsigned char esc = 27;
    // A start time other than 0 shows that the deadline counts from the arrival of the byte, not
    // from the clock's origin.
    d.feed(&esc, 1, 1000, out);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(d.deadline(), 1000 + host::KeyDecoder::kEscWaitUs);
    // One microsecond early must still give nothing; the flush at the deadline itself releases the
    // Esc, so the limit is inclusive.
    d.flush(1000 + host::KeyDecoder::kEscWaitUs - 1, out);
    EXPECT_TRUE(out.empty());
    d.flush(1000 + host::KeyDecoder::kEscWaitUs, out);
    EXPECT_EQ(codes(out), std::vector<int>{27});
    // -1 means that nothing is waiting, so there is no time to wake up for.
    EXPECT_EQ(d.deadline(), -1);
}

TEST(KeyDecoder, SequenceSplitAcrossReads) {
    host::KeyDecoder d;
    std::vector<unsigned char> out;
    // The first cut falls inside the number 15 of "\e[15;2~", the second between the two UTF-8
    // bytes of one letter. The decoder has to keep both kinds of unfinished input between feeds.
    const std::string a = "\e[1", b = "5;2~\xd0", c = "\xa6";
    d.feed(reinterpret_cast<const unsigned char*>(a.data()), a.size(), 0, out);
    d.feed(reinterpret_cast<const unsigned char*>(b.data()), b.size(), 10, out);
    d.feed(reinterpret_cast<const unsigned char*>(c.data()), c.size(), 20, out);
    EXPECT_EQ(codes(out), (std::vector<int>{216, 0x96}));  // Shift-F5, Ц
}

TEST(KeyDecoder, CutShortSequenceGivesEscAndTheRest) {
    // Esc typed just before "[": the user pressed Esc, then "[".
    EXPECT_EQ(decode("\e["), (std::vector<int>{27, '['}));
    // The second Esc must not swallow the first: both come out once the wait is over.
    EXPECT_EQ(decode("\e\e"), (std::vector<int>{27, 27}));
}

}  // namespace
