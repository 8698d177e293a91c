// The station's settings file, vesnokat.toml beside VESNOKAT.CFG: the
// terminal program's own options for this station, which VESNOKAT.CFG (the
// DOS program's file, read as it always was) has no room for.
// In: the file and the command line
// Out: the options in force (settle_options), and the file written anew by
//   --save-settings (write_settings)
// Called by: the terminal program's main (tools/vesnokat/main.cpp)
//
// The file is TOML, read by toml++: a format people edit by hand, with
// comments, quoted text, numbers and true/false, and a parser that says on
// which line an entry is. Its keys are the option table's settings (the
// rows with a get()), each named as its option without the dashes, so that
// a setting is declared once, in the table; a value is read as the text
// its option takes (true and false as on and off) and checked by the same
// row that checks the command line.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <system_error>
#include <unistd.h>

#include <toml++/toml.h>

#include "vesnokat/vesnokat.h"

namespace fs = std::filesystem;

namespace vesnokat_cli {

namespace {

using Opt = cli::Opt<Options>;

const Opt* setting_named(const std::string& key) {
    for (const Opt& row : option_table())
        if (row.setting() && row.key() == key) return &row;
    return nullptr;
}

// A value of the file as the text its option takes; false for a value that
// is no single setting (a table, an array, a date).
bool value_text(const toml::node& v, std::string& out) {
    if (const auto* s = v.as_string()) return out = s->get(), true;
    if (const auto* i = v.as_integer()) return out = std::to_string(i->get()), true;
    if (const auto* f = v.as_floating_point()) return out = cli::number_text(f->get()), true;
    if (const auto* b = v.as_boolean()) return out = b->get() ? "on" : "off", true;
    return false;
}

// Text as a TOML basic string.
std::string quoted(const std::string& s) {
    std::string q = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            q += '\\';
            q += static_cast<char>(c);
        } else if (c == '\n') {
            q += "\\n";
        } else if (c == '\t') {
            q += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04X", c);
            q += buf;
        } else {
            q += static_cast<char>(c);
        }
    }
    return q + "\"";
}

// Whether text reads as a TOML number the way it stands (as number_text
// and to_string write them).
bool plain_number(const std::string& s) {
    if (s.empty() || s == "-") return false;
    std::size_t i = s[0] == '-' ? 1 : 0;
    if (s[i] == '0' && i + 1 < s.size() && s[i + 1] != '.') return false;  // no leading zeros in TOML
    bool digits = false, point = false;
    for (; i < s.size(); ++i) {
        if (s[i] >= '0' && s[i] <= '9') digits = true;
        else if (s[i] == '.' && digits && !point && i + 1 < s.size()) point = true;
        else return false;
    }
    return digits;
}

// A setting's value as the file writes it: a flag's and an on|off option's
// as true or false, a number bare, anything else quoted.
std::string toml_value(const Opt& row, const std::string& text) {
    const bool on_off = !row.arg || std::strcmp(row.arg, "on|off") == 0;
    if (on_off && (text == "on" || text == "off")) return text == "on" ? "true" : "false";
    if (plain_number(text)) return text;
    return quoted(text);
}

// A help text as comment lines within 78 columns.
std::string comment(const std::string& text) {
    std::string out, line = "#";
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(at, end - at);
        if (line.size() > 1 && line.size() + 1 + word.size() > 78) {
            out += line + "\n";
            line = "#";
        }
        line += " " + word;
        at = end + 1;
    }
    return out + line + "\n";
}

}  // namespace

bool read_settings(const std::string& path, Options& o, std::string& error) {
    toml::table table;
    try {
        table = toml::parse_file(path);
    } catch (const toml::parse_error& e) {
        error = path + ":" + std::to_string(e.source().begin.line) + ": " + std::string(e.description());
        return false;
    }
    // Relative paths in the file are the station directory's.
    const std::string base = o.base;
    o.base = fs::absolute(fs::path(path)).parent_path().string();
    std::map<std::uint32_t, std::string> bad;  // by line, in the file's order
    for (auto&& [key, value] : table) {
        const std::uint32_t line = key.source().begin.line;
        const std::string k(key.str());
        const Opt* row = setting_named(k);
        std::string text, why;
        if (value.is_table())
            bad[line] += "a section [" + k + "]: the settings stand at the top of the file, in no section";
        else if (!row)
            bad[line] += "unknown setting " + k + " (the settings are the options of vesnokat --help without the dashes)";
        else if (!value_text(value, text))
            bad[line] += k + " takes one value: text in quotes, a number, or true or false";
        else if (!row->set(o, text, why))
            bad[line] += why.empty() ? "bad value for " + k + ": " + text : why;
    }
    o.base = base;
    error.clear();
    for (const auto& [line, what] : bad) error += (error.empty() ? "" : "\n") + path + ":" + std::to_string(line) + ": " + what;
    return bad.empty();
}

std::string settings_text(const Options& o) {
    std::string s =
        "# vesnokat's settings for this station, read at every start. VESNOKAT.CFG\n"
        "# stays the station's configuration as the DOS program reads it; these are\n"
        "# the options of vesnokat --help (vesnokat(1)), each named without its dashes.\n"
        "# An option on the command line goes over its setting here, a flag as\n"
        "# --NAME=off too. A value is text in quotes, a number, or true or false; a\n"
        "# relative path is taken from this directory. A setting commented out (#)\n"
        "# is at its default, shown, or not set. vesnokat --save-settings writes this\n"
        "# file anew from the settings in force, the command line's included.\n";
    const Options defaults = default_options();
    for (const Opt& row : option_table()) {
        if (!row.setting()) continue;
        const std::string now = row.get(o);
        const bool at_default = now == row.get(defaults);
        s += "\n" + comment(row.help);
        if (at_default && now.empty()) s += "# " + row.key() + ": not set\n";
        else s += (at_default ? "# " : "") + row.key() + " = " + toml_value(row, now) + "\n";
    }
    return s;
}

bool write_settings(const std::string& path, const Options& o, std::string& error) {
    // Written beside it and renamed over it: never half a file.
    const std::string text = settings_text(o);
    const std::string tmp = path + ".new";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) {
        error = "cannot write the settings file " + tmp + ": " + std::strerror(errno);
        return false;
    }
    int e = std::fwrite(text.data(), 1, text.size(), f) == text.size() ? 0 : errno;
    if (std::fclose(f) != 0 && e == 0) e = errno;
    if (e == 0 && std::rename(tmp.c_str(), path.c_str()) != 0) e = errno;
    if (e == 0) return true;
    error = "cannot write the settings file " + path + ": " + std::strerror(e);
    ::unlink(tmp.c_str());
    return false;
}

bool settle_options(int argc, char** argv, Options& o, std::string& error) {
    Options settled = default_options();
    settled.dir = o.dir;
    const std::string path = (fs::path(o.dir) / kSettingsFile).string();
    std::error_code ec;
    if (fs::exists(path, ec) && !read_settings(path, settled, error)) return false;
    // The command line over the file, then the whole checked for the line.
    if (!cli::parse(option_table(), argc, argv, settled, error) || !check_line_settings(settled, error)) {
        if (fs::exists(path, ec)) error += " (with the settings of " + path + ")";
        return false;
    }
    o = settled;
    return true;
}

}  // namespace vesnokat_cli
