// The demo far station: what it keys, how fast, and when.
#include <gtest/gtest.h>

#include "platform/farstation.h"
#include "platform/host/demo_line.h"

namespace {

struct Heard {
    std::vector<std::string> texts;       // what the model says it keyed
    std::vector<std::string> decoded;     // what a teleprinter prints from the line
    std::vector<std::int64_t> starts, ends;
    std::vector<std::int64_t> edges;      // every level change
};

// Follows the line from 0 to until_us as a receiver would, jumping from
// change to change, and decodes it with a far teleprinter.
Heard listen(host::DemoModel& m, std::int64_t until_us,
             const std::function<void(std::int64_t)>& at = nullptr) {
    Heard h;
    pf::KeyingDecoder dec;
    dec.mcr(0, 0x02, 11);  // "RTS on, DTR off" is mark, as the line idles
    int level = m.cts(0);
    EXPECT_EQ(level, 1);
    std::int64_t t = 0, last_start = -1;
    while (t < until_us) {
        t = std::min(m.next_change(t), until_us);
        if (at) at(t);
        int l = m.cts(t);
        if (m.started() != last_start) {
            last_start = m.started();
            h.texts.push_back(m.text());
            h.starts.push_back(m.started());
            h.ends.push_back(m.ends());
        }
        if (l != level) {
            level = l;
            h.edges.push_back(t);
            dec.mcr(t, l ? 0x02 : 0x03, 11);
        }
    }
    dec.finish(until_us);
    if (!dec.transmissions().empty()) {
        // One long transmission as the far teleprinter saw it: split it back at our own start times.
        h.decoded.push_back(dec.transmissions()[0]);
    }
    return h;
}

TEST(DemoLine, KeysCqCallsAndQsoTextsThatATeleprinterPrints) {
    host::DemoModel m(42, 1000000);
    Heard h = listen(m, 400000000);
    ASSERT_GE(h.texts.size(), 6u);
    EXPECT_EQ(h.starts[0], 1000000);
    EXPECT_EQ(h.texts[0].rfind("\r\nRYRYRY CQ CQ CQ DE ", 0), 0u) << h.texts[0];
    bool qso = false;
    std::string all;
    for (std::size_t i = 0; i < h.texts.size(); ++i) {
        all += h.texts[i];
        if (h.texts[i].find(" CQ ") == std::string::npos) qso = true;
        if (i > 0) {
            std::int64_t pause = h.starts[i] - h.ends[i - 1];
            EXPECT_GE(pause, host::DemoModel::kMinPauseUs);
            EXPECT_LE(pause, host::DemoModel::kMaxPauseUs);
        }
    }
    EXPECT_TRUE(qso) << "no QSO text in " << h.texts.size() << " transmissions";
    ASSERT_EQ(h.decoded.size(), 1u);
    // The far teleprinter prints exactly the texts (cut at the run's end).
    EXPECT_EQ(all.substr(0, h.decoded[0].size()), h.decoded[0]);
    EXPECT_GT(h.decoded[0].size(), all.size() - 200);
    // 45.45 baud: every change on the 22 ms element grid of its character.
    for (std::int64_t e : h.edges) {
        std::size_t i = 0;
        while (i + 1 < h.starts.size() && h.starts[i + 1] <= e) ++i;
        std::int64_t into = (e - h.starts[i]) % 165000;  // 7.5 elements of 22 ms a character
        EXPECT_EQ(into % 22000, 0) << e;
    }
}

TEST(DemoLine, WaitsWhileTheProgramTransmits) {
    host::DemoModel m(7, 1000000);
    bool released = false;
    m.mcr(0, 0x03, 11);  // on the air before the CQ is due
    Heard h = listen(m, 20000000, [&](std::int64_t t) {
        if (t >= 8000000 && !released) {
            m.mcr(t, 0x00, 11);
            released = true;
        }
    });
    ASSERT_FALSE(h.edges.empty());
    EXPECT_GE(h.edges.front(), 8000000);
    EXPECT_LE(h.edges.front(), 8000000 + host::DemoModel::kBusyRetryUs);
}

TEST(DemoLine, SeedArgument) {
    std::string error;
    EXPECT_TRUE(host::make_demo_line("", error));
    EXPECT_TRUE(host::make_demo_line("12", error));
    EXPECT_FALSE(host::make_demo_line("x1", error));
    EXPECT_NE(error.find("x1"), std::string::npos);
}

}  // namespace
