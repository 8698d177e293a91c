// The station's settings file (vesnokat.toml): every setting of vesnokat's
// command line written by --save-settings and read back as it was written,
// a bad entry refused with its line before anything starts, and the
// command line over the file.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "support/simrun.h"

namespace {

using testkit::run_command;

int vesnokat(const std::vector<std::string>& args, std::string* err = nullptr, std::string* out = nullptr) {
    std::vector<std::string> argv = {VK_PROGRAM_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_command(argv, err, out);
}

// The settings a file holds: "key = value" of each line that is not a comment.
std::map<std::string, std::string> active(const std::string& toml) {
    std::map<std::string, std::string> m;
    std::istringstream lines(toml);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::size_t eq = line.find(" = ");
        EXPECT_NE(eq, std::string::npos) << line;
        if (eq != std::string::npos) m[line.substr(0, eq)] = line.substr(eq + 3);
    }
    return m;
}

// Every option of --help that is a setting, given a value other than its
// default: saved, the file holds each as written here, and the file read
// back and saved again is the same file. A new option with no case here
// fails the test, so that none is left out of the settings file unseen.
TEST(SettingsFile, EveryOptionRoundTripsThroughSaveSettings) {
    testkit::Station st;
    struct Case {
        std::string value;  // "" for a flag
        std::string toml;   // as the file writes it
    };
    const std::string q = "\"";
    const std::map<std::string, Case> cases = {
        {"--line", {"audio:plughw:7", q + "audio:plughw:7" + q}},
        {"--seed", {"42", "42"}},
        {"--demo-snr", {"7.5", "7.5"}},
        {"--speaker", {"console", q + "console" + q}},
        {"--key-log", {st.path("keys.log"), q + st.path("keys.log") + q}},
        {"--mcr-log", {st.path("mcr.log"), q + st.path("mcr.log") + q}},
        {"--mark", {"1275", "1275"}},
        {"--space", {"1445", "1445"}},
        {"--afc", {"off", "false"}},
        {"--squelch", {"12.5", "12.5"}},
        {"--tx-wav", {st.path("out \"1\".wav"), q + st.path("out \\\"1\\\".wav") + q}},
        {"--ptt", {"serial:/dev/ttyUSB3:dtr", q + "serial:/dev/ttyUSB3:dtr" + q}},
        {"--rig", {"3073:/dev/ttyUSB0:19200", q + "3073:/dev/ttyUSB0:19200" + q}},
        {"--tx-lead", {"150", "150"}},
        {"--ptt-tail", {"35", "35"}},
        {"--tx-level", {"-12.5", "-12.5"}},
        {"--split", {"", "true"}},
        {"--skim-band", {"", "true"}},
        {"--rx-usos", {"", "true"}},
        {"--tx-usos", {"", "true"}},
        {"--type-ahead", {"off", "false"}},
        {"--save", {"", "true"}},
        {"--save-file", {st.path("saved.txt"), q + st.path("saved.txt") + q}},
        {"--com1", {"/dev/ttyUSB0", q + "/dev/ttyUSB0" + q}},
        {"--com2", {"/dev/ttyUSB1", q + "/dev/ttyUSB1" + q}},
        {"--com3", {"/dev/ttyACM0", q + "/dev/ttyACM0" + q}},
        {"--com4", {"/dev/ttyACM1", q + "/dev/ttyACM1" + q}},
        {"--centre", {"14100", "14100"}},
        {"--rate", {"96000", "96000"}},
        {"--sdr-gain", {"20.5", "20.5"}},
        {"--dial", {"14080.5", "14080.5"}},
        {"--lsb", {"", "true"}},
        {"--spots", {"0.0.0.0:7300", q + "0.0.0.0:7300" + q}},
        {"--spot-to", {"dxc.example.org:7300", q + "dxc.example.org:7300" + q}},
    };
    const std::set<std::string> no_settings = {"--dir",        "--call",       "--name", "--qth",
                                               "--check-station", "--save-settings", "--list-audio",
                                               "--sdr",        "--list-sdr",
                                               "--help",       "--version", "--wav-dial",
                                               "--usb"};  // the default, which --lsb=off also gives
    std::string help;
    ASSERT_EQ(vesnokat({"--help"}, nullptr, &help), 0);
    std::vector<std::string> args = {"--dir", st.dir(), "--save-settings"};
    std::map<std::string, std::string> want;
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("  --", 0) != 0) continue;
        const std::string name = line.substr(2, line.find(' ', 2) - 2);
        if (no_settings.count(name)) continue;
        auto c = cases.find(name);
        if (c == cases.end()) {
            ADD_FAILURE() << name << " has no case here: is it a setting, and does it round-trip?";
            continue;
        }
        args.push_back(name);
        if (!c->second.value.empty()) args.push_back(c->second.value);
        want[name.substr(2)] = c->second.toml;
    }
    EXPECT_EQ(want.size(), cases.size()) << "a case for an option --help does not show";
    std::string err, out;
    ASSERT_EQ(vesnokat(args, &err, &out), 0) << err;
    EXPECT_EQ(out, "vesnokat: the settings in force are in " + st.path("vesnokat.toml") + "\n");
    const std::string saved = st.read("vesnokat.toml");
    EXPECT_EQ(active(saved), want) << saved;
    // Read back with nothing on the command line, and written again.
    ASSERT_EQ(vesnokat({"--dir", st.dir(), "--save-settings"}, &err), 0) << err;
    EXPECT_EQ(st.read("vesnokat.toml"), saved);
}

