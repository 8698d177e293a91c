// In-process runs (the fuzz targets, tools) rely on the system reset: a run
// after any other run must behave exactly as the same run in a fresh process.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "sim/sim.h"
#include "support/simrun.h"

namespace {

using testkit::slurp;

// One in-process run in a fresh copy of the example station: its screen, state and events.
std::string run_in_process(const std::string& keys) {
    testkit::Station st;
    std::string out = st.dir() + ".out";
    std::vector<std::string> a = {"vesnokat-sim", "--dir",   st.dir(),       "--keys",   keys,
                                  "--screen",     out + "s", "--state",      out + "t",  "--events",
                                  out + "e",      "--until", "200000"};
    std::vector<char*> argv;
    for (auto& s : a) argv.push_back(s.data());
    argv.push_back(nullptr);
    const std::string cwd = std::filesystem::current_path();
    int status = sim::sim_main(static_cast<int>(a.size()), argv.data());
    std::filesystem::current_path(cwd);
    std::string all = "status " + std::to_string(status) + "\n" + slurp(out + "s") + slurp(out + "t") + slurp(out + "e");
    for (const char* f : {"s", "t", "e"}) std::filesystem::remove(out + f);
    return all;
}

TEST(RobustReset, ARunAfterOtherRunsIsTheSameAsTheFirst) {
    const std::string busy =
        "Enter +100 F6 'UA1ABC' Enter +500 F7 'Petr' Enter +200 F2 F2 S-F3 C-F2 PgUp F4 F5 +100 Home +8000 "
        "F11 +1500 Enter '20' Enter '579' Enter 'R6' Enter 'x' Enter +500 S-F4 +500 Space +500 F1 +11000 "
        "A-F8 @40000 'cq de ua3tst ' Enter +20000 A-F2 +3000";
    const std::string other =
        "Enter +100 C-F5 +2000 Esc +100 A-F10 +1500 'cq.msg' Enter +9000 F3 F3 S-F2 PgUp F12 A-X +1500 'n' +500 "
        "F8 'Omsk' Enter +100 F9 '579' Enter +100 F10 '+20' Enter +100";
    const std::string first = run_in_process(busy);
    run_in_process(other);
    run_in_process("Enter +100 A-F8 +3000 'abc'");  // ends inside a transmission, the lines on
    EXPECT_TRUE(run_in_process(busy) == first) << "state carried over from an earlier run";
}

}  // namespace
