// The manual pages against the programs: every option that --help shows is
// on the page with the same argument and the page has no other, the --line
// kinds and the log tool's commands likewise, and the key table of
// vesnokat(1) has the rows of the manual's key table (docs/manual.md).
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "support/simrun.h"

namespace {

using testkit::run_command;

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    EXPECT_TRUE(f) << path;
    return std::string(std::istreambuf_iterator<char>(f), {});
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> v;
    std::istringstream s(text);
    for (std::string line; std::getline(s, line);) v.push_back(line);
    return v;
}

std::string help_of(const std::string& program) {
    std::string out, err;
    EXPECT_EQ(run_command({program, "--help"}, &err, &out), 0) << program << err;
    return out;
}

std::string page(const std::string& name) { return slurp(VK_SOURCE_DIR "/docs/man/" + name + ".1.in"); }

// A piece of roff text as it reads: the escapes of dashes, quotes and fonts undone.
std::string plain(const std::string& s) {
    static const std::pair<const char*, const char*> escapes[] = {
        {"\\-", "-"}, {"\\(aq", "'"}, {"\\(dq", "\""}, {"\\fB", ""}, {"\\fI", ""},
        {"\\fR", ""}, {"\\fP", ""}, {"\\&", ""}, {"\\e", "\\"},
    };
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        bool done = false;
        for (const auto& [from, to] : escapes)
            if (s.compare(i, std::char_traits<char>::length(from), from) == 0) {
                out += to;
                i += std::char_traits<char>::length(from);
                done = true;
                break;
            }
        if (!done) out += s[i++];
    }
    return out;
}

// A source line as it reads: a font macro's arguments (quoted ones with
// their blanks) joined by blanks for .B and .I and without for the
// alternating macros (.BI, .IR, ...); any other line as it stands.
std::string text_of(const std::string& line) {
    if (line.empty() || line[0] != '.') return plain(line);
    std::size_t sp = line.find(' ');
    std::string macro = line.substr(1, sp == std::string::npos ? std::string::npos : sp - 1);
    std::vector<std::string> args;
    for (std::size_t i = sp; i != std::string::npos && i < line.size();) {
        while (i < line.size() && line[i] == ' ') ++i;
        if (i >= line.size()) break;
        std::size_t end;
        if (line[i] == '"') {
            end = line.find('"', i + 1);
            args.push_back(line.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1));
            i = end == std::string::npos ? end : end + 1;
        } else {
            end = line.find(' ', i);
            args.push_back(line.substr(i, end == std::string::npos ? std::string::npos : end - i));
            i = end;
        }
    }
    std::string joint = macro == "B" || macro == "I" ? " " : "";
    std::string out;
    for (std::size_t k = 0; k < args.size(); ++k) out += (k ? joint : "") + args[k];
    return plain(out);
}

// The source lines of section `title` (.SH), without the .SH line.
std::vector<std::string> section(const std::string& source, const std::string& title) {
    std::vector<std::string> out;
    bool in = false;
    for (const std::string& line : lines_of(source)) {
        if (line.rfind(".SH ", 0) == 0) {
            std::string t = line.substr(4);
            if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
            in = t == title;
        } else if (in) {
            out.push_back(line);
        }
    }
    EXPECT_FALSE(out.empty()) << "no section " << title;
    return out;
}

// The tags of the .TP entries in a section, as they read.
std::vector<std::string> tags(const std::vector<std::string>& lines) {
    std::vector<std::string> t;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        if (lines[i] == ".TP") t.push_back(text_of(lines[i + 1]));
    return t;
}

// "--name ARG" split into its name and its argument ("" for a flag).
std::pair<std::string, std::string> name_and_arg(const std::string& tag) {
    std::size_t sp = tag.find(' ');
    if (sp == std::string::npos) return {tag, ""};
    return {tag.substr(0, sp), tag.substr(sp + 1)};
}

