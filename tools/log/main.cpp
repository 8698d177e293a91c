// vesnokat-log: list, find and export the QSO log from the command line,
// over one log file or several, and start a new log when one is full.
// In: the command (list, find, export, new), its options and the log
//   files (qso_log.dat in the current directory unless given; find also
//   every log new moved aside)
// Out: the listing or the records found as UTF-8, the ADIF or ADX text on
//   standard output, a new log with the old one moved aside; the exit
//   status
// Called by: the operator, and by the tests (tests/tools/log_tool_test.cpp)
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

#include "common/station_files.h"
#include "log/logtool.h"
#include "platform/cp866.h"
#include "platform/textfile.h"

namespace logtool {

namespace {

// A log's text members, each stored with the zero that ends it.
struct Member {
    const char* name;
    std::size_t offset, width;
};
#define VK_MEMBER(m, what) {what, offsetof(vk::CD, m), sizeof(vk::CD::m)}
const Member kMembers[] = {
    VK_MEMBER(name, "callsign"),  VK_MEMBER(diap, "band"),      VK_MEMBER(date, "date"),
    VK_MEMBER(tim, "time"),       VK_MEMBER(rs1, "RST sent"),   VK_MEMBER(rs2, "RST received"),
    VK_MEMBER(namkor, "name"),    VK_MEMBER(qth, "town"),       VK_MEMBER(mod, "mode"),
    VK_MEMBER(category, "award"), VK_MEMBER(infor, "note"),
};
#undef VK_MEMBER

// The first text member of a record that has no zero within its width
// (only the first `have` bytes are there), or nullptr.
const Member* unended_member(const unsigned char* rec, std::size_t have) {
    for (const Member& m : kMembers) {
        if (m.offset + m.width > have) break;
        if (!std::memchr(rec + m.offset, 0, m.width)) return &m;
    }
    return nullptr;
}

}  // namespace

bool read_log(const std::string& file, std::vector<vk::CD>& out, std::size_t& trailing, std::string& error) {
    pf::TextFile* f = pf::fopen(file.c_str(), "r");
    if (!f) {
        error = "cannot open " + file + ": " + pf::last_open_error();
        return false;
    }
    vk::CD rec;
    trailing = 0;
    std::vector<vk::CD> got;
    for (;;) {
        std::size_t n = pf::fread(&rec, sizeof rec, f);
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&rec);
        // Every writer of the log ends each text member with a zero, so a
        // record without one is no record of a log.
        const Member* bad = n == sizeof rec ? unended_member(bytes, n) : nullptr;
        if (bad || (n > 0 && n < sizeof rec && got.empty() && !std::memchr(bytes, 0, n))) {
            pf::fclose(f);
            const std::size_t at = got.size() * sizeof rec;
            error = file + " is not a QSO log: " +
                    (bad ? "record " + std::to_string(got.size() + 1) + " (bytes " + std::to_string(at) + " to " +
                               std::to_string(at + sizeof rec - 1) + ") has no zero byte ending its " + bad->name
                         : "its " + std::to_string(n) + " bytes hold no zero byte, and every record's text ends in one");
            return false;
        }
        if (n < sizeof rec) {
            trailing = n;
            break;
        }
        got.push_back(rec);
    }
    pf::fclose(f);
    out.insert(out.end(), got.begin(), got.end());
    return true;
}

}  // namespace logtool

