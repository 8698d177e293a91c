// The command lines of the front ends: one table per program gives every
// option, its argument, its help line, what it sets and, for a setting, how
// its value reads back.
// In: a program's table of options (Opt rows) and its argc/argv
// Out: the options set, or a message naming the bad one; the --help lines
// Called by: the options of vesnokat (tools/vesnokat/options.cpp, and its
//   settings file through tools/vesnokat/vesnokat.h), vesnokat-sim
//   (tools/sim/options.cpp), vesnokat-skim (tools/skim/main.cpp) and the
//   modem options they share (tools/common/modem_options.h)
//
// Parsing, --help and the terminal program's settings file all come from
// the table.
#pragma once
#include <charconv>
#include <functional>
#include <string>
#include <vector>

namespace cli {

template <class Options>
struct Opt {
    const char* name;
    const char* arg;  // nullptr for a flag
    const char* help;
    // Sets the option from its value; false (with a message, or none for
    // "bad value for NAME: VALUE") when the value is bad.
    std::function<bool(Options&, const std::string&, std::string&)> set;
    // A setting's value as set() takes it back (a flag's as "on" or "off");
    // none for an option that is no setting (an action, the station
    // directory, what only a new station directory takes).
    std::function<std::string(const Options&)> get = nullptr;

    bool setting() const { return static_cast<bool>(get); }
    // The setting's name in a settings file: the option's without its dashes.
    std::string key() const { return name + 2; }
};

// A flag that is a setting: on by itself (--name) or as --name=on, off as
// --name=off, which turns off what a settings file turned on.
template <class Options>
Opt<Options> flag_setting(const char* name, const char* help, bool& (*field)(Options&)) {
    return {name, nullptr, help,
            [field, name](Options& o, const std::string& v, std::string& e) {
                if (v.empty() || v == "on") return field(o) = true, true;
                if (v == "off") return field(o) = false, true;
                e = "bad value for " + std::string(name) + ": " + v + " (on or off)";
                return false;
            },
            [field](const Options& o) -> std::string { return field(const_cast<Options&>(o)) ? "on" : "off"; }};
}

// A number as the shortest text that reads back as the same number.
inline std::string number_text(double d) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}

// Rows of one table put together from parts (rows a front end shares).
template <class Options>
std::vector<Opt<Options>> operator+(std::vector<Opt<Options>> a, const std::vector<Opt<Options>>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// "--name value" and "--name=value"; false with a message naming the bad argument.
template <class Options>
bool parse(const std::vector<Opt<Options>>& table, int argc, char** argv, Options& o, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        std::string value;
        bool inline_value = false;
        if (auto eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = a.substr(eq + 1);
            a = a.substr(0, eq);
            inline_value = true;
        }
        const Opt<Options>* opt = nullptr;
        for (const auto& x : table)
            if (a == x.name) opt = &x;
        if (!opt) {
            error = "unknown argument " + std::string(argv[i]) + " (see --help)";
            return false;
        }
        if (opt->arg && !inline_value) {
            if (i + 1 >= argc) {
                error = std::string(opt->name) + " needs " + opt->arg;
                return false;
            }
            value = argv[++i];
        } else if (!opt->arg && inline_value && !opt->setting()) {
            error = std::string(opt->name) + " takes no value";
            return false;
        }
        std::string why;
        if (!opt->set(o, value, why)) {
            error = why.empty() ? "bad value for " + std::string(opt->name) + ": " + value : why;
            return false;
        }
    }
    return true;
}

// A help text with every line longer than `cols` columns wrapped at its
// blanks: a row "  NAME   help" goes on under its help column, any other
// line under its own indent.
inline std::string wrapped(const std::string& text, std::size_t cols = 80) {
    auto width = [](const std::string& s) {
        std::size_t n = 0;
        for (unsigned char c : s) n += (c & 0xC0) != 0x80;
        return n;
    };
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (width(line) <= cols) {
            out += line + "\n";
            continue;
        }
        std::size_t indent = line.find_first_not_of(' ');
        if (std::size_t gap = line.find("  ", indent); gap != std::string::npos && line.find_first_not_of(' ', gap) != std::string::npos)
            indent = line.find_first_not_of(' ', gap);
        if (indent >= cols / 2) indent = 4;
        std::string row;
        std::size_t at = 0;
        while (at < line.size()) {
            std::size_t next = line.find(' ', at + 1);
            if (next == std::string::npos) next = line.size();
            std::string word = line.substr(at, next - at);
            if (width(row) + width(word) > cols && width(row) > indent) {
                out += row + "\n";
                row = std::string(indent, ' ');
                word = word.substr(word.find_first_not_of(' ') == std::string::npos ? word.size()
                                                                                     : word.find_first_not_of(' '));
            }
            row += word;
            at = next;
        }
        out += row + "\n";
    }
    if (!text.empty() && text.back() != '\n') out.pop_back();
    return out;
}

// One line per option, the help text from column `width` (on the next line
// when the option and its argument are wider); wrap the whole help with
// wrapped() to keep it within 80 columns.
template <class Options>
std::string help_lines(const std::vector<Opt<Options>>& table, std::size_t width) {
    std::string s;
    for (const auto& x : table) {
        std::string head = std::string("  ") + x.name + (x.arg ? std::string(" ") + x.arg : "");
        if (head.size() < width) head.resize(width, ' ');
        else head += "\n" + std::string(width, ' ');
        s += head + x.help + "\n";
    }
    return s;
}

}  // namespace cli
