// The keyer through a whole transmission (a text file sent with Alt-F10):
// what a far teleprinter prints from the keyed timeline, at every speed.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "support/simrun.h"

namespace {

std::string copied(const testkit::Run& r) {
    std::istringstream in(r.file("tx"));
    std::string line;
    std::getline(in, line);
    return line;
}

testkit::Run send_file(const testkit::Station& st, const std::string& utf8, const std::string& keys_before,
                  std::vector<std::string> extra = {}) {
    st.write("t.txt", testkit::cp866(utf8));
    std::vector<std::string> args = {"--keys", "Enter " + keys_before + " +100 A-F10 +1500 't.txt' Enter +100000 Esc",
                                     "--tx", "%tx", "--until", "300000"};
    args.insert(args.end(), extra.begin(), extra.end());
    return testkit::run_sim(st, args);
}

TEST(Transmit, EverySpeedDecodesBackToTheText) {
    const std::string lat = "CQ DE UA3TST 599 ,.:=+#?'/-() 0123456789 the quick brown fox";
    const std::string rus = "ПРИВЕТ ИЗ МОСКВЫ, мир яшэю 73";
    for (int s = 5; s <= 11; ++s) {
        std::string keys;
        for (int i = s; i < 11; ++i) keys += " F2";
        testkit::Station st;
        auto r = send_file(st, lat, keys);
        EXPECT_EQ(r.state["skorost"], std::to_string(s));
        EXPECT_EQ(copied(r), lat) << s;
        r = send_file(st, rus, keys, {"--tx-script", "rus"});
        EXPECT_EQ(copied(r), rus) << s;
    }
}

TEST(Transmit, PolarityUnshiftAndUncodedBytes) {
    testkit::Station st;
    // Reversed keying read by a far station that takes DTR on as mark.
    auto r = send_file(st, "RYRY 73", "F5", {"--tx-reversed"});
    EXPECT_EQ(copied(r), "RYRY 73");
    r = send_file(st, "RYRY 73", "F5");
    EXPECT_NE(copied(r), "RYRY 73");
    // Bytes without a code are left out; CR is dropped by the text file, LF kept.
    r = send_file(st, "A@B~C!D\r\nЧE", "");
    EXPECT_EQ(copied(r), "ABCD\\nE");
    // With unshift on space the keyer resends the figures shift after a space.
    r = send_file(st, "1 2", "", {"--tx-codes", "%codes"});
    EXPECT_EQ(copied(r), "1 2");
    std::string plain = r.file("codes");
    r = send_file(st, "1 2", "", {"--tx-codes", "%codes", "--tx-usos"});
    EXPECT_EQ(copied(r), "1 2");
    auto lines = [](const std::string& s) { return std::count(s.begin(), s.end(), '\n'); };
    EXPECT_EQ(lines(r.file("codes")), lines(plain) + 2);
}

}  // namespace