// Whatever is wrong in the file is told with its line, every entry at once,
// and nothing starts: no station check, no line, no terminal.
TEST(SettingsFile, BadEntriesAreRefusedWithTheirLines) {
    struct Case {
        std::string file;
        std::vector<std::string> says;  // each a line of stderr after "vesnokat: PATH:"
    } cases[] = {
        {"# the shack\nline = \"demo\"\nlien = \"audio\"\n\nmark = 50\nafc = \"maybe\"\ntx-usos = 1\n"
         "rx-usos = [true]\nsave = true\n",
         {"3: unknown setting lien (the settings are the options of vesnokat --help without the dashes)",
          "5: bad value for mark: 50", "6: bad value for afc: maybe",
          "7: bad value for --tx-usos: 1 (on or off)",
          "8: rx-usos takes one value: text in quotes, a number, or true or false"}},
        {"dir = \"/tmp\"\nhelp = true\n",
         {"1: unknown setting dir (the settings are the options of vesnokat --help without the dashes)",
          "2: unknown setting help (the settings are the options of vesnokat --help without the dashes)"}},
        {"tx-usos = true\n[audio]\nline = \"audio\"\n",
         {"2: a section [audio]: the settings stand at the top of the file, in no section"}},
        {"tx-usos = true\nline = audio\n", {"2: Error while parsing value: could not determine value type"}},
        {"tx-usos = true\ntx-usos = false\n", {"2: Error while parsing key-value pair: cannot redefine existing"}},
    };
    for (const Case& c : cases) {
        testkit::Station st;
        st.write("vesnokat.toml", c.file);
        st.remove("VESNOKAT.CFG");  // the station check would tell of it: it never runs
        std::string err;
        EXPECT_EQ(vesnokat({"--dir", st.dir(), "--line", "demo", "--speaker", "off"}, &err), 2) << c.file;
        std::vector<std::string> got;
        std::istringstream lines(err);
        for (std::string line; std::getline(lines, line);) got.push_back(line);
        ASSERT_EQ(got.size(), c.says.size()) << err;
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i].rfind("vesnokat: " + st.path("vesnokat.toml") + ":" + c.says[i], 0), 0u) << got[i];
        EXPECT_EQ(vesnokat({"--dir", st.dir(), "--save-settings"}, &err), 2);
        EXPECT_EQ(st.read("vesnokat.toml"), c.file) << "a bad file is never written over";
    }
}

// The command line goes over each setting, a flag as --NAME=off; a relative
// path in the file is the station directory's; a setting the line cannot
// use is told with the file it came from.
TEST(SettingsFile, TheCommandLineGoesOverTheFile) {
    testkit::Station st;
    st.write("vesnokat.toml",
             "line = \"demo\"\ntx-usos = true\nrx-usos = true\nmark = 1275\nspace = 1445\nsave-file = \"mine.txt\"\n");
    std::string err;
    ASSERT_EQ(vesnokat({"--dir", st.dir(), "--save-settings", "--tx-usos=off", "--mark", "2125", "--space", "2295"},
                       &err),
              0)
        << err;
    EXPECT_EQ(active(st.read("vesnokat.toml")),
              (std::map<std::string, std::string>{
                  {"line", "\"demo\""}, {"rx-usos", "true"}, {"save-file", "\"" + st.path("mine.txt") + "\""}}));

    st.write("vesnokat.toml", "ptt = \"serial:/dev/ttyUSB0:rts\"\n");
    EXPECT_EQ(vesnokat({"--dir", st.dir(), "--line", "demo", "--speaker", "off"}, &err), 2);
    EXPECT_EQ(err, "vesnokat: --ptt serial:/dev/ttyUSB0:rts: the demo line has no transmitter audio to key "
                   "(push-to-talk is for --line audio and --line wav) (with the settings of " +
                       st.path("vesnokat.toml") + ")\n");
    // On a line that can key it, the same setting is taken.
    EXPECT_EQ(vesnokat({"--dir", st.dir(), "--line", "audio:plughw:7", "--save-settings"}, &err), 0) << err;
    EXPECT_EQ(active(st.read("vesnokat.toml"))["ptt"], "\"serial:/dev/ttyUSB0:rts\"");
}

}  // namespace
