// Push-to-talk: the serial kinds against the fake serial device, the
// errors of every kind.
#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <tuple>

#include "fake_tty.h"
#include "host/ptt.h"

namespace {

// The table is emptied once, before the loop, so the second pass finds the device as the first
// left it. Each pass swaps the two lines' roles.
TEST(Ptt, SerialLineIsKeyedAndReleased) {
    fake_tty::State* s = vk_fake_tty_state();
    fake_tty::reset(s);
    for (auto [line, bit, other] : {std::tuple{"rts", TIOCM_RTS, TIOCM_DTR}, std::tuple{"dtr", TIOCM_DTR, TIOCM_RTS}}) {
        SCOPED_TRACE(line);
        std::string err;
        auto p = host::make_ptt(std::string("serial:/dev/vkfake1:") + line, err);
        ASSERT_TRUE(p) << err;
        // With make false the lookup adds nothing, so a device here means make_ptt itself reached
        // the fake.
        fake_tty::Dev* d = fake_tty::find_dev(s, "/dev/vkfake1", false);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->bits & (bit | other), 0);  // released at open
        p->set(true);
        // Masking with both lines also catches the wrong one: for "rts" the result must be 0x004,
        // and DTR raised as well would give 0x006.
        EXPECT_EQ(d->bits & (bit | other), bit);
        p->set(false);
        EXPECT_EQ(d->bits & bit, 0);
        p->set(true);
        p->release();  // what the exit and signal paths call
        EXPECT_EQ(d->bits & bit, 0);
        // Keyed again so that the last check proves destruction drops the line; d points into the
        // shim's state and outlives p.
        p->set(true);
        p.reset();  // and the line's end
        EXPECT_EQ(d->bits & bit, 0);
    }
}

TEST(Ptt, NoneAndErrorsNameWhatIsWrong) {
    std::string err;
    auto none = host::make_ptt("none", err);
    ASSERT_TRUE(none);
    none->set(true);
    none->release();
    struct Bad {
        const char* spec;
        const char* says;
    } bad[] = {
        {"serial:/dev/vkfake2", "serial:/dev/PATH:rts"},
        {"serial:/dev/vkfake2:cts", "serial:/dev/PATH:rts"},
        {"serial:/nonexistent/tty:rts", "/nonexistent/tty"},
        {"serial:/dev/null:rts", "/dev/null has no modem lines"},
        {"hamlib:abc:/dev/null", "hamlib:MODEL:PORT"},
        {"hamlib:1", "hamlib:MODEL:PORT"},
        {"hamlib:999999:/dev/null", "999999"},
        {"vox", "none, serial"},
    };
    for (const Bad& b : bad) {
        // Rows one and two expect the same text, so a message left over could pass for the second.
        err.clear();
        EXPECT_FALSE(host::make_ptt(b.spec, err)) << b.spec;
        EXPECT_NE(err.find(b.says), std::string::npos) << b.spec << ": " << err;
    }
}

TEST(Ptt, HamlibDummyRigOpens) {
    std::string err;
    auto p = host::make_ptt("hamlib:1:/dev/null", err);  // Hamlib's dummy rig
    ASSERT_TRUE(p) << err;
    // Nothing is observed after this; the calls need only return.
    p->set(true);
    p->release();
}

}  // namespace
