// The station files as the terminal reads them (station_files.h): the
// configuration's items with their read limits, the own callsign, and the
// findings on the configuration and the message files.
// In: a station directory, or its VESNOKAT.CFG
// Out: the items, the callsign, the findings in words
// Called by: the front ends (station_files.h has the list)
//
// The configuration is read twice: through the program's own text-mode
// reader with its limits (what the program will have), and as the lines the
// operator wrote (what the findings talk about).
#include "common/station_files.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "macros/macros.h"
#include "platform/cp866.h"
#include "platform/textfile.h"

namespace station {

const CfgItem kCfgItems[11] = {
    {1, "serial port", 7, 5},
    {2, "own callsign", 15, 13},
    {3, "own name", 20, 18},
    {4, "own town", 25, 23},
    {5, "log file", 80, 78},
    {6, "save file", 80, 78},
    {7, "air temperature", 10, 8},
    {8, "correspondent's callsign", 10, 8},
    {9, "correspondent's name", 15, 9},
    {10, "correspondent's town", 20, 12},
    {11, "RST sent", 6, 4},
};

bool read_cfg(const std::string& path, Cfg& cfg) {
    cfg = Cfg{};
    pf::TextFile* f = pf::fopen(path.c_str(), "r");
    if (!f) return false;
    for (const CfgItem& item : kCfgItems) {
        char line[128];
        int n = pf::fgets_n(line, item.len, f);
        if (n == 0) break;
        // The last byte read goes, whatever it is (normally the line end).
        std::string value(line, static_cast<std::size_t>(n - 1));
        if (value.find('\0') != std::string::npos) value.resize(value.find('\0'));
        if (static_cast<int>(value.size()) > item.keeps) value.resize(static_cast<std::size_t>(item.keeps));
        cfg.items.push_back(value);
        ++cfg.read;
    }
    pf::fclose(f);
    cfg.items.resize(11);
    return true;
}

bool own_callsign(const std::string& path, std::string& call, std::string& why) {
    Cfg cfg;
    if (!read_cfg(path, cfg) || cfg.read < 2) {
        why = "cannot read the own callsign (line 2) of " + path;
        return false;
    }
    const std::string& line = cfg.items[1];
    const std::size_t a = line.find_first_not_of(' '), b = line.find_last_not_of(' ');
    call = a == std::string::npos ? "" : line.substr(a, b - a + 1);
    for (char& c : call) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/')) {
            why = "the own callsign in " + path + " (line 2), \"" + pf::cp866_to_utf8(line) +
                  "\", is not Latin letters, figures and '/'";
            return false;
        }
    }
    if (call.empty()) why = "the own callsign in " + path + " (line 2) is empty";
    return !call.empty();
}

