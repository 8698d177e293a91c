// Push-to-talk: the serial kinds against the fake serial device (keyed,
// released for good, its lines dropping on close, a port pulled out), the
// errors of every kind.
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <tuple>

#include "fake_tty.h"
#include "host/ptt.h"

namespace {

TEST(Ptt, SerialLineIsKeyedAndReleased) {
    fake_tty::State* s = vk_fake_tty_state();
    fake_tty::reset(s);
    for (auto [line, bit, other] : {std::tuple{"rts", TIOCM_RTS, TIOCM_DTR}, std::tuple{"dtr", TIOCM_DTR, TIOCM_RTS}}) {
        SCOPED_TRACE(line);
        // A port left without HUPCL (stty -hupcl) by whatever used it before.
        fake_tty::Dev* d = fake_tty::find_dev(s, "/dev/vkfake1", true);
        d->cflag.store(d->cflag.load() & ~HUPCL);
        std::string err, why;
        auto p = host::make_ptt(std::string("serial:/dev/vkfake1:") + line, nullptr, err);
        ASSERT_TRUE(p) << err;
        EXPECT_EQ(d->bits & (bit | other), 0);  // released at open
        EXPECT_TRUE(d->cflag.load() & HUPCL) << "the lines would stay up when the program dies";
        EXPECT_TRUE(p->set(true, why)) << why;
        EXPECT_EQ(d->bits & (bit | other), bit);
        EXPECT_TRUE(p->set(false, why)) << why;
        EXPECT_EQ(d->bits & bit, 0);
        EXPECT_TRUE(p->set(true, why)) << why;
        p->release();  // what the exit and signal paths call
        EXPECT_EQ(d->bits & bit, 0);
        p->set(true, why);  // a change racing the release from another thread
        EXPECT_EQ(d->bits & bit, 0) << "keyed again after the release";
        p.reset();  // and the line's end
        EXPECT_EQ(d->bits & bit, 0);
    }
}

// A port that vanishes (a USB adapter pulled out): the look between
// commands and every command say so, with the device.
TEST(Ptt, PortPulledOutIsReported) {
    fake_tty::State* s = vk_fake_tty_state();
    fake_tty::reset(s);
    std::string err, why;
    auto p = host::make_ptt("serial:/dev/vkfake1:rts", nullptr, err);
    ASSERT_TRUE(p) << err;
    EXPECT_TRUE(p->check(why));
    EXPECT_TRUE(p->set(true, why));
    fake_tty::pull_out(fake_tty::find_dev(s, "/dev/vkfake1", false));
    for (int step = 0; step < 2; ++step) {
        why.clear();
        EXPECT_FALSE(step == 0 ? p->check(why) : p->set(false, why));
        EXPECT_EQ(why, "the push-to-talk port /dev/vkfake1 failed: Input/output error (was the USB adapter pulled out?)");
    }
}

TEST(Ptt, NoneAndErrorsNameWhatIsWrong) {
    std::string err;
    auto none = host::make_ptt("none", nullptr, err);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->set(true, err));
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
        err.clear();
        EXPECT_FALSE(host::make_ptt(b.spec, nullptr, err)) << b.spec;
        EXPECT_NE(err.find(b.says), std::string::npos) << b.spec << ": " << err;
    }
}

// Hamlib's dummy rig opens; keyed through its CAT without a push-to-talk
// type of its own (rigctld's -P RIG), it refuses, and the refusal is told.
TEST(Ptt, HamlibDummyRigOpensAndARefusalIsTold) {
    std::string err;
    auto p = host::make_ptt("hamlib:1:/dev/null", nullptr, err);  // Hamlib's dummy rig
    ASSERT_TRUE(p) << err;
    EXPECT_FALSE(p->set(true, err));
    EXPECT_EQ(err.rfind("the rig (Hamlib model 1) on /dev/null did not take push-to-talk on: ", 0), 0u) << err;
    p->release();
}

}  // namespace
