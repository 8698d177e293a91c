// The windows' save buffers, the notice and the out-of-screen message, in
// process on the cell grid with a backend that records the heap and the
// sleeps.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <vector>

#include "codec/codec.h"
#include "core/core.h"
#include "platform/cp866.h"
#include "platform/video.h"
#include "screen/screen.h"
#include "support/null_backend.h"

namespace {

using pf::cell_attr;
using pf::cell_char;

struct Recorder : testkit::NullBackend {
    std::vector<std::size_t> allocs;
    std::vector<void*> live;
    int releases = 0;
    bool heap_empty = false;
    std::vector<unsigned> sleeps;
    std::function<void()> on_sleep;  // looks at the screen while a window waits
    bool end_in_sleep = false;

    void* alloc(std::size_t bytes) override {
        allocs.push_back(bytes);
        if (heap_empty) return nullptr;
        void* p = pf::Backend::alloc(bytes);
        live.push_back(p);
        return p;
    }
    void release(void* p) override {
        ++releases;
        std::erase(live, p);
        pf::Backend::release(p);
    }
    void sleep_s(unsigned s) override {
        sleeps.push_back(s);
        if (on_sleep) on_sleep();
        if (end_in_sleep) throw pf::ProgramEnd{124};
    }
};

struct Windows : ::testing::Test {
    Recorder rec;
    Windows() {
        pf::set_backend(&rec);
        pf::video_reset();
        vk::system_reset();
        vk::zastawka2();
    }
    ~Windows() override { pf::set_backend(nullptr); }

