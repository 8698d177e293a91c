// The rig thread on its own: Hamlib's dummy rig (model 1) read and tuned
// through it, push-to-talk through its one connection; a rig that cannot be
// reached said once however often it is tried, push-to-talk refused
// without waiting, and taken up again once rigctld comes.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "host/rig.h"
#include "host/rigctld.h"
#include "support/free_port.h"

namespace {

struct Said {
    std::mutex m;
    std::vector<std::string> lines;
    host::Rig::Say say() {
        return [this](const std::string& s) {
            std::lock_guard<std::mutex> g(m);
            lines.push_back(s);
        };
    }
    int count(const std::string& what) {
        std::lock_guard<std::mutex> g(m);
        int n = 0;
        for (const auto& l : lines) n += l.find(what) != std::string::npos;
        return n;
    }
};

template <class Pred>
bool within(int ms, Pred p) {
    for (int t = 0; t < ms; t += 10, std::this_thread::sleep_for(std::chrono::milliseconds(10)))
        if (p()) return true;
    return p();
}

TEST(RigThread, TheDummyRigIsReadTunedAndKeyedThroughOneConnection) {
    Said said;
    std::string error;
    host::RigSpec spec;
    ASSERT_TRUE(host::parse_rig_spec("1", spec, error)) << error;
    auto rig = host::Rig::start(spec, {2295, 2125}, said.say(), error);
    ASSERT_TRUE(rig) << error;
    ASSERT_TRUE(within(2000, [&] { return rig->view().answering; }));
    EXPECT_GT(rig->view().dial.hz, 0);
    std::string why;
    ASSERT_TRUE(rig->tune(14080000, why)) << why;
    // At once after the dial is set, not at the next half-second poll.
    ASSERT_TRUE(within(200, [&] { return rig->view().dial.hz == 14080000; })) << rig->view().dial.hz;
    EXPECT_TRUE(rig->ptt(true, why)) << why;
    EXPECT_TRUE(rig->ptt(false, why)) << why;
    EXPECT_EQ(said.count("rig: no answer"), 0) << [&] { std::string a; for (auto& l : said.lines) a += l + "\n"; return a; }();
}

TEST(RigThread, ARigThatCannotBeReachedIsSaidOnceRefusesAndIsTakenUpWhenItComes) {
    if (!testkit::Rigctld::installed()) GTEST_SKIP() << "rigctld is not installed (libhamlib-utils)";
    Said said;
    std::string error;
    testkit::Rigctld later(14080000, "LSB");
    ASSERT_TRUE(later.up());
    host::RigSpec spec;
    ASSERT_TRUE(host::parse_rig_spec("2:" + later.address(), spec, error)) << error;
    later.stop();  // nothing listens there now
    auto rig = host::Rig::start(spec, {2125, 2295}, said.say(), error);
    ASSERT_TRUE(rig) << error;
    // Tried at 0, 0.5, 1.5, 3.5 s: said once.
    std::this_thread::sleep_for(std::chrono::milliseconds(4000));
    EXPECT_EQ(said.count("rig: no answer"), 1);
    EXPECT_FALSE(rig->view().answering);
    std::string why;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(rig->ptt(true, why));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(50)) << "push-to-talk waited for the rig";
    EXPECT_NE(why.find("the transmission is not keyed"), std::string::npos) << why;
    EXPECT_FALSE(rig->tune(7040000, why));
    // rigctld comes: taken up within the longest back-off, and said.
    ASSERT_TRUE(later.start());
    later.set(7045000, "LSB");
    ASSERT_TRUE(within(6000, [&] { return rig->view().answering && rig->view().dial.hz == 7045000; }));
    EXPECT_TRUE(within(1000, [&] { return said.count("rig: answers again, 7045.0 kHz LSB") == 1; }));
    EXPECT_EQ(said.count("rig on LSB"), 0);  // 2125/2295: the mark below, as LSB has it
}

}  // namespace
