// The practice partner on its own: it calls, answers a call to it, replies,
// and signs off, in the script the operator writes.
#include <gtest/gtest.h>

#include "platform/cp866.h"
#include "farend/far_teleprinter.h"
#include "farend/partner.h"

namespace {

constexpr std::int64_t kSec = 1000000;

// Keys CP866 text onto the partner's modem-control input as the program's
// keyer does (normal polarity: mark RTS alone, space RTS and DTR), with
// the transmitter on before and off after. Returns the end time.
std::int64_t key(farend::Partner& p, std::int64_t t, const std::string& cp866, int skorost = 11) {
    farend::TextKeyer keyer;
    std::vector<int> codes;
    EXPECT_TRUE(keyer.text(cp866, codes));
    const std::int64_t el = 2000LL * skorost;
    p.mcr(t, 0x02, skorost);
    for (int code : codes) {
        p.mcr(t, 0x03, skorost);  // start element
        t += el;
        for (int bit = 16; bit; bit >>= 1) {
            p.mcr(t, code & bit ? 0x02 : 0x03, skorost);
            t += el;
        }
        p.mcr(t, 0x02, skorost);
        t += 3 * el / 2;
    }
    p.mcr(t, 0x00, skorost);
    return t;
}

// Lets time run until the partner has keyed n transmissions.
std::int64_t run_until_sent(farend::Partner& p, std::int64_t t, std::size_t n, std::int64_t limit) {
    while (p.sent().size() < n && t < limit) {
        std::int64_t next = p.next_change(t);
        t = std::min(limit, std::max(t + 1, next));
        p.cts(t);
    }
    return t;
}

TEST(Partner, CallsCqSoonAfterTheLineComesUp) {
    for (std::uint64_t seed : {1, 2, 3, 4, 5, 6, 7, 8}) {
        farend::Partner p(seed);
        run_until_sent(p, 0, 1, 60 * kSec);
        ASSERT_EQ(p.sent().size(), 1u) << seed;
        const std::string& first = p.sent()[0];
        EXPECT_NE(first.find(std::string("DE ") + p.callsign()), std::string::npos) << first;
    }
}

TEST(Partner, AnswersACallRepliesAndSignsOff) {
    farend::Partner p(7);
    std::int64_t t = run_until_sent(p, 0, 1, 60 * kSec);
    while (p.sent().back().find("CQ") == std::string::npos) t = run_until_sent(p, t, p.sent().size() + 1, t + 60 * kSec);
    std::string call = p.callsign();
    t += 2 * kSec;
    t = key(p, t, " RYRYRY " + call + " de UA3TST - HELLO DR OM - UR RST IS 599 599  pse k ");
    std::size_t before = p.sent().size();
    std::int64_t heard_at = t;
    t = run_until_sent(p, t, before + 1, t + 30 * kSec);
    ASSERT_EQ(p.sent().size(), before + 1);
    const std::string& reply = p.sent().back();
    EXPECT_NE(reply.find("UA3TST UA3TST DE " + call), std::string::npos) << reply;
    EXPECT_NE(reply.find("RST 599 599"), std::string::npos) << reply;
    EXPECT_NE(reply.find("PSE K"), std::string::npos) << reply;
    EXPECT_GT(t, heard_at);

    // It never keys while the operator is on the air: the next over waits for RTS off.
    t = key(p, t + 5 * kSec, " " + call + " de UA3TST - R OK DR IVAN TNX FOR QSO 73 ES GL  " + call + " de UA3TST k");
    t = run_until_sent(p, t, before + 2, t + 30 * kSec);
    ASSERT_EQ(p.sent().size(), before + 2);
    EXPECT_NE(p.sent().back().find("SK"), std::string::npos);
    EXPECT_NE(p.sent().back().find("73"), std::string::npos);
}

// Whatever the operator's callsign, short, long or with a prefix and a
// suffix, the partner answers it by that callsign.
TEST(Partner, AnswersACallFromAnyCallsign) {
    for (const char* op : {"K1A", "R2ABC", "UA3TST/QRP", "DL/UA3TST/QRP"}) {
        farend::Partner p(7);
        std::int64_t t = run_until_sent(p, 0, 1, 60 * kSec);
        while (p.sent().back().find("CQ") == std::string::npos)
            t = run_until_sent(p, t, p.sent().size() + 1, t + 60 * kSec);
        const std::string call = p.callsign();
        t = key(p, t + 2 * kSec, " " + call + " " + call + " DE " + op + " " + op + " PSE K ");
        std::size_t before = p.sent().size();
        run_until_sent(p, t, before + 1, t + 30 * kSec);
        ASSERT_EQ(p.sent().size(), before + 1) << op;
        EXPECT_NE(p.sent().back().find(std::string(op) + " " + op + " DE " + call), std::string::npos)
            << op << ": " << p.sent().back();
    }
}

TEST(Partner, AnswersInRussianWhenTheOperatorWritesRussian) {
    farend::Partner p(11);
    std::int64_t t = run_until_sent(p, 0, 1, 60 * kSec);
    while (p.sent().back().find("CQ") == std::string::npos) t = run_until_sent(p, t, p.sent().size() + 1, t + 60 * kSec);
    std::string call = p.callsign();
    t = key(p, t + kSec, std::string(" ") + call + " DE UA3TST привет, спасибо за ваш вызов, как дела? "_cp + call +
                             " DE UA3TST PSE K ");
    std::size_t before = p.sent().size();
    run_until_sent(p, t, before + 1, t + 30 * kSec);
    ASSERT_EQ(p.sent().size(), before + 1);
    EXPECT_NE(p.sent().back().find("спасибо за вызов"_cp), std::string::npos);
}

TEST(Partner, FollowsTheOperatorsSpeedAfterTheFirstCall) {
    farend::Partner p(5);
    std::int64_t t = run_until_sent(p, 0, 1, 60 * kSec);
    while (p.sent().back().find("CQ") == std::string::npos) t = run_until_sent(p, t, p.sent().size() + 1, t + 60 * kSec);
    std::string call = p.callsign();
    t = key(p, t + kSec, " " + call + " DE UA3TST PSE K ", 8);
    // Record the partner's line and decode it at 62.5 baud: the reply must read back.
    std::int64_t start = t;
    std::vector<std::pair<std::int64_t, int>> levels;
    int last = 1;
    while (t < start + 60 * kSec) {
        std::int64_t next = std::min(start + 60 * kSec, std::max(t + 1, p.next_change(t)));
        t = next;
        int l = p.cts(t);
        if (l != last) levels.push_back({t, l}), last = l;
    }
    farend::KeyingDecoder d;
    d.mcr(start, 0x02, 8);
    for (auto [at, l] : levels) d.mcr(at, l ? 0x02 : 0x03, 8);
    d.mcr(t, 0x00, 8);
    ASSERT_FALSE(d.transmissions().empty());
    EXPECT_NE(d.transmissions()[0].find("UA3TST UA3TST DE " + call), std::string::npos) << d.transmissions()[0];
}

}  // namespace