    std::vector<std::uint8_t> grid() const { return {pf::video().vram, pf::video().vram + pf::kVramBytes}; }
};

struct Opener {
    const char* name;
    std::size_t bytes;  // two bytes for every covered cell
    std::function<void()> open;
};

const std::vector<Opener>& openers() {
    static const std::vector<Opener> v = {
        {"promt", 2 * 305, [] { vk::promt("text", 19, 10, 23, 69); }},
        {"err_wind", 2 * 305, [] { vk::err_wind(19, 10, 23, 69); }},
        {"hlp_wind", 2 * 780, [] { vk::hlp_wind(11, 4, 10, 1); }},
        {"hlp2_wind", 2 * 793, [] { vk::hlp2_wind(1); }},
        {"hlp3_wind", 2 * 549, [] { vk::hlp3_wind(1); }},
        {"hlp4_wind", 2 * 793, [] { vk::hlp4_wind(1); }},
    };
    return v;
}

TEST_F(Windows, EachWindowTakesOneBufferForItsCellsAndGivesItBack) {
    for (const auto& o : openers()) {
        rec.allocs.clear();
        rec.releases = 0;
        rec.keys = {'n'};
        o.open();
        ASSERT_EQ(rec.allocs.size(), 1u) << o.name;
        EXPECT_EQ(rec.allocs[0], o.bytes) << o.name;
        EXPECT_EQ(rec.releases, 1) << o.name;
        EXPECT_TRUE(rec.live.empty()) << o.name;
    }
}

TEST_F(Windows, TheBufferIsGivenBackWhenTheRunEndsInsideTheWindow) {
    rec.end_in_sleep = true;  // as the simulator's --until ends a run from a sleep
    for (const auto& o : openers()) {
        rec.releases = 0;
        rec.keys.clear();  // err_wind's key read ends the run instead
        EXPECT_THROW(o.open(), pf::ProgramEnd) << o.name;
        EXPECT_EQ(rec.releases, 1) << o.name;
        EXPECT_TRUE(rec.live.empty()) << o.name;
        // The screen is left as it stood when the run ended: the window shows.
        EXPECT_EQ(cell_attr(18, 9) == 0x4A || cell_attr(3, 9) == 0x4A, true) << o.name;
        vk::zastawka2();
    }
}

TEST_F(Windows, NoHeapForTheBufferEndsTheProgramWithStatus1AndNoMessage) {
    rec.heap_empty = true;
    for (const auto& o : openers()) {
        auto before = grid();
        rec.keys = {'n'};
        try {
            o.open();
            ADD_FAILURE() << o.name << " went on without its buffer";
        } catch (const pf::ProgramEnd& e) {
            EXPECT_EQ(e.status, 1) << o.name;
        }
        EXPECT_TRUE(grid() == before) << o.name << " changed the screen";
        EXPECT_TRUE(rec.sleeps.empty()) << o.name;
    }
}

TEST_F(Windows, TheNoticeStandsOneSecondAndLeavesItsCellsInTheRxColour) {
    rec.on_sleep = [] {
        EXPECT_EQ(cell_attr(18, 9), 0x4A);
        EXPECT_EQ(cell_attr(22, 69), 0x4A);
        EXPECT_EQ(cell_char(18, 9), 0xC9);
        EXPECT_EQ(cell_char(22, 69), 0xBC);
        const char* text = "Файл не найден"_cp;
        for (int i = 0; text[i]; ++i) EXPECT_EQ(cell_char(20, 23 + i), static_cast<unsigned char>(text[i]));
        EXPECT_EQ(cell_attr(18, 8), 0x1E);
        EXPECT_EQ(cell_attr(18, 70), 0x1E);
        EXPECT_EQ(cell_attr(23, 9), 0x1E);
    };
    for (int c = 0; c < 80; ++c) vk::write_char(21, c, 'x', 0x1E);
    rec.keys = {'a', 'b'};
    vk::promt("Файл не найден"_cp, 19, 10, 23, 69);
    EXPECT_EQ(rec.sleeps, std::vector<unsigned>{1});
    EXPECT_EQ(rec.keys.size(), 2u);  // typed keys stay for the main loop
    for (int r = 18; r <= 23; ++r)
        for (int c = 0; c < 80; ++c) {
            bool under = r <= 22 && c >= 9 && c <= 69;
            EXPECT_EQ(cell_attr(r, c), under ? 0x1D : 0x1E) << r << "," << c;
            EXPECT_EQ(cell_char(r, c), r == 21 ? 'x' : ' ') << r << "," << c;
        }
}

TEST_F(Windows, KeyHelpOutsideTheScreenWritesTheMessageAndNothingElse) {
    const std::string msg = " выход за пределы экрана"_cp;
    struct Case {
        int count, x, y;
    } cases[] = {
        {11, 25, 10}, {11, -1, 10}, {11, 4, -1}, {11, 4, 80},
        {11, 12, 10},  // the frame would end at row 23
        {11, 4, 21},   // its frame would reach column 79
    };
    for (const auto& k : cases) {
        vk::zastawka2();
        vk::goto_xy(5, 2);
        auto before = grid();
        vk::hlp_wind(k.count, k.x, k.y, 1);
        EXPECT_TRUE(rec.allocs.empty());
        EXPECT_TRUE(rec.sleeps.empty());
        auto after = grid();
        for (std::size_t i = 0; i < msg.size(); ++i) {
            EXPECT_EQ(after[5 * 160 + (2 + i) * 2], static_cast<unsigned char>(msg[i])) << k.x << "," << k.y;
            after[5 * 160 + (2 + i) * 2] = before[5 * 160 + (2 + i) * 2];
        }
        EXPECT_TRUE(after == before) << k.x << "," << k.y;
    }
    // The lowest and rightmost window that fits: its frame ends at row 22, column 78.
    vk::hlp_wind(11, 11, 20, 1);
    ASSERT_EQ(rec.allocs.size(), 1u);
    EXPECT_EQ(rec.sleeps, std::vector<unsigned>{10});
}

TEST_F(Windows, AKeyHelpOfFewerLinesIsSizedToThem) {
    rec.on_sleep = [] {
        EXPECT_EQ(cell_char(3, 9), 0xC9);
        EXPECT_EQ(cell_char(6, 68), 0xBC);  // two lines at rows 4 and 5, the frame around them
        EXPECT_EQ(cell_attr(7, 9), 0x1D);
    };
    vk::hlp_wind(2, 4, 10, 1);
    EXPECT_EQ(rec.allocs.at(0), 2u * 4 * 60);
    rec.on_sleep = nullptr;
    // More lines than the table holds: the window follows the count, the text the table.
    vk::hlp_wind(20, 1, 10, 1);
    EXPECT_EQ(rec.allocs.at(1), 2u * 22 * 60);
    // A negative count is an empty window, not a huge buffer.
    vk::hlp_wind(-5, 4, 10, 1);
    EXPECT_EQ(rec.allocs.at(2), 2u * 2 * 4);
    EXPECT_EQ(rec.releases, 3);
}

TEST_F(Windows, AnsweringTheExitQuestionNoLeavesTheCursorOnTheTxWindow) {
    for (std::deque<int> answer : {std::deque<int>{'n'}, std::deque<int>{13}, std::deque<int>{0, 0x3B}}) {
        rec.keys = {0, 0x2D};
        rec.keys.insert(rec.keys.end(), answer.begin(), answer.end());
        vk::perekl();
        EXPECT_EQ(pf::video().cur_row, 18);
        EXPECT_EQ(pf::video().cur_col, 0);
        EXPECT_EQ(vk::ch_k, answer.front());
        // An extended answer leaves its scan code waiting as an ordinary character.
        EXPECT_EQ(rec.keys.size(), answer.size() - 1);
        rec.keys.clear();
    }
}

TEST_F(Windows, ClearingTheWindows) {
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) vk::write_char(r, c, 'x', 0x47);
    vk::xx0 = 9;
    vk::yy0 = 33;
    vk::cls_rx();
    EXPECT_EQ(pf::video().cur_row, 16);
    EXPECT_EQ(pf::video().cur_col, 0);
    EXPECT_EQ(vk::xx0, 9);
    EXPECT_EQ(vk::yy0, 33);
    vk::cls_tx();
    EXPECT_EQ(pf::video().cur_row, 23);
    EXPECT_EQ(pf::video().cur_col, 0);
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) {
            bool rx = r >= 3 && r <= 16, tx = r >= 18 && r <= 23;
            EXPECT_EQ(cell_char(r, c), rx || tx ? ' ' : 'x') << r << "," << c;
            EXPECT_EQ(cell_attr(r, c), rx ? 0x1D : tx ? 0x1E : 0x47) << r << "," << c;
        }
}

}  // namespace
