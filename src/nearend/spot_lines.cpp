// The spot's lines (spot_lines.h): the spotter's name, the comment, the
// spot line in its columns, SH/DX's line and the DX command.
// In: a spot and the spotter
// Out: the lines as text, without line ends
// Called by: host/spot_node.cpp, tools/skim/main.cpp
#include "nearend/spot_lines.h"

#include <ctime>

namespace nearend {

namespace {

constexpr std::size_t kSpotterColumns = 9;   // from column 6, the colon at 15 at the latest
constexpr std::size_t kFrequencyEnd = 24;    // the frequency ends at column 23
constexpr std::size_t kCallColumn = 26;
constexpr std::size_t kCommentColumn = 39;
constexpr std::size_t kCommentColumns = 30;
constexpr std::size_t kTimeColumn = 70;

void pad_to(std::string& s, std::size_t column, std::size_t at_least = 1) {
    s.append(s.size() + at_least > column ? at_least : column - s.size(), ' ');
}

std::tm utc_of(std::int64_t utc_s) {
    std::time_t t = static_cast<std::time_t>(utc_s);
    std::tm tm{};
    gmtime_r(&t, &tm);
    return tm;
}

std::string hhmm(std::int64_t utc_s) {
    const std::tm tm = utc_of(utc_s);
    char b[8];
    std::snprintf(b, sizeof b, "%02d%02dZ", tm.tm_hour, tm.tm_min);
    return b;
}

}  // namespace

std::string skimmer_spotter(const std::string& own_call) {
    std::string call = main_call(own_call);
    if (call.size() + 2 <= kSpotterColumns) return call + "-#";
    return call.substr(0, kSpotterColumns);
}

std::string spot_comment(const Spot& s, bool with_worked) {
    std::string c = "RTTY " + std::to_string(s.contrast_db) + " dB " + std::to_string(s.baud) + " BPS";
    if (s.cq) c += " CQ";
    if (with_worked && s.worked != Worked::unknown) c += std::string(" ") + worked_word(s.worked);
    return c;
}

std::string dx_spot_line(const std::string& spotter, const Spot& s, bool with_worked) {
    std::string line = "DX de " + spotter.substr(0, kSpotterColumns) + ":";
    const std::string khz = khz_text(s.hz);
    pad_to(line, kFrequencyEnd - khz.size(), 0);
    line += khz;
    pad_to(line, kCallColumn, 2);
    line += s.call;
    pad_to(line, kCommentColumn);
    line += spot_comment(s, with_worked).substr(0, kCommentColumns);
    pad_to(line, kTimeColumn);
    return line + hhmm(s.utc_s);
}

std::string show_dx_line(const std::string& spotter, const Spot& s, bool with_worked) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::tm tm = utc_of(s.utc_s);
    char b[160];
    std::snprintf(b, sizeof b, "%9s  %-12s %2d-%s-%04d %s %-30.30s <%s>", khz_text(s.hz).c_str(), s.call.c_str(),
                  tm.tm_mday, kMonths[tm.tm_mon], tm.tm_year + 1900, hhmm(s.utc_s).c_str(),
                  spot_comment(s, with_worked).c_str(), spotter.c_str());
    return b;
}

std::string dx_command(const Spot& s) { return "DX " + khz_text(s.hz) + " " + s.call + " " + spot_comment(s, false); }

}  // namespace nearend
