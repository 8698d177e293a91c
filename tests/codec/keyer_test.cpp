// The keyer through its own functions: the modem-control writes and tones
// it makes in virtual time, read back by the far teleprinter's decoder.
#include <gtest/gtest.h>

#include "codec/codec.h"
#include "core/core.h"
#include "platform/cp866.h"
#include "farend/far_teleprinter.h"
#include "support/null_backend.h"
#include "support/simrun.h"

namespace {

struct Write {
    std::int64_t t;
    int value;
};

// Virtual time that moves with the delays, and a record of the line and the speaker.
class KeyerBackend : public testkit::NullBackend {
public:
    std::int64_t now = 0;
    std::vector<Write> mcr;
    std::vector<std::pair<std::int64_t, int>> tones;  // 0 for off
    std::vector<int> speeds;
    void delay_ms(unsigned ms) override { now += ms * 1000LL; }
    std::int64_t now_us() override { return now; }
    void outportb(int, int v) override { mcr.push_back({now, v}); }
    void sound(unsigned hz) override { tones.push_back({now, static_cast<int>(hz)}); }
    void nosound() override { tones.push_back({now, 0}); }
    void line_speed(int s) override { speeds.push_back(s); }
};

struct Keyer : ::testing::Test {
    KeyerBackend b;
    void SetUp() override {
        pf::set_backend(&b);
        pf::video_reset();
        vk::system_reset();
        vk::skorost = 11;
        b.now = 0;
        b.mcr.clear();
        b.tones.clear();
        b.speeds.clear();
    }
    void TearDown() override {
        pf::set_backend(nullptr);
        vk::system_reset();
    }
    // Sends bytes, returns the codes the far end reads and the time taken.
    std::vector<int> send(const std::string& bytes, std::int64_t* took = nullptr, bool cyrillic = false,
                          std::string* printed = nullptr) {
        std::int64_t t0 = b.now;
        for (unsigned char c : bytes) vk::pered_simw(c);
        if (took) *took = b.now - t0;
        farend::KeyingDecoder d(vk::rew_per == 0, cyrillic);
        d.mcr(0, 2, vk::skorost);  // the transmitter was switched on at mark
        for (const Write& w : b.mcr) d.mcr(w.t, w.value, vk::skorost);
        d.finish(b.now + 1);
        if (printed) *printed = d.transmissions().at(0);
        std::vector<int> codes;
        for (const auto& c : d.chars()) codes.push_back(c.code);
        return codes;
    }
};

TEST_F(Keyer, ShiftPairsFollowTheByteClasses) {
    struct Case {
        const char* utf8;
        std::vector<int> codes;
        const char* reg;  // shift state afterwards
    } cases[] = {
        {"A", {24}, "la"},
        {"a", {0, 0, 24}, "ru"},
        {"Д", {18}, "la"},
        {"д", {0, 0, 18}, "ru"},
        {" ", {27, 27, 4}, "cif"},
        {"\r", {8}, "la"},
        {"\n", {2}, "la"},
        {"я", {27, 27, 5}, "cif"},
        {"a\r\nb", {0, 0, 24, 8, 2, 19}, "ru"},
        {"A1 B", {24, 27, 27, 29, 4, 31, 31, 19}, "la"},
        // The placeholders send a bare shift code without changing the keyer's state.
        {"]", {0}, "la"},
        {"|", {0, 0, 27}, "ru"},
        // No code in the class table: the shift pair goes, nothing after it.
        {"!", {27, 27}, "cif"},
        {"Ч", {}, "la"},
        {"ч", {27, 27}, "cif"},
        {"{", {0, 0}, "ru"},
        // No class at all: nothing.
        {"@~щ░", {}, "la"},
    };
    for (const auto& c : cases) {
        SetUp();
        std::string bytes = testkit::cp866(c.utf8);
        EXPECT_EQ(send(bytes), c.codes) << c.utf8;
        std::string reg = vk::reg_la ? "la" : vk::reg_ru ? "ru" : "cif";
        EXPECT_EQ(reg, c.reg) << c.utf8;
        EXPECT_EQ(vk::reg_la + vk::reg_ru + vk::reg_cif, 1) << c.utf8;
    }
}

TEST_F(Keyer, OneCharacterIs15SWithTheElementPatternOfItsCode) {
    std::int64_t took;
    send("A", &took);
    EXPECT_EQ(took, 15 * 11 * 1000);
    // The net level changes equal the far station's framing of code 24.
    std::vector<farend::LevelChange> want;
    farend::key_code(24, 0, farend::framing_for(11), want);
    std::vector<farend::LevelChange> got;
    int level = 1;
    for (std::size_t i = 0; i < b.mcr.size(); ++i) {
        if (i + 1 < b.mcr.size() && b.mcr[i + 1].t == b.mcr[i].t) continue;  // superseded at once
        int l = farend::keyed_level(b.mcr[i].value, false);
        if (l != level) got.push_back({b.mcr[i].t, l}), level = l;
    }
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].t_us, want[i].t_us) << i;
        EXPECT_EQ(got[i].level, want[i].level) << i;
    }
    SetUp();
    send("a", &took);
    EXPECT_EQ(took, 45 * 11 * 1000);
}