// The option rows of a --help text: "--name" and what follows it on its line.
std::map<std::string, std::string> help_options(const std::string& help) {
    std::map<std::string, std::string> rows;
    for (const std::string& line : lines_of(help))
        if (line.rfind("  --", 0) == 0) {
            std::size_t sp = line.find(' ', 2);
            std::string name = line.substr(2, sp == std::string::npos ? std::string::npos : sp - 2);
            EXPECT_EQ(rows.count(name), 0u) << name << " twice in the help";
            rows[name] = sp == std::string::npos ? "" : line.substr(sp);
        }
    return rows;
}

// Every option of the help is on the page with the same argument, and the
// page's OPTIONS section has no other. A help row is "  --name ARG" padded
// to the help column, so a flag's name is followed by at least two blanks
// (or ends the line) and an argument by one blank or the line's end.
void expect_options_agree(const std::string& help, const std::string& source, const std::string& program) {
    std::map<std::string, std::string> rows = help_options(help);
    ASSERT_FALSE(rows.empty()) << help;
    std::set<std::string> on_page;
    for (const std::string& tag : tags(section(source, "OPTIONS"))) {
        auto [name, arg] = name_and_arg(tag);
        on_page.insert(name);
        auto row = rows.find(name);
        if (row == rows.end()) {
            ADD_FAILURE() << program << "(1) documents " << name << ", which --help does not show";
            continue;
        }
        const std::string& rest = row->second;
        if (arg.empty())
            EXPECT_TRUE(rest.empty() || rest.rfind("  ", 0) == 0)
                << program << "(1) shows " << name << " as a flag; --help: " << name << rest;
        else
            EXPECT_TRUE(rest.rfind(" " + arg, 0) == 0 &&
                        (rest.size() == arg.size() + 1 || rest[arg.size() + 1] == ' '))
                << program << "(1) shows " << tag << "; --help: " << name << rest;
    }
    for (const auto& [name, rest] : rows)
        EXPECT_EQ(on_page.count(name), 1u) << program << " --help shows " << name << rest << ", its page does not";
}

TEST(Manual, VesnokatsPageHasEveryOptionAndLineOfItsHelp) {
    std::string help = help_of(VK_PROGRAM_PATH);
    std::string source = page("vesnokat");
    expect_options_agree(help, source, "vesnokat");

    // The --line kinds: the rows under "Lines (--line):" up to the next blank line.
    std::set<std::string> kinds;
    bool in = false;
    for (const std::string& line : lines_of(help)) {
        if (line.rfind("Lines (--line):", 0) == 0) in = true;
        else if (line.empty()) in = false;
        else if (in && line.rfind("  ", 0) == 0 && line[2] != ' ') kinds.insert(line.substr(2, line.find(' ', 2) - 2));
    }
    EXPECT_GE(kinds.size(), 4u) << help;
    std::vector<std::string> t = tags(section(source, "LINES"));
    EXPECT_EQ(std::set<std::string>(t.begin(), t.end()), kinds);
}

// Every program's --help fits an 80-column terminal.
TEST(Manual, EveryHelpFitsEightyColumns) {
    for (const char* program : {VK_PROGRAM_PATH, VK_SIM_PATH, VK_SKIM_PATH, VK_LOG_TOOL_PATH})
        for (const std::string& line : lines_of(help_of(program))) {
            std::size_t cols = 0;
            for (unsigned char c : line) cols += (c & 0xC0) != 0x80;
            EXPECT_LE(cols, 80u) << program << ": " << line;
        }
}

TEST(Manual, TheSimulatorsPageHasEveryOptionOfItsHelp) {
    expect_options_agree(help_of(VK_SIM_PATH), page("vesnokat-sim"), "vesnokat-sim");
}

TEST(Manual, TheSkimmersPageHasEveryOptionOfItsHelp) {
    expect_options_agree(help_of(VK_SKIM_PATH), page("vesnokat-skim"), "vesnokat-skim");
}

