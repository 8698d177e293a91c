// A new station directory, made from the example station with the
// operator's callsign, name and town, and the station's files checked
// before the program starts (station_setup.h).
// In: the --dir the program was given, --call, --name and --qth or the
//   answers typed, where the program itself lies
// Out: the directory made, the messages on standard error
// Called by: main before it enters the station directory
//   (tools/vesnokat/main.cpp), and the option checks
//
// Where the example station lies is set by tools/vesnokat/tool.cmake.
#include "vesnokat/station_setup.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <system_error>
#include <unistd.h>

#include "codec/code_tables.h"
#include "common/station_files.h"
#include "host/serial_options.h"
#include "platform/cp866.h"
#include "vesnokat/vesnokat.h"

namespace fs = std::filesystem;

namespace vesnokat_cli {

namespace {

std::string trimmed(const std::string& s) {
    std::size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

std::string upper_call(const std::string& utf8) {
    std::string c = trimmed(utf8);
    for (char& ch : c)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return c;
}

// A name or town as it is keyed: Latin letters in capitals and Cyrillic ones
// in small letters (the keyer takes the shift from the case), Ё as Е.
std::string keyed_text(const std::string& cp866) {
    std::string out;
    for (char ch : cp866) {
        unsigned char b = static_cast<unsigned char>(ch);
        if (b >= 'a' && b <= 'z') b = static_cast<unsigned char>(b - 'a' + 'A');
        else if (b >= 0x80 && b <= 0x8F) b = static_cast<unsigned char>(b + 0x20);  // А..П to а..п
        else if (b >= 0x90 && b <= 0x9F) b = static_cast<unsigned char>(b + 0x50);  // Р..Я to р..я
        else if (b == 0xF0 || b == 0xF1) b = 0xA5;                                  // Ё ё to е
        out += static_cast<char>(b);
    }
    return out;
}

bool check_text(const std::string& utf8, std::size_t most, const char* what, std::string& error) {
    std::string cp;
    char32_t bad = 0;
    std::string t = trimmed(utf8);
    if (!pf::utf8_to_cp866(t, cp, &bad)) {
        error = std::string("the ") + what + " has a character the station files cannot hold";
        return false;
    }
    if (cp.size() > most) {
        error = std::string("the ") + what + " has " + std::to_string(cp.size()) + " characters; VESNOKAT.CFG holds " +
                std::to_string(most);
        return false;
    }
    for (char ch : keyed_text(cp)) {
        vk::ByteClass c = vk::byte_class(static_cast<unsigned char>(ch));
        if (c.kind != vk::ByteClass::shifted || c.code < 0) {
            error = std::string("the ") + what + " has \"" + pf::cp866_to_utf8(std::string(1, ch)) +
                    "\", which the line cannot key";
            return false;
        }
    }
    return true;
}

std::string cp866_of(const std::string& utf8) {
    std::string cp;
    pf::utf8_to_cp866(trimmed(utf8), cp);
    return cp;
}

// Where the example station should be for this program, found or not.
fs::path example_station_place() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    fs::path bin = exe.parent_path();
    if (fs::equivalent(bin, VESNOKAT_BUILD_DIR, ec)) return VESNOKAT_SOURCE_STATION;
    return (bin / VESNOKAT_STATION_FROM_BINDIR).lexically_normal();
}

}  // namespace

bool check_call(const std::string& utf8, std::string& error) {
    std::string c = upper_call(utf8);
    bool letter = false, digit = false, good = c.size() >= 3 && c.size() <= 13;
    for (char ch : c) {
        if (ch >= 'A' && ch <= 'Z') letter = true;
        else if (ch >= '0' && ch <= '9') digit = true;
        else if (ch != '/') good = false;
    }
    if (good && letter && digit) return true;
    error = "a callsign is 3 to 13 letters, digits and '/', with a letter and a digit among them (R2ABC, UA3TST/P)";
    return false;
}
bool check_name(const std::string& utf8, std::string& error) { return check_text(utf8, 18, "name", error); }
bool check_qth(const std::string& utf8, std::string& error) { return check_text(utf8, 23, "town", error); }

std::string message_text(const std::string& file, const StationId& id) {
    const std::string c = id.call.empty() ? station::kExampleCall : upper_call(id.call);
    const std::string n = id.name.empty() ? "IVAN" : keyed_text(cp866_of(id.name));
    const std::string q = id.qth.empty() ? "MOSCOW" : keyed_text(cp866_of(id.qth));
    if (file == "cq.msg")
        return "RYRYRY CQ CQ CQ DE " + c + " " + c + " " + c + "\r\nCQ CQ CQ DE " + c + " " + c + " " + c +
               " PSE K\r\n";
    if (file == "qrz.msg") return "QRZ? QRZ? DE " + c + " " + c + " K\r\n";
    if (file == "my_name.msg") return "MY NAME IS " + n + " " + n + "\r\nQTH " + q + " " + q + "\r\nHW CPY? \r\n";
    return "";
}

std::string example_station() {
    fs::path p = example_station_place();
    std::error_code ec;
    return !p.empty() && fs::is_directory(p, ec) ? p.string() : "";
}

bool make_station_if_missing(const std::string& dir, std::string& made_from, std::string& error) {
    made_from.clear();
    std::error_code ec;
    fs::path d = fs::path(dir).lexically_normal();
    if (!d.empty() && !d.has_filename()) d = d.parent_path();  // "new/" is "new"
    if (d.empty() || fs::symlink_status(d, ec).type() != fs::file_type::not_found)
        return true;  // something is there: entering it says what is wrong with it
    const std::string what = "cannot make the station directory " + dir + ": ";
    fs::path parent = fs::absolute(d, ec).parent_path();
    if (!fs::is_directory(parent, ec)) {
        error = what + "there is no directory " + parent.string() + " to make it in";
        return false;
    }
    std::string from = example_station();
    if (from.empty()) {
        error = what + "no example station at " + example_station_place().string();
        return false;
    }
    if (!fs::create_directory(d, ec)) {
        if (!ec) return true;  // made by someone else in the meantime: theirs
        error = what + ec.message();
        return false;
    }
    fs::copy(from, d, fs::copy_options::recursive, ec);
    // The copies are the user's to edit, whatever the installed files allow.
    for (auto it = fs::recursive_directory_iterator(d, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        fs::perms add = it->is_directory() ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write;
        fs::permissions(it->path(), add, fs::perm_options::add, ec);
    }
    if (ec) {
        error = what + ec.message();
        std::error_code ignored;
        fs::remove_all(d, ignored);
        return false;
    }
    made_from = from;
    return true;
}

namespace {

bool write_file(const fs::path& p, const std::string& bytes) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f << bytes;
    f.close();
    return static_cast<bool>(f);
}

// The copied VESNOKAT.CFG with the callsign, the name and the town put into
// lines 2 to 4 (the other lines and their CR LF ends stay), and the three
// message files written for them.
bool personalise(const fs::path& dir, const StationId& id, std::string& error) {
    const fs::path cfg_path = dir / "VESNOKAT.CFG";
    std::ifstream in(cfg_path, std::ios::binary);
    std::string cfg(std::istreambuf_iterator<char>(in), {});
    in.close();
    std::vector<std::string> lines;
    for (std::size_t p = 0; p <= cfg.size();) {
        std::size_t e = cfg.find("\r\n", p);
        if (e == std::string::npos) {
            if (p < cfg.size()) lines.push_back(cfg.substr(p));
            break;
        }
        lines.push_back(cfg.substr(p, e - p));
        p = e + 2;
    }
    if (lines.size() < 4) lines.resize(4);
    if (!id.call.empty()) lines[1] = upper_call(id.call);
    if (!id.name.empty()) lines[2] = cp866_of(id.name);
    if (!id.qth.empty()) lines[3] = cp866_of(id.qth);
    std::string out;
    for (const std::string& l : lines) out += l + "\r\n";
    bool ok = write_file(cfg_path, out);
    for (const char* file : {"cq.msg", "qrz.msg", "my_name.msg"}) ok = ok && write_file(dir / file, message_text(file, id));
    if (!ok) error = "cannot write the new station's files in " + dir.string();
    return ok;
}

bool on_terminal() { return ::isatty(0) == 1; }

// One answer from the terminal, asked until it is good; Enter alone (or the
// end of the input) keeps the example's.
std::string ask(const char* question, bool (*check)(const std::string&, std::string&)) {
    for (;;) {
        std::fprintf(stderr, "%s", question);
        std::string line;
        if (!std::getline(std::cin, line)) {
            std::fputc('\n', stderr);
            return "";
        }
        if (trimmed(line).empty()) return "";
        std::string error;
        if (check(line, error)) return line;
        std::fprintf(stderr, "vesnokat: %s\n", error.c_str());
    }
}

void wait_for_enter() {
    std::fprintf(stderr, "vesnokat: Enter starts the program (Ctrl-C ends it here)\n");
    std::string line;
    std::getline(std::cin, line);
}

}  // namespace

bool prepare_station(const std::string& dir, StationId id, std::string& error) {
    std::error_code ec;
    const bool exists = fs::symlink_status(dir, ec).type() != fs::file_type::not_found;
    if (exists && id.given()) {
        error = dir + " exists: --call, --name and --qth only fill a new station directory (its files are never "
                "rewritten); put your callsign, name and town into its VESNOKAT.CFG, cq.msg, qrz.msg and my_name.msg";
        return false;
    }
    for (auto [value, check] : {std::pair{&id.call, &check_call}, {&id.name, &check_name}, {&id.qth, &check_qth}})
        if (!value->empty() && !check(*value, error)) return false;
    const bool asking = !exists && !id.given() && on_terminal() && !example_station().empty();
    if (asking) {
        std::fprintf(stderr,
                     "vesnokat: %s is made from the example station, with your callsign, name\n"
                     "vesnokat: and town in its VESNOKAT.CFG, cq.msg, qrz.msg and my_name.msg.\n"
                     "vesnokat: Enter alone keeps the example's.\n",
                     dir.c_str());
        id.call = ask("Your callsign (UA3TST): ", check_call);
        id.name = ask("Your name as you send it (IVAN): ", check_name);
        id.qth = ask("Your town as you send it (MOSCOW): ", check_qth);
    }
    std::string made_from;
    if (!make_station_if_missing(dir, made_from, error)) return false;
    const bool made = !made_from.empty();
    if (made) {
        if (id.given() && !personalise(dir, id, error)) {
            fs::remove_all(dir, ec);
            return false;
        }
        // Today's stations unshift on space both ways; the settings file
        // says so, and how a DOS partner is met.
        Options today = default_options();
        today.rx_usos = today.tx_usos = true;
        if (!write_settings((fs::path(dir) / kSettingsFile).string(), today, error)) {
            fs::remove_all(dir, ec);
            return false;
        }
        std::fprintf(stderr, "vesnokat: made the new station directory %s from %s\n", dir.c_str(), made_from.c_str());
        const std::string call = id.call.empty() ? station::kExampleCall : upper_call(id.call);
        if (id.given())
            std::fprintf(stderr, "vesnokat: it calls as %s (VESNOKAT.CFG, cq.msg, qrz.msg, my_name.msg)\n", call.c_str());
        else
            std::fprintf(stderr,
                         "vesnokat: it calls as the example station UA3TST: put your own callsign, name and town\n"
                         "vesnokat: into its VESNOKAT.CFG, cq.msg, qrz.msg and my_name.msg (or make the station\n"
                         "vesnokat: with --call, --name and --qth)\n");
        std::fprintf(stderr,
                     "vesnokat: its %s unshifts on space both ways, as today's stations do\n"
                     "vesnokat: (tx-usos, rx-usos; a partner on the DOS program needs them off:\n"
                     "vesnokat: see vesnokat.doc)\n",
                     kSettingsFile);
    }
    // The program's own messages say what a missing configuration needs.
    std::vector<std::string> findings;
    if (fs::exists(fs::path(dir) / "VESNOKAT.CFG", ec)) findings = station::check(dir);
    for (const std::string& f : findings) std::fprintf(stderr, "vesnokat: %s\n", f.c_str());
    if (!findings.empty())
        std::fprintf(stderr, "vesnokat: (vesnokat --check-station %s checks again)\n", dir.c_str());
    if ((made || !findings.empty()) && on_terminal()) wait_for_enter();
    return true;
}

int check_station_command(const std::string& dir) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        std::fprintf(stderr, "vesnokat: %s is no station directory\n", dir.c_str());
        return 2;
    }
    std::vector<std::string> findings = station::check(dir);
    // The port line, as the serial line reads it; at start-up the serial
    // line itself says this over the splash, with the devices it reaches.
    station::Cfg cfg;
    if (station::read_cfg(dir + "/VESNOKAT.CFG", cfg) && cfg.read >= 1 && !host::port_line_names_a_port(cfg.items[0])) {
        std::string note, said = host::odd_port_note(cfg.items[0]);
        for (char c : said)
            if (c != '\n' && !(c == ' ' && (note.empty() || note.back() == ' '))) note += c;
            else if (c == '\n' && !note.empty() && note.back() != ' ') note += ' ';
        findings.insert(findings.begin(), "VESNOKAT.CFG line 1 (serial port): " + note);
    }
    for (const std::string& f : findings) std::printf("%s\n", f.c_str());
    if (findings.empty()) std::printf("%s: VESNOKAT.CFG and the message files read as written\n", dir.c_str());
    return findings.empty() ? 0 : 1;
}

}  // namespace vesnokat_cli
