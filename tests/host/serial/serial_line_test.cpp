// The serial HostLine against the fake device: which device each port and
// register reaches, the modem bits, the lines dropped right after opening,
// the messages for a port that cannot be used, and waiting for a change.
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "fake_tty.h"
#include "host/serial_line.h"
#include "host/timing.h"

namespace {

using fake_tty::Event;

class SerialLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        st = vk_fake_tty_state();
        fake_tty::reset(st);
    }
    // The port selection as start-up tells it, then the BIOS initialisation.
    std::unique_ptr<host::HostLine> open_line(int com_x, int adr1, int adr2, std::string& error,
                                              const host::SerialConfig& c = {}, const char* port_line = "") {
        auto line = host::make_serial_line(c);
        line->select_ports({port_line, adr1, adr2});
        if (!line->init(com_x, 0x83, error)) return nullptr;
        return line;
    }
    fake_tty::Dev* dev(const char* path) { return fake_tty::find_dev(st, path, false); }
    int bits(const char* path) { return dev(path)->bits.load() & (TIOCM_DTR | TIOCM_RTS); }
    std::vector<Event> events_of(const char* path) {
        std::vector<Event> out;
        int idx = fake_tty::dev_index(st, dev(path));
        for (std::uint32_t i = 0; i < st->nevents.load() && i < fake_tty::kEvents; ++i)
            if (st->events[i].dev == idx) out.push_back(st->events[i]);
        return out;
    }
    fake_tty::State* st;
};

struct PortCase {
    const char* port_line;
    int com_x, adr1, adr2;
    const char* init_dev;  // the device the BIOS initialisation opens
    const char* reg_dev;   // the device the registers reach
};

// The register addresses lead to the devices, so the unknown port name
// initialises the first port and drives and samples the second.
TEST_F(SerialLineTest, EachPortReachesItsDevice) {
    const PortCase cases[] = {
        {"COM1", 0, 0x3FC, 0x3FE, "/dev/ttyS0", "/dev/ttyS0"},
        {"COM2", 1, 0x2FC, 0x2FE, "/dev/ttyS1", "/dev/ttyS1"},
        {"COM3", 2, 0x3EC, 0x3EE, "/dev/ttyS2", "/dev/ttyS2"},
        {"COM4", 3, 0x2EC, 0x2EE, "/dev/ttyS3", "/dev/ttyS3"},
        {"com1", 0, 0x2FC, 0x2FE, "/dev/ttyS0", "/dev/ttyS1"},
    };
    for (const PortCase& c : cases) {
        SCOPED_TRACE(c.port_line);
        fake_tty::reset(st);
        std::string error;
        auto line = open_line(c.com_x, c.adr1, c.adr2, error);
        ASSERT_TRUE(line) << error;
        ASSERT_TRUE(dev(c.init_dev));
        ASSERT_TRUE(dev(c.reg_dev));
        int opened = 0;
        for (const auto& d : st->dev) opened += d.used.load() == 2;
        EXPECT_EQ(opened, std::string(c.init_dev) == c.reg_dev ? 1 : 2);

        line->mcr(c.adr1, 0x03);
        EXPECT_EQ(bits(c.reg_dev), TIOCM_DTR | TIOCM_RTS);
        if (std::string(c.init_dev) != c.reg_dev) {
            EXPECT_EQ(bits(c.init_dev), 0);
        }
        fake_tty::set_cts(dev(c.reg_dev), 0);
        EXPECT_EQ(line->msr(c.adr2) & 0x10, 0);
        fake_tty::set_cts(dev(c.reg_dev), 1);
        EXPECT_EQ(line->msr(c.adr2) & 0x10, 0x10);
    }
}

