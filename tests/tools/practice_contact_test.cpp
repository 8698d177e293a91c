// A whole contact with the practice partner, from its CQ to the logged record.
#include <gtest/gtest.h>

#include "support/simrun.h"

namespace {

std::string member(const std::string& log, std::size_t offset, std::size_t width) {
    std::string m = log.substr(offset, width);
    return m.substr(0, m.find('\0'));
}

TEST(PracticeContact, CqCaptureAnswerExchangeSignOffAndLog) {
    for (int seed : {1, 2, 3, 4}) {
        testkit::Station st;
        // The partner calls within the first half minute; PgDn takes its callsign, Alt-F5 answers,
        // Alt-F7 signs off, F11 logs the contact with four typed answers.
        auto r = testkit::run_sim(st, {"--line", "demo", "--seed", std::to_string(seed), "--until", "230000", "--rx-out",
                                  "%rx", "--keys",
                                  "Enter @30000 PgDn @31000 A-F5 @110000 A-F7 @175000 F11 +2000 Enter +500 "
                                  "'14' Enter '579' Enter 'RDA' Enter 'PRACTICE' Enter +3000 Esc"});
        ASSERT_EQ(r.status, 1) << seed << r.stderr_text;
        const std::string call = r.state["qso.call_sign"];
        ASSERT_GE(call.size(), 5u) << seed;
        std::string rx = r.file("rx");
        EXPECT_NE(rx.find("DE " + call), std::string::npos) << rx;
        // Its reply names the operator, its own call and the report.
        EXPECT_NE(rx.find("UA3TST UA3TST DE " + call), std::string::npos) << rx;
        EXPECT_NE(rx.find("RST 599 599"), std::string::npos) << rx;
        // Its sign-off follows ours.
        EXPECT_NE(rx.find("UA3TST DE " + call + " SK"), std::string::npos) << rx;

        std::string log = st.read("qso_log.dat");
        ASSERT_EQ(log.size(), 157u) << seed;
        EXPECT_EQ(member(log, 0, 9), call);
        EXPECT_EQ(member(log, 9, 5), "14");
        EXPECT_EQ(member(log, 39, 5), "579");
        EXPECT_EQ(member(log, 73, 17), "RDA");
        EXPECT_EQ(member(log, 90, 65), "PRACTICE");
        EXPECT_EQ(static_cast<unsigned char>(log[155]), 1);  // contact number 1
    }
}

// A new station unshifts on space both ways (its settings file): the
// partner keys and reads on the station's rules, each switch alone too, so
// that the contact runs as it does without them.
TEST(PracticeContact, ThePartnerMeetsTheStationsUnshiftOnSpace) {
    for (const std::vector<std::string>& rules :
         {std::vector<std::string>{"--rx-usos", "--tx-usos"}, {"--rx-usos"}, {"--tx-usos"}}) {
        SCOPED_TRACE(rules.size() == 2 ? "both" : rules[0]);
        testkit::Station st;
        std::vector<std::string> args = {"--line", "demo", "--seed", "1", "--until", "120000", "--rx-out", "%rx",
                                         "--keys", "Enter @30000 PgDn @31000 A-F5 @110000 Esc"};
        args.insert(args.end(), rules.begin(), rules.end());
        auto r = testkit::run_sim(st, args);
        ASSERT_EQ(r.status, 1) << r.stderr_text;
        const std::string call = r.state["qso.call_sign"];
        EXPECT_NE(r.file("rx").find("UA3TST UA3TST DE " + call), std::string::npos) << r.file("rx");
        EXPECT_NE(r.file("rx").find("UR RST 599 599 NAME"), std::string::npos) << r.file("rx");
    }
}

}  // namespace

namespace {

TEST(PracticeContact, ThePartnerHeardThroughTheAudioPath) {
    auto heard = [](std::vector<std::string> extra) {
        testkit::Station st;
        std::vector<std::string> args = {"--line", "demo", "--seed", "2", "--until", "30000", "--rx-out", "%rx",
                                         "--keys", "Enter"};
        args.insert(args.end(), extra.begin(), extra.end());
        auto r = testkit::run_sim(st, args);
        EXPECT_EQ(r.status, 124) << r.stderr_text;
        return r.file("rx");
    };
    const std::string cq = "RYRYRY CQ CQ CQ DE RA3DMO RA3DMO RA3DMO PSE K";
    EXPECT_NE(heard({}).find(cq), std::string::npos);
    // A strong signal arrives as clean as the wire line; a weak one shows its errors.
    std::string good = heard({"--demo-snr", "10"});
    EXPECT_NE(good.find(cq), std::string::npos) << good;
    std::string weak = heard({"--demo-snr", "-12"});
    EXPECT_EQ(weak.find(cq), std::string::npos) << weak;
    EXPECT_FALSE(weak.empty());
}

}  // namespace

namespace {

// The partner opens every CQ with RYRYRY; the band map of the line's audio
// lists it under its callsign while it calls, each time it calls (the RY
// once took its channel to 75 Bd, which read none of the call after it).
TEST(PracticeContact, ThePartnerInTheBandMap) {
    testkit::Station st;
    const std::string out = st.dir() + ".out/";
    // Its CQs begin at 5 s, 36 s and 65 s and take 8 s each.
    std::vector<std::string> args = {"--line", "demo", "--seed", "2", "--demo-snr", "5", "--until", "75000",
                                     "--keys", "Enter +500 S-F7", "--band-map", "%band.txt"};
    for (int s : {14, 45, 74}) args.insert(args.end(), {"--snap", std::to_string(s * 1000) + ":" + out + std::to_string(s)});
    auto r = testkit::run_sim(st, args);
    EXPECT_EQ(r.status, 124) << r.stderr_text;
    for (int s : {14, 45, 74}) {
        const std::string map = testkit::slurp(out + std::to_string(s) + ".band");
        EXPECT_NE(map.find(" 1 station "), std::string::npos) << s << " s\n" << map;
        EXPECT_NE(map.find("RA3DMO      CQ"), std::string::npos) << s << " s\n" << map;
    }
}

}  // namespace
