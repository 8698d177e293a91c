// vesnokat's command line: the help from the option table, the errors a
// user can make, and no terminal.
#include <gtest/gtest.h>

#include "support/simrun.h"

namespace {

int run(const std::vector<std::string>& args, std::string* err = nullptr, std::string* out = nullptr) {
    std::vector<std::string> argv = {VK_PROGRAM_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return testkit::run_command(argv, err, out);
}

TEST(Options, HelpAndVersion) {
    std::string out;
    EXPECT_EQ(run({"--help"}, nullptr, &out), 0);
    for (const char* want : {"--dir DIR", "--line SPEC", "--key-log FILE", "--version", "demo[:SEED]", "serial[:PATH]"})
        EXPECT_NE(out.find(want), std::string::npos) << want << "\n" << out;
    EXPECT_EQ(run({"--version"}, nullptr, &out), 0);
    EXPECT_EQ(out, "vesnokat " VESNOKAT_VERSION "\n");
}

TEST(Options, MistakesEndWithStatus2AndSayWhat) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {{"--frobnicate"}, "--frobnicate"},
        {{"--dir"}, "--dir needs DIR"},
        {{"--line", "telegraph"}, "unknown line telegraph"},
        {{"--line", "demo:x1"}, "x1"},
        {{"--speaker", "loud"}, "loud"},
        {{"--help=yes"}, "--help takes no value"},
        {{"--dir", "/nonexistent/station", "--line", "demo"}, "/nonexistent/station"},
    };
    for (const Case& c : cases) {
        std::string err;
        EXPECT_EQ(run(c.args, &err), 2) << c.says;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
    }
}

TEST(Options, NoTerminalIsAClearError) {
    testkit::Station st;
    std::string err;
    EXPECT_EQ(run({"--dir", st.dir(), "--line", "demo", "--speaker", "off"}, &err), 2);
    EXPECT_NE(err.find("needs a terminal"), std::string::npos) << err;
}

}  // namespace