TEST_F(SerialLineTest, DeviceNamedOutrightServesEveryPort) {
    host::SerialConfig c;
    c.device = "/dev/ttyUSB3";
    std::string error;
    auto line = open_line(0, 0x2FC, 0x2FE, error, c);
    ASSERT_TRUE(line) << error;
    EXPECT_FALSE(dev("/dev/ttyS0"));
    EXPECT_FALSE(dev("/dev/ttyS1"));
    line->mcr(0x2FC, 0x02);
    EXPECT_EQ(bits("/dev/ttyUSB3"), TIOCM_RTS);
}

TEST_F(SerialLineTest, PerPortDeviceFromTheEnvironment) {
    setenv("VESNOKAT_COM3", "/dev/ttyACM0", 1);
    host::SerialConfig c = host::serial_config_from_env();
    unsetenv("VESNOKAT_COM3");
    EXPECT_EQ(c.com[0], "/dev/ttyS0");
    EXPECT_EQ(c.com[2], "/dev/ttyACM0");
    std::string error;
    auto line = open_line(2, 0x3EC, 0x3EE, error, c);
    ASSERT_TRUE(line) << error;
    EXPECT_TRUE(dev("/dev/ttyACM0"));
    EXPECT_FALSE(dev("/dev/ttyS2"));
}

// DTR from bit 0, RTS from bit 1, the other bits ignored; a write of 0
// drops both also when they are off already.
TEST_F(SerialLineTest, ModemControlBits) {
    std::string error;
    auto line = open_line(0, 0x3FC, 0x3FE, error);
    ASSERT_TRUE(line) << error;
    const std::pair<int, int> cases[] = {
        {0x03, TIOCM_DTR | TIOCM_RTS}, {0x02, TIOCM_RTS}, {0x01, TIOCM_DTR}, {0x00, 0},
        {0x1F, TIOCM_DTR | TIOCM_RTS}, {0x1C, 0},         {0x0A, TIOCM_RTS}, {0x00, 0},
    };
    for (auto [value, want] : cases) {
        line->mcr(0x3FC, value);
        EXPECT_EQ(bits("/dev/ttyS0"), want) << "value " << value;
    }
    std::uint32_t before = st->nevents.load();
    line->mcr(0x3FC, 0x00);
    ASSERT_GT(st->nevents.load(), before);
    EXPECT_EQ(st->events[before].op, fake_tty::TIOCMBIC_);
    EXPECT_EQ(st->events[before].arg & (TIOCM_DTR | TIOCM_RTS), TIOCM_DTR | TIOCM_RTS);
}

// Opening raises DTR and RTS: the next call on the device drops both, and
// nothing raises them until the program writes the register. The port is
// set to 1200 bit/s 8N1 as the BIOS parameter byte says.
TEST_F(SerialLineTest, LinesDroppedRightAfterOpen) {
    std::string error;
    auto line = open_line(0, 0x2FC, 0x2FE, error);
    ASSERT_TRUE(line) << error;
    for (const char* path : {"/dev/ttyS0", "/dev/ttyS1"}) {
        SCOPED_TRACE(path);
        auto ev = events_of(path);
        ASSERT_GE(ev.size(), 2u);
        EXPECT_EQ(ev[0].op, fake_tty::OPEN);
        EXPECT_EQ(ev[1].op, fake_tty::TIOCMBIC_);
        EXPECT_EQ(ev[1].arg & (TIOCM_DTR | TIOCM_RTS), TIOCM_DTR | TIOCM_RTS);
        EXPECT_EQ(ev[1].result & (TIOCM_DTR | TIOCM_RTS), 0);
        bool set = false;
        for (const Event& e : ev) {
            if (e.op == fake_tty::TIOCMBIS_ || e.op == fake_tty::TIOCMSET_) set = true;
            if (e.op == fake_tty::TCSETS_) {
                EXPECT_EQ(e.arg & CBAUD, B1200);
                EXPECT_EQ(e.arg & CSIZE, CS8);
                EXPECT_EQ(e.arg & (PARENB | CSTOPB | CRTSCTS), 0);
                EXPECT_NE(e.arg & CLOCAL, 0);
            }
        }
        EXPECT_FALSE(set);
        EXPECT_EQ(bits(path), 0);
    }
}