TEST_F(Keyer, SilentBytesSendNothingAndTakeNoTime) {
    std::string bytes;
    for (int c = 0; c <= 9; ++c) bytes += static_cast<char>(c);
    bytes += '\x1b';
    std::int64_t took;
    EXPECT_TRUE(send(bytes, &took).empty());
    EXPECT_EQ(took, 0);
    EXPECT_TRUE(b.mcr.empty());
    EXPECT_TRUE(b.tones.empty());
}

TEST_F(Keyer, ReversedPolaritySwapsTheLevels) {
    vk::rew_per = 0;
    EXPECT_EQ(send("E"), std::vector<int>{16});
    // Start element: RTS alone; its end and the marks: DTR with RTS.
    ASSERT_GE(b.mcr.size(), 2u);
    EXPECT_EQ(b.mcr[0].value, 0x02);
    EXPECT_EQ(b.mcr[1].value, 0x03);
    for (const Write& w : b.mcr) EXPECT_NE(w.value & 2, 0);
    SetUp();
    send("E");
    EXPECT_EQ(b.mcr[0].value, 0x03);
    EXPECT_EQ(b.mcr[1].value, 0x02);
}

TEST_F(Keyer, TheMonitorSoundsMarkAndSpaceTones) {
    vk::flag_zw = 1;
    send("E");
    // Start element space, one mark, four spaces, the stop mark.
    std::vector<int> hz;
    for (auto [t, f] : b.tones) hz.push_back(f);
    EXPECT_EQ(hz, (std::vector<int>{1200, 1000, 1000, 1200, 1000, 1200, 1000, 1200, 1000, 1200, 1000, 1000}));
    EXPECT_EQ(b.tones.back().first, 12 * 11 * 1000);
    SetUp();
    send("E");
    for (auto [t, f] : b.tones) EXPECT_EQ(f, 0);
}

TEST_F(Keyer, EverySpeedDecodesBackToTheText) {
    const std::string lat = "CQ CQ DE UA3ABC UA3ABC K\r\nRST 599 ,.:=+#?'/-() 0123456789 the quick brown fox\r\n";
    const std::string rus = "ПРИВЕТ ДРУГ, съешь же ещё этих мягких булок яшэю 73!";
    for (int s = 5; s <= 11; ++s) {
        SetUp();
        vk::skorost = s;
        std::string printed;
        std::int64_t took;
        send(testkit::cp866(lat), &took, false, &printed);
        EXPECT_EQ(printed, testkit::cp866(lat)) << s;
        SetUp();
        vk::skorost = s;
        send(testkit::cp866(rus), &took, true, &printed);
        // ъ, щ, ё and ! have no code: they are left out.
        EXPECT_EQ(testkit::utf8(printed), "ПРИВЕТ ДРУГ, сешь же е этих мягких булок яшэю 73") << s;
    }
}

TEST_F(Keyer, UnshiftOnSpaceResendsTheFiguresShift) {
    EXPECT_EQ(send("1 2"), (std::vector<int>{27, 27, 29, 4, 25}));
    SetUp();
    vk::usos_tx = 1;
    EXPECT_EQ(send("1 2"), (std::vector<int>{27, 27, 29, 4, 27, 27, 25}));
    SetUp();
    vk::usos_tx = 1;
    EXPECT_EQ(send("1 A"), (std::vector<int>{27, 27, 29, 4, 24}));
}

TEST_F(Keyer, EverySpeedChangeTellsTheLine) {
    vk::uwel_skor();
    vk::umen_skor();
    vk::umen_skor();
    vk::izm_ton();
    EXPECT_EQ(b.speeds, (std::vector<int>{10, 11, 5, 5}));
}

}  // namespace