// vesnokat-log has commands and a few options, all named in its usage text
// (which --help prints); the page names each and, beyond them, --help.
TEST(Manual, TheLogToolsPageHasEveryCommandAndOptionOfItsUsage) {
    std::string usage = help_of(VK_LOG_TOOL_PATH);
    std::string source = page("vesnokat-log");
    std::set<std::string> commands, options;
    for (const std::string& line : lines_of(usage)) {
        std::size_t at = line.find("vesnokat-log ");
        if (at != std::string::npos) {
            std::string rest = line.substr(at + 13);
            commands.insert(rest.substr(0, rest.find(' ')));
        }
        for (std::size_t i = line.find("--"); i != std::string::npos; i = line.find("--", i + 2)) {
            std::size_t end = i + 2;
            while (end < line.size() && (std::isalnum(static_cast<unsigned char>(line[end])) || line[end] == '-')) ++end;
            options.insert(line.substr(i, end - i));
        }
    }
    EXPECT_EQ(commands, (std::set<std::string>{"list", "find", "export", "new"})) << usage;
    std::set<std::string> page_commands, page_options;
    for (const std::string& tag : tags(section(source, "COMMANDS"))) page_commands.insert(name_and_arg(tag).first);
    for (const std::string& tag : tags(section(source, "OPTIONS"))) page_options.insert(name_and_arg(tag).first);
    EXPECT_EQ(page_commands, commands);
    options.insert("--help");
    EXPECT_EQ(page_options, options);
}

// The cells of a table's rows, split at '|' and trimmed.
std::vector<std::string> cells(const std::string& row) {
    std::vector<std::string> c;
    std::istringstream s(row);
    for (std::string cell; std::getline(s, cell, '|');) {
        std::size_t b = cell.find_first_not_of(' '), e = cell.find_last_not_of(' ');
        c.push_back(b == std::string::npos ? "" : cell.substr(b, e - b + 1));
    }
    return c;
}

// The key table's columns Key, Code and Alternative, from the manual's
// Markdown table and from the page's tbl table (text blocks T{ .. T} joined).
TEST(Manual, TheKeyTableHasTheManualsKeysCodesAndAlternatives) {
    std::vector<std::vector<std::string>> readme, manual;  // readme: the Markdown table
    bool in = false;
    for (const std::string& line : lines_of(slurp(VK_SOURCE_DIR "/docs/manual.md"))) {
        if (line == "### Keys") in = true;
        else if (in && line.rfind("|", 0) == 0) {
            if (line.rfind("|---", 0) == 0) continue;
            std::vector<std::string> c = cells(line.substr(1, line.size() - 2));
            ASSERT_EQ(c.size(), 4u) << line;
            readme.push_back({c[0], c[1], c[3]});
        } else if (in && !readme.empty()) {
            break;
        }
    }
    ASSERT_GT(readme.size(), 20u);

    std::vector<std::string> lines = section(page("vesnokat"), "KEYS");
    std::size_t i = 0;
    while (i < lines.size() && lines[i] != ".TS") ++i;
    while (i < lines.size() && (lines[i].empty() || lines[i].back() != '.')) ++i;  // the options and the format
    std::string row;
    bool block = false;
    for (++i; i < lines.size() && lines[i] != ".TE"; ++i) {
        std::string l = lines[i];
        if (block) {
            if (l.rfind("T}", 0) != 0) {
                row += (row.empty() || row.back() == '|' ? "" : " ") + plain(l);
                continue;
            }
            block = false;
            l = l.substr(2);
        } else if (l == "_") {
            continue;
        }
        if (l.size() >= 2 && l.compare(l.size() - 2, 2, "T{") == 0) {
            row += plain(l.substr(0, l.size() - 2));
            block = true;
            continue;
        }
        row += plain(l);
        std::vector<std::string> c = cells(row + "|");
        ASSERT_EQ(c.size(), 4u) << row;
        manual.push_back({c[0], c[1], c[3]});
        row.clear();
    }
    EXPECT_EQ(manual, readme);
}

}  // namespace