TEST_F(SerialLineTest, ReleaseAndEndLeaveTheLinesOff) {
    std::string error;
    auto line = open_line(0, 0x2FC, 0x2FE, error);
    ASSERT_TRUE(line) << error;
    line->mcr(0x2FC, 0x03);
    line->release();
    EXPECT_EQ(bits("/dev/ttyS1"), 0);
    line->mcr(0x2FC, 0x03);
    line.reset();  // the helper threads end and the devices are closed
    EXPECT_EQ(bits("/dev/ttyS1"), 0);
    EXPECT_EQ(dev("/dev/ttyS0")->open_fds.load(), 0);
    EXPECT_EQ(dev("/dev/ttyS1")->open_fds.load(), 0);
}

struct OpenCase {
    const char* path;
    int err;
    bool busy;
    std::vector<const char*> says;
};

TEST_F(SerialLineTest, PortThatCannotBeOpenedIsNamedWithTheReason) {
    const OpenCase cases[] = {
        {"/dev/ttyS0", EACCES, false, {"/dev/ttyS0 (COM1)", "Permission denied", "dialout", "--line demo"}},
        {"/dev/ttyS0", ENOENT, false, {"/dev/ttyS0 (COM1)", "No such file", "/dev/ttyUSB0", "--com1", "--line demo"}},
        {"/dev/ttyUSB0", ENOENT, false, {"/dev/ttyUSB0 (COM1)", "USB adapter", "--line demo"}},
        {"/dev/ttyS0", EIO, false, {"/dev/ttyS0 (COM1)", "Input/output error", "--line demo"}},
        {"/dev/ttyS0", 0, true, {"/dev/ttyS0 (COM1)", "in use by another program", "--line demo"}},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.err));
        fake_tty::reset(st);
        fake_tty::Dev* d = fake_tty::find_dev(st, c.path, true);
        d->open_errno.store(c.err);
        d->busy.store(c.busy);
        host::SerialConfig conf;
        conf.com[0] = c.path;
        std::string error;
        auto line = open_line(0, 0x3FC, 0x3FE, error, conf);
        EXPECT_FALSE(line);
        for (const char* s : c.says) EXPECT_NE(error.find(s), std::string::npos) << s << " in: " << error;
        EXPECT_EQ(d->bits.load() & (TIOCM_DTR | TIOCM_RTS), 0);
    }
    // The second port of the odd port selection is checked before anything runs, too.
    fake_tty::reset(st);
    fake_tty::find_dev(st, "/dev/ttyS1", true)->open_errno.store(ENOENT);
    std::string error;
    EXPECT_FALSE(open_line(0, 0x2FC, 0x2FE, error, {}, "com1\t"));
    EXPECT_NE(error.find("/dev/ttyS1 (COM2)"), std::string::npos) << error;
    EXPECT_NE(error.find("'com1\\x09', names none of COM1 to COM4"), std::string::npos) << error;
}

TEST_F(SerialLineTest, DeviceThatVanishesIsReported) {
    std::string error;
    auto line = open_line(0, 0x3FC, 0x3FE, error);
    ASSERT_TRUE(line) << error;
    std::string why;
    EXPECT_FALSE(line->failed(why));
    fake_tty::pull_out(dev("/dev/ttyS0"));
    line->msr(0x3FE);
    line->mcr(0x3FC, 0x03);
    ASSERT_TRUE(line->failed(why));
    EXPECT_NE(why.find("/dev/ttyS0"), std::string::npos) << why;
    EXPECT_NE(why.find("pulled out"), std::string::npos) << why;
}

