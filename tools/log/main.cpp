// vesnokat-log: list, find and export the QSO log from the command line.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "log/logtool.h"
#include "platform/cp866.h"
#include "platform/textfile.h"

namespace logtool {

// Loads the whole log into memory, then lists it, searches it or exports it. main takes the
// command off the arguments, checks the rest before opening the log, and reads it through load,
// which reports on read_log's result. list and find pass print_rows pointers into the loaded
// vector, so that vector must not grow or move while the rows are in use. Results go to standard
// output and messages to standard error, so an export can be redirected without warnings mixed in.
bool read_log(const std::string& file, std::vector<vk::CD>& out, std::size_t& trailing, std::string& error) {
    pf::TextFile* f = pf::fopen(file.c_str(), "r");
    if (!f) {
        error = "cannot open " + file + ": " + pf::last_open_error();
        return false;
    }
    vk::CD rec;
    trailing = 0;
    for (;;) {
        // A short read ends the loop. Zero bytes means the file ended on a record boundary;
        // otherwise the count is the size of the part record, which is not added to out.
        std::size_t n = pf::fread(&rec, sizeof rec, f);
        if (n < sizeof rec) {
            trailing = n;
            break;
        }
        out.push_back(rec);
    }
    pf::fclose(f);
    return true;
}

}  // namespace logtool

namespace {

const char* const kUsage =
    "usage: vesnokat-log list [FILE]\n"
    "       vesnokat-log find CALL [FILE]\n"
    "       vesnokat-log export --adif [--utf8] [FILE]\n"
    "       vesnokat-log export --adx [FILE]\n"
    "\n"
    "FILE is the terminal's log, qso_log.dat in the current directory unless given.\n"
    "list    prints every record as the terminal's listing shows it (UTF-8)\n"
    "find    prints the records whose callsign begins with CALL (Latin letters in\n"
    "        either case); status 1 when there are none\n"
    "export  writes the log to standard output as ADIF 3.1.4 (ADI): times in UTC\n"
    "        through the TZ time zone, text fields in ASCII with Cyrillic\n"
    "        transliterated, or with --utf8 in UTF-8 (lengths in bytes); --adx\n"
    "        writes ADX (XML) with the Cyrillic in the _INTL fields\n"
    "exit status: 0 done, 1 nothing found, 2 a bad argument or an unreadable log\n";

// Returns the status for a bad argument, so that callers can report and leave main in one
// statement.
int usage_error(const char* why) {
    std::fprintf(stderr, "vesnokat-log: %s\n%s", why, kUsage);
    return 2;
}

bool load(const std::string& file, std::vector<vk::CD>& log) {
    std::string error;
    // read_log sets this once the file is open; when opening fails, the branch below returns
    // without reading it.
    std::size_t trailing;
    if (!logtool::read_log(file, log, trailing, error)) {
        std::fprintf(stderr, "vesnokat-log: %s\n", error.c_str());
        return false;
    }
    // A part record brings only a notice. The call still succeeds and the commands work on the
    // whole records before it.
    if (trailing)
        std::fprintf(stderr, "vesnokat-log: %s: %zu bytes at the end are part of a record and are ignored\n",
                     file.c_str(), trailing);
    return true;
}

// The heading is printed even when rows is empty, so a find without a match still writes the two
// heading lines to standard output.
void print_rows(const std::vector<const vk::CD*>& rows) {
    std::string out = pf::cp866_to_utf8(vk::list_head) + "\n" + vk::list_rule + "\n";
    for (const vk::CD* r : rows) {
        std::string row = vk::list_row(*r);
        row.pop_back();  // its line end, which the glyph table would show as a sign
        out += pf::cp866_to_utf8(row) + "\n";
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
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
    std::string file = vk::log_name;
    std::vector<vk::CD> log;

    if (cmd == "list") {
        if (args.size() > 1) return usage_error("list takes at most one file");
        if (!args.empty()) file = args[0];
        if (!load(file, log)) return 2;
        std::vector<const vk::CD*> rows;
        for (const vk::CD& r : log) rows.push_back(&r);
        print_rows(rows);
        return 0;
    }
    if (cmd == "find") {
        if (args.empty()) return usage_error("find needs a callsign");
        if (args.size() > 2) return usage_error("find takes a callsign and at most one file");
        std::string call;
        // The argument is UTF-8 but the log holds CP866, so it is converted before the comparison;
        // the length given to call_match below is then that of the CP866 form.
        if (!pf::utf8_to_cp866(args[0], call)) return usage_error("the callsign has a character the log cannot hold");
        if (args.size() == 2) file = args[1];
        if (!load(file, log)) return 2;
        // Lowers the typed side, so that "UA3" and "ua3" search alike.
        for (char& c : call) c = vk::lower_latin(c);
        std::vector<const vk::CD*> rows;
        for (const vk::CD& r : log)
            if (vk::call_match(r, call.c_str(), call.size())) rows.push_back(&r);
        print_rows(rows);
        if (rows.empty()) {
            std::fprintf(stderr, "vesnokat-log: no contact with %s in %s\n", args[0].c_str(), file.c_str());
            return 1;
        }
        return 0;
    }
    if (cmd == "export") {
        bool adif = false, adx = false;
        logtool::AdifOptions o;
        std::vector<std::string> files;
        for (const std::string& a : args) {
            if (a == "--adif") adif = true;
            else if (a == "--adx") adx = true;
            else if (a == "--utf8") o.utf8 = true;
            else if (a.size() > 1 && a[0] == '-') return usage_error(("unknown option " + a).c_str());
            else files.push_back(a);
        }
        // The two flags are equal when neither or both were given, so one test refuses both cases.
        if (adif == adx) return usage_error("export needs one format: --adif or --adx");
        // Checked after the loop, so the order of --adx and --utf8 on the line does not matter.
        if (adx && o.utf8) return usage_error("--utf8 is for --adif; ADX carries UTF-8 in its _INTL fields");
        o.adx = adx;
        if (files.size() > 1) return usage_error("export takes at most one file");
        if (!files.empty()) file = files[0];
        if (!load(file, log)) return 2;
        o.source = file;
        std::vector<std::string> warnings;
        // The text is complete before any of it is written, so the warnings are printed ahead of
        // the export.
        std::string text = logtool::adif_export(log, o, warnings);
        // Warnings leave the exit status alone: an export with a record lacking a valid date still
        // ends with 0.
        for (const std::string& w : warnings) std::fprintf(stderr, "vesnokat-log: %s\n", w.c_str());
        // fwrite may only fill the stream's buffer; a full disk can first show at the flush, so
        // both results are checked.
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
            std::fprintf(stderr, "vesnokat-log: cannot write the export: %s\n", std::strerror(errno));
            return 2;
        }
        return 0;
    }
    // Each command's branch above returns, so only an unknown command gets here.
    return usage_error(("unknown command " + cmd).c_str());
}