namespace {

std::string slurp(const std::string& path, bool& ok) {
    std::ifstream f(path, std::ios::binary);
    ok = static_cast<bool>(f);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

std::string utf8(const std::string& cp866) { return pf::cp866_to_utf8(cp866); }

std::string item_name(int line) {
    return "VESNOKAT.CFG line " + std::to_string(line) + " (" + kCfgItems[line - 1].what + ")";
}

// A line as written: its text (CR bytes dropped, as the program drops them)
// and how it ends.
struct Written {
    std::string text;
    enum End { lf, cr_alone, none } end = none;
};

std::vector<Written> written_lines(const std::string& bytes, bool& stray_eof, int& eof_line) {
    std::vector<Written> lines;
    Written cur;
    stray_eof = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char c = bytes[i];
        if (c == '\x1a') {
            stray_eof = i + 1 < bytes.size();
            eof_line = static_cast<int>(lines.size()) + 1;
            break;
        }
        if (c == '\n') {
            cur.end = Written::lf;
            lines.push_back(cur);
            cur = Written{};
        } else if (c == '\r') {
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
            cur.end = Written::cr_alone;
            lines.push_back(cur);
            cur = Written{};
        } else {
            cur.text += c;
        }
    }
    if (!cur.text.empty()) lines.push_back(cur);
    return lines;
}

void check_cfg(const std::string& dir, std::vector<std::string>& out) {
    bool ok;
    std::string bytes = slurp(dir + "/VESNOKAT.CFG", ok);
    if (!ok) {
        out.push_back("there is no VESNOKAT.CFG to read: the program says what it must hold and ends");
        return;
    }
    bool stray_eof;
    int eof_line = 0;
    std::vector<Written> lines = written_lines(bytes, stray_eof, eof_line);
    const int count = static_cast<int>(lines.size());
    for (int i = 0; i < count && i < 11; ++i) {
        const CfgItem& item = kCfgItems[i];
        const Written& w = lines[static_cast<std::size_t>(i)];
        const int n = static_cast<int>(w.text.size());
        const std::string name = item_name(item.line);
        if (w.end == Written::cr_alone) {
            out.push_back(name + " ends with CR alone: the program takes only LF or CR LF for a line end, "
                          "so it reads the line on into the next one; end it with CR LF");
        }
        if (n > item.len - 2) {
            // len - 1 bytes are read and the last of them dropped; the rest
            // of the line, with its line end, is the next item.
            const std::size_t read = static_cast<std::size_t>(item.len - 1);
            const std::size_t kept = static_cast<std::size_t>(std::min(item.len - 2, item.keeps));
            std::string next = item.line == 11 ? "and does not read the rest"
                               : n == item.len - 1
                                   ? std::string("and reads its line end as line ") + std::to_string(item.line + 1) +
                                         " (" + kCfgItems[i + 1].what + "), which comes out empty"
                                   : "and reads \"" + utf8(w.text.substr(read)) + "\" as line " +
                                         std::to_string(item.line + 1) + " (" + kCfgItems[i + 1].what + ")";
            out.push_back(name + " has " + std::to_string(n) + " characters, more than the " +
                          std::to_string(item.len - 2) + " the program reads: it keeps \"" +
                          utf8(w.text.substr(0, kept)) + "\", drops \"" + utf8(w.text.substr(read - 1, 1)) + "\" " +
                          next + (item.line == 11 ? "" : ", so every later line is read one line late"));
        } else if (n > item.keeps) {
            out.push_back(name + " has " + std::to_string(n) + " characters; the field keeps the first " +
                          std::to_string(item.keeps) + ", \"" + utf8(w.text.substr(0, item.keeps)) + "\"");
        }
        if (w.end == Written::none && n > 0 && n <= item.len - 2) {
            out.push_back(name + " has no line end: the program drops its last character and reads \"" +
                          utf8(w.text.substr(0, w.text.size() - 1)) + "\" for \"" + utf8(w.text) +
                          "\"; end it with Enter");
        }
    }
    if (stray_eof)
        out.push_back("VESNOKAT.CFG line " + std::to_string(eof_line) +
                      " holds the byte 0x1A, which ends the file for the program: nothing behind it is read");
    if (count < 11) {
        out.push_back("VESNOKAT.CFG has " + std::to_string(count) + (count == 1 ? " line" : " lines") +
                      " where the program reads 11: it ends with \"Ошибка чтения файла VESNOKAT.CFG\" when it "
                      "comes to line " + std::to_string(count + 1) + " (" + kCfgItems[count].what + ")");
    }
    if (count >= 2 && lines[1].text.empty())
        out.push_back(item_name(2) + " is empty: the calls and sign-offs go out without a callsign of yours");
}

// The keys that send each message file, by its number.
const char* const kMsgKeys[12] = {"",       "Alt-F6",  "Alt-F9",  "Alt-F5",  "Alt-F7",  "Alt-F3",
                                  "Alt-F2", "Ctrl-F5", "Ctrl-F6", "Ctrl-F7", "Ctrl-F8", "Ctrl-F9"};

bool holds_word(const std::string& text, const std::string& word) {
    auto is_part = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/'; };
    for (std::size_t p = text.find(word); p != std::string::npos; p = text.find(word, p + 1)) {
        bool starts = p == 0 || !is_part(text[p - 1]);
        bool ends = p + word.size() == text.size() || !is_part(text[p + word.size()]);
        if (starts && ends) return true;
    }
    return false;
}

void check_messages(const std::string& dir, std::vector<std::string>& out) {
    Cfg cfg;
    std::string my_call;
    if (read_cfg(dir + "/VESNOKAT.CFG", cfg)) my_call = cfg.items[1];
    for (int n = 1; n <= 11; ++n) {
        const std::string file = vk::msg_name(n);
        bool ok;
        std::string bytes = slurp(dir + "/" + file, ok);
        if (!ok) {
            out.push_back(file + " is missing: " + kMsgKeys[n] +
                          " would end the program (after \"Невозможно открыть файл " + file + "\" and Enter)");
            continue;
        }
        // As the program loads it: CR dropped, 0x1A ends it.
        std::string text;
        for (char c : bytes) {
            if (c == '\x1a') break;
            if (c != '\r') text += c;
        }
        if (text.size() > 400)
            out.push_back(file + " holds " + std::to_string(text.size()) +
                          " bytes: only its first 400 are sent");
        if (my_call != kExampleCall && holds_word(text, kExampleCall))
            out.push_back(file + " still calls as the example station " + kExampleCall +
                          ", while VESNOKAT.CFG's own callsign is \"" + utf8(my_call) +
                          "\": put your callsign into it");
    }
}

}  // namespace

std::vector<std::string> check(const std::string& dir) {
    std::vector<std::string> out;
    check_cfg(dir, out);
    check_messages(dir, out);
    return out;
}

}  // namespace station