namespace {

const char* const kUsage =
    "usage: vesnokat-log list [FILE]...\n"
    "       vesnokat-log find CALL [FILE]...\n"
    "       vesnokat-log export --adif [--utf8] [--call CALL] [FILE]...\n"
    "       vesnokat-log export --adx [--call CALL] [FILE]...\n"
    "       vesnokat-log new [FILE]\n"
    "\n"
    "FILE is a log file: the terminal's qso_log.dat in the current directory unless\n"
    "given; find without a FILE searches qso_log.dat and every log that new moved\n"
    "aside beside it (qso_log-DATE.dat).\n"
    "list    prints every record as the terminal's listing shows it (UTF-8), each\n"
    "        file under its name when there are several\n"
    "find    prints the records whose callsign begins with CALL (Latin letters in\n"
    "        either case); status 1 when there are none\n"
    "export  writes the logs to standard output as ADIF 3.1.4 (ADI): times in UTC\n"
    "        through the TZ time zone, text fields in ASCII with Cyrillic\n"
    "        transliterated, or with --utf8 in UTF-8 (lengths in bytes); --adx\n"
    "        writes ADX (XML) with the Cyrillic in the _INTL fields;\n"
    "        STATION_CALLSIGN and OPERATOR are the own callsign of the VESNOKAT.CFG\n"
    "        beside each log, or CALL\n"
    "new     moves a log aside as qso_log-YYYY-MM-DD.dat (today's date; -2, -3 ...\n"
    "        when taken) and starts an empty one, whose first contact gets number 1;\n"
    "        a terminal running on the log numbers from 1 once it is started again\n"
    "A file is a log when every one of its 157-byte records ends each of its text\n"
    "members with a zero byte, as every writer of the log does; any other file is\n"
    "refused.\n"
    "exit status: 0 done, 1 nothing found, 2 a bad argument or a file that cannot\n"
    "be read or is not a log\n";

// Returns the status for a bad argument, so that callers can report and leave main in one
// statement.
int usage_error(const char* why) {
    std::fprintf(stderr, "vesnokat-log: %s\n%s", why, kUsage);
    return 2;
}

struct LogFile {
    std::string path;
    std::vector<vk::CD> records;
};

bool load(const std::string& file, LogFile& log) {
    std::string error;
    std::size_t trailing;
    log.path = file;
    if (!logtool::read_log(file, log.records, trailing, error)) {
        std::fprintf(stderr, "vesnokat-log: %s\n", error.c_str());
        return false;
    }
    if (trailing)
        std::fprintf(stderr, "vesnokat-log: %s: %zu bytes at the end are part of a record and are ignored\n",
                     file.c_str(), trailing);
    return true;
}

bool load_all(const std::vector<std::string>& files, std::vector<LogFile>& logs) {
    for (const std::string& f : files) {
        logs.emplace_back();
        if (!load(f, logs.back())) return false;
    }
    return true;
}

// The logs that `new` moved aside beside a log file, oldest first, and the log itself.
std::vector<std::string> log_and_moved_aside(const std::string& file) {
    namespace fs = std::filesystem;
    fs::path p(file);
    const std::string stem = p.stem().string() + "-", ext = p.extension().string();
    std::vector<std::string> moved;
    std::error_code ec;
    fs::path dir = p.parent_path().empty() ? fs::path(".") : p.parent_path();
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.size() > stem.size() + ext.size() && name.rfind(stem, 0) == 0 &&
            name.compare(name.size() - ext.size(), ext.size(), ext) == 0 && it->is_regular_file(ec))
            moved.push_back((p.parent_path() / name).string());
    }
    std::sort(moved.begin(), moved.end());
    moved.push_back(file);
    return moved;
}