// wait_change returns once CTS changes, long before its timeout, and not
// before the timeout while nothing changes: with the driver's TIOCMIWAIT,
// where the driver lacks it (sampling), and where it wakes for nothing.
TEST_F(SerialLineTest, WaitReturnsOnAChangeAndOtherwiseAtTheTimeout) {
    enum Driver { WAITS, NO_WAIT, WAKES_AT_ONCE };
    for (Driver drv : {WAITS, NO_WAIT, WAKES_AT_ONCE}) {
        SCOPED_TRACE(drv == WAITS ? "TIOCMIWAIT" : drv == NO_WAIT ? "sampling" : "spurious wake-ups");
        fake_tty::reset(st);
        fake_tty::find_dev(st, "/dev/ttyS0", true)->no_miwait.store(drv == NO_WAIT);
        fake_tty::find_dev(st, "/dev/ttyS0", true)->miwait_at_once.store(drv == WAKES_AT_ONCE);
        std::string error;
        auto line = open_line(0, 0x3FC, 0x3FE, error);
        ASSERT_TRUE(line) << error;
        ASSERT_EQ(line->msr(0x3FE) & 0x10, 0x10);

        std::int64_t t0 = host::steady_us();
        line->wait_change(30000);
        EXPECT_GE(host::steady_us() - t0, 30000);

        for (int level : {0, 1, 0}) {
            std::thread flip([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                fake_tty::set_cts(dev("/dev/ttyS0"), level);
            });
            t0 = host::steady_us();
            line->wait_change(20000000);
            std::int64_t waited = host::steady_us() - t0;
            flip.join();
            EXPECT_LT(waited, 10000000);
            EXPECT_EQ(line->msr(0x3FE) & 0x10, level ? 0x10 : 0);
        }
        // A change that came before the wait ends it at once.
        fake_tty::set_cts(dev("/dev/ttyS0"), 1);
        t0 = host::steady_us();
        line->wait_change(20000000);
        EXPECT_LT(host::steady_us() - t0, 10000000);
    }
}

// Where the driver counts CTS changes, a status read while the count stands
// still costs no TIOCMGET (a USB round trip on an adapter); the level read is
// right after every change whatever the driver's count does.
TEST_F(SerialLineTest, StatusFollowsCtsWithAndWithoutTheDriversCount) {
    enum Count { COUNTED, UNKNOWN, FROZEN };
    for (Count cnt : {COUNTED, UNKNOWN, FROZEN}) {
        SCOPED_TRACE(cnt == COUNTED ? "counted" : cnt == UNKNOWN ? "no TIOCGICOUNT" : "count never moves");
        fake_tty::reset(st);
        fake_tty::find_dev(st, "/dev/ttyS0", true)->icount.store(cnt);
        std::string error;
        auto line = open_line(0, 0x3FC, 0x3FE, error);
        ASSERT_TRUE(line) << error;
        for (int i = 0; i < 20; ++i) {
            int level = i % 2;
            fake_tty::set_cts(dev("/dev/ttyS0"), level);
            for (int k = 0; k < 5; ++k) ASSERT_EQ(line->msr(0x3FE) & 0x10, level ? 0x10 : 0) << "change " << i;
        }
        std::uint32_t from = st->nevents.load();
        for (int k = 0; k < 640; ++k) line->msr(0x3FE);
        int gets = 0;
        for (std::uint32_t i = from; i < st->nevents.load(); ++i) gets += st->events[i].op == fake_tty::TIOCMGET_;
        if (cnt == COUNTED) {
            EXPECT_LE(gets, 640 / 64 + 1);
        } else {
            EXPECT_EQ(gets, 640);
        }
    }
}

TEST(Timing, WaitUntilNeverReturnsEarly) {
    for (int ms : {0, 1, 5, 11, 17}) {
        std::int64_t target = host::steady_us() + ms * 1000;
        host::wait_until_us(target);
        EXPECT_GE(host::steady_us(), target);
    }
    host::wait_until_us(host::steady_us() - 5000);  // a deadline in the past returns at once
}

}  // namespace
