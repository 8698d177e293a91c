// The installed programs: `cmake --install` into a scratch prefix, the
// installed programs run from there, their manual pages read by man and
// lexgrog, and new station directories made from the example station.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "support/simrun.h"

namespace {

namespace fs = std::filesystem;
using testkit::run_command;
using testkit::Station;

struct Out {
    int status;
    std::string out, err;
};

Out run(const std::vector<std::string>& argv) {
    Out o;
    o.status = run_command(argv, &o.err, &o.out);
    return o;
}

// Every file under dir by its path inside dir, with its bytes.
std::map<std::string, std::string> tree(const fs::path& dir) {
    std::map<std::string, std::string> t;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) {
            std::ifstream f(e.path(), std::ios::binary);
            t[fs::relative(e.path(), dir).string()] = std::string(std::istreambuf_iterator<char>(f), {});
        }
    return t;
}

// A new station directory's files: the example station's, and its settings
// file with today's shift rules on, which the example has not. Its settings
// file is taken out of the tree.
std::map<std::string, std::string> new_station_tree(const fs::path& dir) {
    std::map<std::string, std::string> t = tree(dir);
    std::vector<std::string> set;
    std::istringstream lines(t["vesnokat.toml"]);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] != '#') set.push_back(line);
    EXPECT_EQ(set, (std::vector<std::string>{"rx-usos = true", "tx-usos = true"})) << t["vesnokat.toml"];
    t.erase("vesnokat.toml");
    return t;
}

// The build installed under a scratch prefix, removed at the end.
class Installed : public ::testing::Test {
protected:
    void SetUp() override {
        Out o = run({VK_CMAKE_COMMAND, "--install", VK_BINARY_DIR, "--prefix", prefix()});
        ASSERT_EQ(o.status, 0) << o.out << o.err;
    }
    std::string prefix() const { return scratch_.path("usr"); }
    std::string bin(const std::string& name) const { return prefix() + "/bin/" + name; }
    std::string example() const { return prefix() + "/share/vesnokat/station"; }
    std::string place(const std::string& name) const { return scratch_.path(name); }

private:
    Station scratch_{true};
};

TEST_F(Installed, TheProgramsRunFromThePrefix) {
    Out v = run({bin("vesnokat"), "--version"});
    EXPECT_EQ(v.status, 0) << v.err;
    EXPECT_EQ(v.out, "vesnokat " VESNOKAT_VERSION "\n");
    Out l = run({bin("vesnokat-log"), "--help"});
    EXPECT_EQ(l.status, 0) << l.err;
    EXPECT_EQ(l.out.rfind("usage: vesnokat-log list", 0), 0u) << l.out;
    Out s = run({bin("vesnokat-sim"), "--help"});
    EXPECT_EQ(s.status, 0) << s.err;
    EXPECT_NE(s.out.find("--keys SCRIPT"), std::string::npos) << s.out;
    EXPECT_EQ(tree(example()), tree(VK_SOURCE_DIR "/examples/station"));
}

// The pages are installed gzipped, as Debian keeps them; man renders each
// without a warning in a UTF-8 locale and in the C locale (the pages are
// ASCII), and lexgrog reads each one's NAME line.
TEST_F(Installed, ManAndLexgrogReadEveryPageWithoutAWarning) {
    const std::string man1 = prefix() + "/share/man/man1/";
    std::vector<std::string> pages;
    for (const auto& e : fs::directory_iterator(man1)) pages.push_back(e.path().filename().string());
    std::sort(pages.begin(), pages.end());
    EXPECT_EQ(pages, (std::vector<std::string>{"vesnokat-log.1.gz", "vesnokat-sim.1.gz", "vesnokat-skim.1.gz", "vesnokat.1.gz"}));
    for (const std::string& page : pages) {
        const std::string name = page.substr(0, page.size() - 5);
        for (const char* locale : {"LC_ALL=C.UTF-8", "LC_ALL=C"}) {
            Out m = run({"/usr/bin/env", locale, "MANWIDTH=80", "man", "--warnings=all", "-l", man1 + page});
            EXPECT_EQ(m.status, 0) << page << " " << locale;
            EXPECT_EQ(m.err, "") << page << " " << locale;
            EXPECT_NE(m.out.find("NAME\n       " + name + " - "), std::string::npos) << m.out;
            EXPECT_NE(m.out.find("vesnokat " VESNOKAT_VERSION), std::string::npos) << page;
        }
        Out g = run({"/usr/bin/env", "lexgrog", man1 + page});
        EXPECT_EQ(g.status, 0) << page << g.err;
        EXPECT_EQ(g.err, "") << page;
        EXPECT_NE(g.out.find(": \"" + name + " - "), std::string::npos) << g.out;
    }
}

// The installed program makes a new station directory from the installed
// example station, whatever the source tree holds, and says so.
TEST_F(Installed, ANewStationDirectoryIsACopyOfTheInstalledExample) {
    std::ofstream(example() + "/marker.txt") << "installed\n";
    const std::string fresh = place("home/new-station");
    fs::create_directories(place("home"));
    Out o = run({bin("vesnokat"), "--dir", fresh, "--line", "demo", "--speaker", "off"});
    // With no terminal the program ends there, the directory made.
    EXPECT_EQ(o.status, 2);
    const std::string from = fs::canonical(example()).string();
    EXPECT_NE(o.err.find("made the new station directory " + fresh + " from " + from + "\n"), std::string::npos)
        << o.err;
    EXPECT_NE(o.err.find("needs a terminal"), std::string::npos) << o.err;
    ASSERT_TRUE(fs::is_directory(fresh));
    EXPECT_EQ(new_station_tree(fresh), tree(example()));
    EXPECT_EQ(tree(fresh).count("marker.txt"), 1u);
}

// The program in its build directory takes the source tree's example station;
// a directory that exists, even an empty one, is never filled, and a new one
// is made only inside a directory that exists.
TEST(NewStation, FromTheBuildDirectoryTheSourceExampleIsCopiedAndNothingElseIsTouched) {
    Station scratch(true);
    const std::string fresh = scratch.path("made");
    Out o = run({VK_PROGRAM_PATH, "--dir", fresh, "--line", "demo", "--speaker", "off"});
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("made the new station directory " + fresh + " from " VK_SOURCE_DIR "/examples/station\n"),
              std::string::npos)
        << o.err;
    EXPECT_EQ(new_station_tree(fresh), tree(VK_SOURCE_DIR "/examples/station"));

    const std::string empty = scratch.path("empty");
    fs::create_directory(empty);
    o = run({VK_PROGRAM_PATH, "--dir", empty, "--line", "demo", "--speaker", "off"});
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err.find("made"), std::string::npos) << o.err;
    EXPECT_TRUE(fs::is_empty(empty));

    const std::string deep = scratch.path("no/such/station");
    o = run({VK_PROGRAM_PATH, "--dir", deep, "--line", "demo", "--speaker", "off"});
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("cannot make the station directory " + deep), std::string::npos) << o.err;
    EXPECT_FALSE(fs::exists(scratch.path("no")));
}

}  // namespace
