// The log survives a full disk, a log it may not write, a kill at any
// moment and the end byte a DOS editor leaves: every contact whose entry
// had finished reads back, whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "log/log_fixture.h"
#include "support/small_disk.h"

extern char** environ;

namespace {

using testkit::SmallDisk;
using testkit::Station;

// F11, any key at the confirmation, four answers.
std::string entries(int n) {
    std::string keys = "Enter +100";
    for (int i = 0; i < n; ++i) keys += " F11 +1500 Enter '20' Enter '579' Enter 'R6' Enter 'x' Enter +100";
    return keys;
}

// The numbers of the records, which must follow the terminal's numbering from `first`.
void expect_numbered(const std::vector<vk::CD>& log, int first, int count, const std::string& what) {
    ASSERT_EQ(static_cast<int>(log.size()), count) << what;
    int n = first;
    for (const vk::CD& c : log) {
        EXPECT_EQ(int{c.number}, n) << what;
        n = vk::next_nomer(static_cast<unsigned short>(n));
    }
}

TEST(RobustLog, OnAFullDiskF11SaysTheContactWasNotLoggedAndKeepsTheLog) {
    Station st(true);
    SmallDisk disk(st.dir(), 3 * 4096);  // three pages: the configuration, the log, a filler
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    st.config(lt::kStation);
    std::string before = lt::stored_log(lt::numbered(1, 28));  // 26 records: no room for one more in the page
    ASSERT_GT(before.size() + 157, 4096u);
    ASSERT_LT(before.size(), 4096u);
    st.write("qso_log.dat", before);
    // Fill the rest of the disk, a byte at a time at the end.
    {
        std::ofstream fill(st.path("filler"), std::ios::binary);
        for (int i = 0; i < 2 * 4096 && fill.put('f'); ++i) fill.flush();
    }
    std::string snap = st.dir() + ".out/notice";
    std::filesystem::create_directories(st.dir() + ".out");
    auto r = testkit::run_sim(st, {"--keys", entries(2) + " +2000 Esc", "--snap", "3700:" + snap});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(lt::cells(lt::read_rows(snap), 20, 23, 42), "ОШИБКА ЗАПИСИ: связь НЕ ЗАПИСАНА в журнал!");
    EXPECT_TRUE(st.read("qso_log.dat") == before);
    EXPECT_EQ(r.state["nomer"], "29");  // the contact that was not logged keeps its number
    expect_numbered(lt::parse(st.read("qso_log.dat")), 1, 26, "after a full disk");
}

TEST(RobustLog, ALogMadeReadOnlyIsReportedAndKept) {
    Station st;
    st.config(lt::kStation);
    std::string before = lt::stored_log(lt::numbered(1, 5));
    st.write("qso_log.dat", before);
    std::filesystem::permissions(st.path("qso_log.dat"), std::filesystem::perms::owner_read |
                                                             std::filesystem::perms::group_read |
                                                             std::filesystem::perms::others_read);
    // Start-up reads it; the entry cannot open it for appending.
    auto r = testkit::run_sim_unprivileged(st, {"--keys", entries(1) + " +2000 Esc"});
    EXPECT_EQ(r.status, 0);
    // The message stands at the cursor, wherever the last output left it, and may wrap.
    std::string screen;
    for (const auto& row : r.screen) screen += row;
    EXPECT_NE(screen.find("Невозмиожно открыть файл qso_log.dat"), std::string::npos) << screen;
    EXPECT_TRUE(st.read("qso_log.dat") == before);
}

// Starts the simulator, kills it after `after`, and waits for it.
void run_and_kill(const Station& st, const std::string& keys, std::chrono::microseconds after) {
    std::vector<std::string> args = {VK_SIM_PATH, "--dir", st.dir(), "--keys", keys, "--until", "10000000"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    ASSERT_EQ(::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    std::this_thread::sleep_for(after);
    ::kill(pid, SIGKILL);
    int ws;
    ::waitpid(pid, &ws, 0);
}

TEST(RobustLog, AKillAtAnyMomentLeavesEveryFinishedContactWhole) {
    const int kEntries = 60;
    // How long a whole run of the entries takes here, to spread the kills over it.
    Station timing;
    timing.config(lt::kStation);
    timing.write("qso_log.dat", "");
    auto t0 = std::chrono::steady_clock::now();
    testkit::run_sim(timing, {"--keys", entries(kEntries) + " +1000 Esc"});
    auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
    expect_numbered(lt::parse(timing.read("qso_log.dat")), 1, kEntries, "the whole run");

    std::mt19937 rng(20010401);
    std::uniform_int_distribution<long> when(0, whole.count() * 2 / 3);  // the timed run also wrote its outputs
    for (int trial = 0; trial < 40; ++trial) {
        Station st;
        st.config(lt::kStation);
        std::string before = lt::stored_log(lt::numbered(1, 3));
        st.write("qso_log.dat", before);
        run_and_kill(st, entries(kEntries), std::chrono::microseconds(when(rng)));
        std::string after = st.read("qso_log.dat");
        // Nothing before lost, no part record: the stored form holds whole
        // records. A record is one write, but a kill can cut a write where
        // the kernel copies it from one page to the next: a part record
        // then ends at a multiple of 4096 bytes, and the next entry makes it
        // up with zeros (Entry.ALogEndingInAPartRecordKeepsTheNewRecordInStep).
        ASSERT_TRUE(after.substr(0, before.size()) == before) << "trial " << trial;
        auto log = lt::parse(after);
        const std::size_t whole = lt::stored_log(lt::numbered(1, log.back().number)).size();
        if (after.size() != whole) {
            EXPECT_EQ(after.size() % 4096, 0u) << "trial " << trial << ": a part record of " << after.size() - whole << " bytes";
            EXPECT_LT(after.size() - whole, 2u * 157) << "trial " << trial;  // less than a record stored, every byte a LF
        }
        expect_numbered(log, 1, static_cast<int>(log.size()), "trial " + std::to_string(trial));
    }
}

TEST(RobustLog, AnUnreadableLogEndsTheStartWithItsMessage) {
    for (const char* how : {"directory", "pipe", "no permission"}) {
        SCOPED_TRACE(how);
        Station st;
        st.remove("qso_log.dat");
        if (std::string(how) == "directory") std::filesystem::create_directory(st.path("qso_log.dat"));
        else if (std::string(how) == "pipe") ASSERT_EQ(::mkfifo(st.path("qso_log.dat").c_str(), 0644), 0);
        else {
            st.write("qso_log.dat", lt::stored_log(lt::numbered(1, 3)));
            std::filesystem::permissions(st.path("qso_log.dat"), std::filesystem::perms::none);
        }
        auto r = testkit::run_sim_unprivileged(st, {"--keys", "Enter +100 Esc", "--until", "5000"});
        EXPECT_EQ(r.status, 0);
        std::string screen;
        for (const auto& row : r.screen) screen += row;
        EXPECT_NE(screen.find("Невозможно открыть файл qso_log.dat"), std::string::npos) << screen;
    }
}

// A DOS editor ends a text file with 0x1A, where every reader stops: the
// contacts F11 appends behind it would be lost to the listing, the lookup,
// the numbering and vesnokat-log. Appending takes the 0x1A bytes away first.
TEST(RobustLog, ContactsAppendedToALogEndingIn0x1AAreReadOn) {
    struct Case {
        const char* what;
        std::string before;  // the log's records; the 0x1A bytes follow
        std::string eofs;
        int first;  // the number the first new contact gets
    } cases[] = {
        {"five records and 0x1A", lt::stored_log(lt::numbered(1, 5)), "\x1A", 6},
        {"five records and three 0x1A", lt::stored_log(lt::numbered(1, 5)), "\x1A\x1A\x1A", 6},
        {"only 0x1A (an empty file from the editor)", "", "\x1A", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Station st;
        st.config(lt::kStation);
        st.write("qso_log.dat", c.before + c.eofs);
        auto r = testkit::run_sim(st, {"--keys", entries(2) + " +500 Esc"});
        EXPECT_EQ(r.status, 1);
        std::string after = st.read("qso_log.dat");
        EXPECT_TRUE(after.substr(0, c.before.size()) == c.before);
        EXPECT_EQ(after.find('\x1A'), std::string::npos);
        expect_numbered(lt::parse(after), 1, c.first + 1, "the file");
        // The next start numbers on; the listing and the lookup show the two.
        std::string snap = st.dir() + ".out/listing";
        r = testkit::run_sim(st, {"--keys", "Enter +100 S-F4 +1000 Enter +500 F6 'UA9XYZ' Enter +500 Esc", "--snap",
                                  "600:" + snap});
        EXPECT_EQ(r.state["nomer"], std::to_string(c.first + 2));
        std::string listing;
        for (const std::string& row : lt::read_rows(snap)) listing += row + "\n";
        for (int n : {c.first, c.first + 1})
            EXPECT_NE(listing.find((n < 10 ? "   " : "  ") + std::to_string(n) + " |  20|"), std::string::npos)
                << listing;
        EXPECT_NE(r.text(17, 14, 30).find("N" + std::to_string(c.first + 1)), std::string::npos) << r.text(17, 0, 80);
        std::string out;
        EXPECT_EQ(testkit::run_command({VK_LOG_TOOL_PATH, "list", st.path("qso_log.dat")}, nullptr, &out), 0);
        EXPECT_NE(out.find("   " + std::to_string(c.first + 1) + " |  20|"), std::string::npos) << out;
    }
}

TEST(RobustLog, HugeAndBinaryLogsNumberListAndTakeAnEntry) {
    std::string binary;
    unsigned x = 1;
    for (int i = 0; i < (1 << 21); ++i) binary += static_cast<char>((x = x * 1103515245 + 12345) >> 24);
    std::string huge = lt::stored_log(lt::numbered(1, 249));
    for (int i = 0; i < 6; ++i) huge += huge;  // 64 logs end to end, 15 000 records
    for (const std::string* before : {&binary, &huge}) {
        Station st;
        st.config(lt::kStation);
        st.write("qso_log.dat", *before);
        auto r = testkit::run_sim(st, {"--keys", "Enter +100 S-F4 +500 Esc +500 Enter +500 " + entries(1).substr(10) +
                                                 " +1000 Esc",
                                  "--until", "60000"});
        EXPECT_EQ(r.status, 1);
        std::string after = st.read("qso_log.dat");
        // Nothing of it lost or changed, but for the 0x1A that ends the random bytes.
        std::size_t kept = before->find_last_not_of('\x1A') + 1;
        EXPECT_TRUE(after.substr(0, kept) == before->substr(0, kept));
    }
}

}  // namespace
