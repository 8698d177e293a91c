// Alt-F8, words typed at the keyboard, and Alt-F10, a file named at the
// keyboard.
#include "macros/tx_fixture.h"

namespace {

using namespace txt;

// The call text is 39 characters and goes out padded to 48, so the first typed word follows nine
// blanks.
const std::string kCall2 = pad(" RYRYRY UA9XYZ de UA3TST - R OK DR PETR", 48);
const std::string kSignOff2 = pad(" UA9XYZ de UA3TST k", 20);

// Typing starts once the call text is out.
const std::string kTyping = "Enter +100 A-F8 @20000 ";

TEST(KeyboardTx, EachWordIsKeyedWithItsSpaceWhenTheSpaceIsTyped) {
    testkit::Station st;
    configure(st, {});
    // The snapshot at 20010 falls 10 ms after typing starts at 20000, while A is still being
    // keyed, so the two letters carry different attributes.
    auto r = run(st, kTyping + "'AB ' +5000 'CDEF ' +5000 Enter +20000 Esc",
                 {"--snap", "20010:typed", "--until", "200000"});
    EXPECT_EQ(joined(r), kCall2 + "AB " + "CDEF " + kSignOff2);
    auto typed = snap(st, "typed");
    EXPECT_EQ(typed.text(18, 1, 3), "AB ");
    EXPECT_EQ(typed.attr(18, 1), 0x1D);  // going out
    EXPECT_EQ(typed.attr(18, 2), 0x1E);  // typed
    EXPECT_TRUE(tx_window_clear(r));
    EXPECT_EQ(r.text(2, 31, 21), kRxTitle);
    EXPECT_EQ(r.status, 1);
}

TEST(KeyboardTx, EnterLeavesTheUnfinishedWordUnsentUnderTheSignOff) {
    testkit::Station st;
    configure(st, {});
    // Enter comes about 1000 ms after the letters at 20000, so a snapshot at 21100 catches the
    // sign-off already printed on the screen.
    auto r = run(st, kTyping + "'XY' +1000 Enter +20000 Esc", {"--snap", "21100:signoff", "--until", "200000"});
    EXPECT_EQ(joined(r), kCall2 + kSignOff2);
    // The sign-off is printed over the two letters on row 18.
    EXPECT_EQ(snap(st, "signoff").text(18, 1, 20), kSignOff2);
}

TEST(KeyboardTx, KeysTypedWhileAWordIsKeyedAreLostAndEscStopsOnlyThatWord) {
    testkit::Station st;
    configure(st, {});
    // After the call text the first R needs its Latin shift pair: Q is read
    // before the second character and lost, Esc before the third stops the word.
    auto r = run(st, kTyping + "'RYRYRYRY ' +200 'Q' +200 Esc +3000 'OK ' +5000 Enter +20000 Esc",
                 {"--until", "200000"});
    std::string all = joined(r);
    // Without this check a short copy would make substr throw, or wrap the unsigned length below.
    ASSERT_GE(all.size(), kCall2.size() + kSignOff2.size());
    std::string words = all.substr(kCall2.size(), all.size() - kCall2.size() - kSignOff2.size());
    // The two literals join into "RYOK ". Of the eight letters two went out; the other six and the
    // closing space are dropped, and Q does not turn up in the next word.
    EXPECT_EQ(words, "RY" "OK ");
    EXPECT_EQ(r.status, 1);
}

TEST(KeyboardTx, EscWhileTypingEndsTheProgramWithTheLinesAndSpeakerOff) {
    testkit::Station st;
    configure(st, {});
    auto r = run(st, "Enter +100 C-F2 +100 A-F8 @20000 'AB' Esc", {"--until", "200000"});
    // Esc here leaves with status 0, where the runs that end with Esc after the sign-off give 1.
    EXPECT_EQ(r.status, 0);
    // AB never got its closing space, so it is not keyed, and no sign-off follows the call text.
    EXPECT_EQ(joined(r), kCall2);
    EXPECT_EQ(value(r.of("MCR").back()), "0x00");
    EXPECT_EQ(value(r.of("TONE").back()), "OFF");
    // The text after the first space is compared, which leaves out the field before it. EXIT must
    // be the last event, after the lines and the tone went off.
    EXPECT_EQ(r.events.back().substr(r.events.back().find(' ') + 1), "EXIT 0");
}

TEST(KeyboardTx, AWordOf78CharactersIsKeyedWithoutItsSpace) {
    testkit::Station st;
    configure(st, {});
    // Parentheses matter: braces would build a two-character string from 78 and 'R'.
    std::string word(78, 'R');
    // No space is typed after the 78 letters, so filling the word is what sends it. K then starts
    // a new word and goes out with its own space.
    auto r = run(st, kTyping + "'" + word + "' +30000 'K ' +5000 Enter +20000 Esc", {"--until", "300000"});
    EXPECT_EQ(joined(r), kCall2 + word + "K " + kSignOff2);
    EXPECT_EQ(r.status, 1);
}

TEST(KeyboardTx, ANameOrCallsignMissingStillLetsTheOperatorType) {
    testkit::Station st;
    Contact k;
    k.name = "";
    configure(st, k);
    // With the name empty no call text is keyed, so typing can start 3000 ms after the key instead
    // of at 20000.
    auto r = run(st, "Enter +100 A-F8 +3000 'HI ' +5000 Enter +20000 Esc", {"--until", "200000"});
    EXPECT_EQ(joined(r), "HI " + kSignOff2);
}

TEST(FileTx, TheFirst4000BytesOfTheFileGoOutAlongTheBottomRow) {
    testkit::Station st;
    configure(st, {});
    std::string body;
    for (int i = 0; i < 500; ++i) body += "RYRYRYRYR\r\n";  // 5000 bytes once CR is dropped
    st.write("long.txt", body);
    auto r = run(st, "Enter +100 A-F10 +1500 'long.txt' Enter +1000000 Esc",
                 {"--until", "1200000", "--snap", "6000:mid"});
    std::string want;
    for (int i = 0; i < 400; ++i) want += "RYRYRYRYR\\n";
    EXPECT_EQ(copied(r), std::vector<std::string>{want});
    EXPECT_EQ(value(r.of("MCR").front()), "0x03");
    // Every line runs on row 23 from column 2, its line end in column 1.
    auto mid = snap(st, "mid");
    // Rows count from 0 here, so 22 is row 23. The ◙ is how code page 437 draws byte 0x0A.
    EXPECT_EQ(mid.text(22, 1, 11), "◙RYRYRYRYR ");
    EXPECT_TRUE(tx_window_clear(r));
    EXPECT_EQ(r.status, 1);
}

TEST(FileTx, ANameLongerThan14CharactersIsCutTo14) {
    testkit::Station st;
    configure(st, {});
    // The name on disk is exactly 14 characters, a to n; the 19 typed must lose o to s to find it.
    st.write("abcdefghijklmn", "RY");
    auto r = run(st, "Enter +100 A-F10 +1500 'abcdefghijklmnopqrs' Enter +10000 Esc");
    EXPECT_EQ(copied(r), std::vector<std::string>{"RY"});
    EXPECT_EQ(r.status, 1);
}

TEST(FileTx, EscTakesBackTheNameTypedSoFar) {
    testkit::Station st;
    configure(st, {});
    st.write("ry.txt", "RY");
    // Had the first five letters stayed, the program would look for wrongry.txt and end with
    // status 0, as for a missing file.
    auto r = run(st, "Enter +100 A-F10 +1500 'wrong' Esc 'ry.txt' Enter +10000 Esc");
    EXPECT_EQ(copied(r), std::vector<std::string>{"RY"});
    EXPECT_EQ(r.status, 1);
}

TEST(FileTx, ACyrillicNameFindsTheFileAsTheDirectoryShowsIt) {
    testkit::Station st;
    configure(st, {});
    st.write("тест.txt", "RY");  // a UTF-8 name on the disk
    auto r = run(st, "Enter +100 A-F10 +1500 'тест.txt' Enter +10000 Esc");
    EXPECT_EQ(copied(r), std::vector<std::string>{"RY"});
    EXPECT_EQ(r.status, 1);
}

TEST(FileTx, AMissingFileEndsTheProgramBeforeAnyKeying) {
    testkit::Station st;
    configure(st, {});
    auto r = run(st, "Enter +100 A-F10 +1500 'nosuch.txt' Enter +1000 Enter");
    EXPECT_EQ(r.status, 0);
    bool shown = false;
    for (const auto& row : r.screen) shown |= row.find("Невозможно открыть файл nosuch.txt") != std::string::npos;
    EXPECT_TRUE(shown);
    // No line event at all means the file is opened before the transmitter is switched on.
    EXPECT_TRUE(r.of("MCR").empty());
    EXPECT_TRUE(codes(r).empty());
}

}  // namespace
