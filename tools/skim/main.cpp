// vesnokat-skim: a recording in (WAV, FLAC, any rate), the band map and
// every channel's text out on the standard output, through the skimmer of
// nearend/skim_text; with --spots-out, the spot lines a skimmer node would
// have sent for it (nearend/spot_rules, nearend/spot_lines), into a file.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "common/option_table.h"
#include "common/station_files.h"
#include "nearend/skim_text.h"
#include "nearend/spot_lines.h"
#include "nearend/spot_rules.h"
#include "modem/audio_file.h"

namespace {

struct Options {
    modem::SkimConfig skim;
    double dial_khz = 0;   // --dial: the rig's dial the recording was made on
    std::string sideband;  // --usb, --lsb
    bool mark_lower = false;
    bool help = false;
    std::string spots_out;  // --spots-out: the spot lines into this file
    std::string call;       // --call: the spotter; else VESNOKAT.CFG's own callsign
    std::int64_t utc_s = -1;  // --utc: when the recording starts; else its file's time less its length
};

// "2026-01-03T12:34" or "2026-01-03 12:34:56", UTC.
bool to_utc(const std::string& v, std::int64_t& out) {
    std::tm tm{};
    int sec = 0;
    char sep = 0, end = 0;
    const int n = std::sscanf(v.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d%c", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &sep,
                              &tm.tm_hour, &tm.tm_min, &sec, &end);
    if (!(n == 6 || n == 7) || (sep != 'T' && sep != ' ')) return false;
    if (tm.tm_mon < 1 || tm.tm_mon > 12 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 || tm.tm_min > 59 ||
        sec < 0 || sec > 59)
        return false;
    tm.tm_year -= 1900, tm.tm_mon -= 1, tm.tm_sec = sec;
    out = static_cast<std::int64_t>(timegm(&tm));
    return true;
}

bool to_double(const std::string& v, double lo, double hi, double& out) {
    char* end = nullptr;
    const double d = std::strtod(v.c_str(), &end);
    if (v.empty() || *end || !(d >= lo && d <= hi)) return false;
    out = d;
    return true;
}

const std::vector<cli::Opt<Options>>& table() {
    static const std::vector<cli::Opt<Options>> t = {
        {"--shift", "HZ", "the stations' shift between mark and space (default 170)",
         [](Options& o, const std::string& v, std::string&) { return to_double(v, 85, 1000, o.skim.shift_hz); }},
        {"--squelch-db", "DB", "contrast of the characters that open each channel's squelch (default 9)",
         [](Options& o, const std::string& v, std::string&) { return to_double(v, 0, 40, o.skim.squelch_db); }},
        {"--mark-lower", nullptr, "the stations' mark is the lower tone (default: the upper, as on upper sideband)",
         [](Options& o, const std::string&, std::string&) {
             o.mark_lower = true;
             return true;
         }},
        {"--dial", "KHZ", "the rig's dial the recording was made on: each station's frequency (its mark's) in kHz",
         [](Options& o, const std::string& v, std::string&) { return to_double(v, 1, 1e9, o.dial_khz); }},
        {"--usb", nullptr, "with --dial: the recording is of upper sideband (the default), the mark the upper tone",
         [](Options& o, const std::string&, std::string&) {
             o.sideband = "USB";
             return true;
         }},
        {"--lsb", nullptr, "with --dial: the recording is of lower sideband, the mark the lower tone",
         [](Options& o, const std::string&, std::string&) {
             o.sideband = "LSB";
             return true;
         }},
        {"--spots-out", "FILE", "with --dial: the spot lines a skimmer node would have sent for the recording, "
         "one a line, into FILE (the rules are the terminal's --spots)",
         [](Options& o, const std::string& v, std::string&) {
             o.spots_out = v;
             return !v.empty();
         }},
        {"--call", "CALL", "with --spots-out: the spotter's callsign (default: the own callsign of VESNOKAT.CFG in "
         "the current directory)",
         [](Options& o, const std::string& v, std::string&) {
             o.call = v;
             for (char& c : o.call) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
             return nearend::main_call(o.call).size() >= 3;
         }},
        {"--utc", "DATE", "with --spots-out: when the recording starts, UTC, as 2026-01-03T12:34[:56] (default: "
         "its file's time less its length)",
         [](Options& o, const std::string& v, std::string&) { return to_utc(v, o.utc_s); }},
        {"--help", nullptr, "this text", [](Options& o, const std::string&, std::string&) { return o.help = true; }},
    };
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    // The one argument that is no option and no option's value is the file.
    std::vector<char*> args{argv[0]};
    std::string file;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        bool takes = false;
        for (const auto& x : table())
            if (a == x.name && x.arg) takes = true;
        if (a.rfind("--", 0) != 0 && file.empty()) {
            file = a;
            continue;
        }
        args.push_back(argv[i]);
        if (takes && i + 1 < argc) args.push_back(argv[++i]);
    }
    Options o;
    std::string error;
    if (!cli::parse(table(), static_cast<int>(args.size()), args.data(), o, error)) {
        std::fprintf(stderr, "vesnokat-skim: %s\n", error.c_str());
        return 2;
    }
    if (o.help || file.empty()) {
        // Asked for, the usage goes to the standard output; a missing file is an error.
        std::fprintf(o.help ? stdout : stderr,
                     "%s",
                     cli::wrapped("usage: vesnokat-skim [OPTIONS] FILE\n"
                                  "Every RTTY station in the recording's passband (300 to 2700 Hz; 45.45, 50 and 75 "
                                  "Bd; ITA2 or MTK-2): the band map at the end and each channel's text.\n" +
                                  cli::help_lines(table(), 20))
                         .c_str());
        return o.help ? 0 : 2;
    }
    if (!o.sideband.empty() && o.dial_khz == 0) {
        std::fprintf(stderr, "vesnokat-skim: --%s goes with --dial KHZ\n", o.sideband == "USB" ? "usb" : "lsb");
        return 2;
    }
    if (!o.spots_out.empty() && o.dial_khz == 0) {
        std::fprintf(stderr, "vesnokat-skim: --spots-out needs the dial the recording was made on (--dial KHZ): a "
                             "spot gives the station's frequency\n");
        return 2;
    }
    if (!o.spots_out.empty() && o.call.empty()) {
        std::string why;
        if (!station::own_callsign("VESNOKAT.CFG", o.call, why)) {
            std::fprintf(stderr, "vesnokat-skim: --spots-out needs the spotter's callsign: --call CALL, or run it in "
                                 "the station directory (%s)\n", why.c_str());
            return 2;
        }
    }
    // The sideband fixes the mark: amateur RTTY keys it on the higher radio
    // frequency, which lower sideband hears as the lower tone.
    o.skim.mark_upper = !o.mark_lower && o.sideband != "LSB";
    const nearend::AirFrequency air(nearend::Dial{o.dial_khz * 1000, o.sideband.empty() ? "USB" : o.sideband},
                                    0);
    modem::Audio a;
    if (!modem::read_audio(file, a, error)) {
        std::fprintf(stderr, "vesnokat-skim: %s\n", error.c_str());
        return 1;
    }
    o.skim.sample_rate = a.sample_rate;
    if (!(a.sample_rate >= 8000)) {
        std::fprintf(stderr, "vesnokat-skim: %s: the sample rate must be 8000 Hz or more\n", file.c_str());
        return 1;
    }
    nearend::SkimBand band(o.skim);
    // The spots as the terminal's node makes them: the rules on the band
    // map's list every half second of the recording.
    std::FILE* spots = nullptr;
    if (!o.spots_out.empty()) {
        if (o.utc_s < 0) {
            struct stat sb{};
            if (::stat(file.c_str(), &sb) != 0) {
                std::fprintf(stderr, "vesnokat-skim: %s: %s\n", file.c_str(), std::strerror(errno));
                return 1;
            }
            o.utc_s = static_cast<std::int64_t>(sb.st_mtime) -
                      static_cast<std::int64_t>(static_cast<double>(a.samples.size()) / a.sample_rate);
        }
        spots = std::fopen(o.spots_out.c_str(), "w");
        if (!spots) {
            std::fprintf(stderr, "vesnokat-skim: cannot write %s: %s\n", o.spots_out.c_str(), std::strerror(errno));
            return 1;
        }
    }
    nearend::SpotRules rules(o.call);
    const std::string spotter = nearend::skimmer_spotter(o.call);
    const std::size_t block = 4800;
    std::size_t listed = 0;
    for (std::size_t k = 0; k < a.samples.size(); k += block) {
        band.push(a.samples.data() + k, std::min(block, a.samples.size() - k));
        if (!spots || k + block - listed < static_cast<std::size_t>(a.sample_rate / 2)) continue;
        listed = k + block;
        nearend::SpotListing l;
        l.stations = band.band_map();
        l.band_us = band.audio_us();
        l.utc_s = o.utc_s + l.band_us / 1000000;
        l.air = air;
        l.shift_hz = o.skim.shift_hz;
        for (const nearend::Spot& s : rules.take(l))
            std::fprintf(spots, "%s\n", nearend::dx_spot_line(spotter, s, false).c_str());
    }
    band.finish();
    if (spots && std::fclose(spots) != 0) {
        std::fprintf(stderr, "vesnokat-skim: cannot write %s: %s\n", o.spots_out.c_str(), std::strerror(errno));
        return 1;
    }
    std::fputs(nearend::skim_report(band, air, o.skim.shift_hz).c_str(), stdout);
    return 0;
}