void print_rows(const std::string& heading, const std::vector<const vk::CD*>& rows) {
    std::string out = heading.empty() ? "" : heading + ":\n";
    out += pf::cp866_to_utf8(vk::list_head) + "\n" + vk::list_rule + "\n";
    for (const vk::CD* r : rows) {
        std::string row = vk::list_row(*r);
        row.pop_back();  // its line end, which the glyph table would show as a sign
        out += pf::cp866_to_utf8(row) + "\n";
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
}

// The own callsign of the VESNOKAT.CFG beside a log, as ASCII; "" when there is none.
std::string station_call(const std::string& log_file) {
    namespace fs = std::filesystem;
    fs::path dir = fs::path(log_file).parent_path();
    station::Cfg cfg;
    if (!station::read_cfg((dir.empty() ? fs::path(".") : dir) / "VESNOKAT.CFG", cfg) || cfg.read < 2) return "";
    std::string call = logtool::callsign_ascii(cfg.items[1]);
    std::size_t a = call.find_first_not_of(' '), b = call.find_last_not_of(' ');
    return a == std::string::npos ? "" : call.substr(a, b - a + 1);
}

std::string today() {
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    char s[16];
    std::strftime(s, sizeof s, "%Y-%m-%d", &t);
    return s;
}

// vesnokat-log new: the log moved aside under a dated name that nothing
// holds yet (a link, then the old name taken away, so that nothing is ever
// overwritten), and an empty log made in its place.
int new_log(const std::string& file) {
    namespace fs = std::filesystem;
    LogFile log;
    std::error_code ec;
    if (!fs::exists(file, ec)) {
        int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            std::fprintf(stderr, "vesnokat-log: cannot make %s: %s\n", file.c_str(), std::strerror(errno));
            return 2;
        }
        ::close(fd);
        std::printf("%s did not exist: it is made, empty; its first contact gets number 1\n", file.c_str());
        return 0;
    }
    if (!load(file, log)) return 2;
    if (log.records.empty() && fs::file_size(file, ec) == 0) {
        std::printf("%s is empty already: its first contact gets number 1\n", file.c_str());
        return 0;
    }
    fs::path p(file);
    const std::string base = (p.parent_path() / (p.stem().string() + "-" + today())).string(), ext = p.extension().string();
    std::string moved;
    for (int n = 1; n < 1000; ++n) {
        std::string name = base + (n == 1 ? "" : "-" + std::to_string(n)) + ext;
        if (::link(file.c_str(), name.c_str()) == 0) {
            moved = name;
            break;
        }
        if (errno != EEXIST) {
            std::fprintf(stderr, "vesnokat-log: cannot move %s aside as %s: %s\n", file.c_str(), name.c_str(),
                         std::strerror(errno));
            return 2;
        }
    }
    if (moved.empty()) {
        std::fprintf(stderr, "vesnokat-log: no free name to move %s aside under\n", file.c_str());
        return 2;
    }
    // The log's name now points at an empty file: a new one, put in its place at once.
    const std::string fresh = file + ".new";
    int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(fresh.c_str(), file.c_str()) != 0) {
        int e = errno;
        ::unlink(fresh.c_str());
        ::unlink(moved.c_str());
        std::fprintf(stderr, "vesnokat-log: cannot start an empty %s: %s (nothing changed)\n", file.c_str(),
                     std::strerror(e));
        return 2;
    }
    const std::size_t n = log.records.size();
    std::printf("%s, %zu contact%s, is now %s; %s is empty and its first contact gets number 1\n", file.c_str(), n,
                n == 1 ? "" : "s", moved.c_str(), file.c_str());
    std::printf("a terminal running on %s numbers from 1 once it is started again\n", file.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usage_error("no command given");
    if (args[0] == "--help" || args[0] == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    std::string cmd = args[0];
    args.erase(args.begin());
    const std::string file = vk::log_name;
    std::vector<LogFile> logs;

    if (cmd == "list") {
        if (!load_all(args.empty() ? std::vector<std::string>{file} : args, logs)) return 2;
        for (const LogFile& log : logs) {
            std::vector<const vk::CD*> rows;
            for (const vk::CD& r : log.records) rows.push_back(&r);
            if (&log != &logs.front()) std::fputc('\n', stdout);
            print_rows(logs.size() > 1 ? log.path : "", rows);
        }
        return 0;
    }
    if (cmd == "find") {
        if (args.empty()) return usage_error("find needs a callsign");
        std::string call;
        if (!pf::utf8_to_cp866(args[0], call)) return usage_error("the callsign has a character the log cannot hold");
        std::vector<std::string> files(args.begin() + 1, args.end());
        if (files.empty()) files = log_and_moved_aside(file);
        if (!load_all(files, logs)) return 2;
        for (char& c : call) c = vk::lower_latin(c);
        bool found = false;
        for (const LogFile& log : logs) {
            std::vector<const vk::CD*> rows;
            for (const vk::CD& r : log.records)
                if (vk::call_match(r, call.c_str(), call.size())) rows.push_back(&r);
            // With several files, only those with a contact are shown.
            if (logs.size() > 1 && rows.empty()) continue;
            if (found) std::fputc('\n', stdout);
            print_rows(logs.size() > 1 ? log.path : "", rows);
            found = found || !rows.empty();
        }
        if (!found) {
            std::string where = files.size() == 1 ? files[0] : std::to_string(files.size()) + " logs";
            std::fprintf(stderr, "vesnokat-log: no contact with %s in %s\n", args[0].c_str(), where.c_str());
            return 1;
        }
        return 0;
    }
    if (cmd == "export") {
        bool adif = false, adx = false;
        logtool::AdifOptions o;
        std::string call_given;
        std::vector<std::string> files;
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string& a = args[i];
            if (a == "--adif") adif = true;
            else if (a == "--adx") adx = true;
            else if (a == "--utf8") o.utf8 = true;
            else if (a == "--call") {
                if (i + 1 == args.size()) return usage_error("--call needs a callsign");
                call_given = args[++i];
                for (char c : call_given)
                    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/'))
                        return usage_error("a callsign for --call is Latin letters, digits and '/'");
            } else if (a.size() > 1 && a[0] == '-') return usage_error(("unknown option " + a).c_str());
            else files.push_back(a);
        }
        if (adif == adx) return usage_error("export needs one format: --adif or --adx");
        if (adx && o.utf8) return usage_error("--utf8 is for --adif; ADX carries UTF-8 in its _INTL fields");
        o.adx = adx;
        if (files.empty()) files.push_back(file);
        if (!load_all(files, logs)) return 2;
        std::vector<logtool::Contact> contacts;
        for (const LogFile& log : logs) {
            std::string own = call_given;
            for (char& c : own)
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            if (own.empty()) own = station_call(log.path);
            if (own.empty())
                std::fprintf(stderr,
                             "vesnokat-log: %s: no own callsign in a VESNOKAT.CFG beside it; STATION_CALLSIGN and "
                             "OPERATOR left out (give --call)\n",
                             log.path.c_str());
            for (const vk::CD& r : log.records) contacts.push_back({r, own});
            o.source += (o.source.empty() ? "" : ", ") + log.path;
        }
        std::vector<std::string> warnings;
        std::string text = logtool::adif_export(contacts, o, warnings);
        for (const std::string& w : warnings) std::fprintf(stderr, "vesnokat-log: %s\n", w.c_str());
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
            std::fprintf(stderr, "vesnokat-log: cannot write the export: %s\n", std::strerror(errno));
            return 2;
        }
        return 0;
    }
    if (cmd == "new") {
        if (args.size() > 1) return usage_error("new takes at most one file");
        return new_log(args.empty() ? file : args[0]);
    }
    return usage_error(("unknown command " + cmd).c_str());
}
