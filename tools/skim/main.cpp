// vesnokat-skim: a recording through the skimmer of nearend/skim_text, the
// band map and every channel's text on the standard output.
// In: a recording (WAV, FLAC, any rate; or an SDR's I/Q recording or stream
//   of tens of kilohertz on a file or standard input), the dial or centre
//   it was made on, the skimmer's settings
// Out: the band map and every channel's text on the standard output; with
//   --spots-out, the spot lines a skimmer node would have sent for it
//   (nearend/spot_rules, nearend/spot_lines), into a file
// Called by: the operator, and the skimmer tool's test
//   (tests/tools/skim_tool_test.cpp)
#include <sys/stat.h>

#include <cerrno>
#include <complex>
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
#include "modem/iq_file.h"

namespace {

struct Options {
    modem::SkimConfig skim;
    double dial_khz = 0;   // --dial: the rig's dial the recording was made on
    std::string sideband;  // --usb, --lsb
    std::string mark;      // --mark-upper, --mark-lower: "upper", "lower"; else the sideband's or either
    bool help = false;
    std::string spots_out;  // --spots-out: the spot lines into this file
    std::string call;       // --call: the spotter; else VESNOKAT.CFG's own callsign
    std::int64_t utc_s = -1;  // --utc: when the recording starts; else its file's time less its length
    std::string iq_file;      // --iq: a two-channel I/Q recording
    std::string iq_raw;       // --iq-raw: raw I/Q samples of this form on the file given (- standard input)
    double rate = 0;          // --rate: theirs
    double centre_khz = 0;    // --centre: the radio frequency of the I/Q band's 0 Hz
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
    // strtod on an empty string stops at its terminator, which would look like a full parse, hence
    // the separate test. Leftover text such as "170Hz" is refused, and the negated range test
    // refuses NaN too. out changes only on success.
    if (v.empty() || *end || !(d >= lo && d <= hi)) return false;
    out = d;
    return true;
}

bool set_mark(Options& o, const std::string& sense, std::string& why) {
    if (!o.mark.empty() && o.mark != sense) {
        why = "--mark-upper and --mark-lower: one at most";
        return false;
    }
    o.mark = sense;
    return true;
}

const std::vector<cli::Opt<Options>>& table() {
    static const std::vector<cli::Opt<Options>> t = {
        {"--shift", "HZ", "the stations' shift between mark and space (default 170)",
         [](Options& o, const std::string& v, std::string&) { return to_double(v, 85, 1000, o.skim.shift_hz); }},
        {"--squelch-db", "DB", "contrast of the characters that open each channel's squelch (default 9)",
         [](Options& o, const std::string& v, std::string&) { return to_double(v, 0, 40, o.skim.squelch_db); }},
        {"--mark-upper", nullptr, "the stations' mark is the upper tone, as on upper sideband (default: each "
         "channel of audio is read both ways and keeps the sense that reads as text; --usb and --lsb set it too, "
         "and an I/Q band's is the upper)",
         [](Options& o, const std::string&, std::string& why) { return set_mark(o, "upper", why); }},
        {"--mark-lower", nullptr, "the stations' mark is the lower tone, as on lower sideband and the terminal's "
         "default tones 2125/2295",
         [](Options& o, const std::string&, std::string& why) { return set_mark(o, "lower", why); }},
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
        {"--iq", "FILE", "an SDR's I/Q recording (a two-channel WAV, I then Q, 16-bit or float, at 48, 96 or 192 "
         "kHz or any rate): every station of the whole band, its offset from the centre",
         [](Options& o, const std::string& v, std::string&) {
             o.iq_file = v;
             return !v.empty();
         }},
        {"--iq-raw", "FORM", "raw I/Q samples, interleaved, on the file named (- for the standard input, as SDR "
         "tools pipe them): s16 (signed 16-bit little-endian), u8 (unsigned 8-bit, as RTL dongles give) or f32 "
         "(32-bit float); with --rate",
         [](Options& o, const std::string& v, std::string&) {
             modem::RawIq f;
             o.iq_raw = v;
             return modem::raw_iq_format(v, f);
         }},
        {"--rate", "HZ", "with --iq-raw: the samples a second",
         [](Options& o, const std::string& v, std::string&) { return to_double(v, 8000, 3.2e6, o.rate); }},
        {"--centre", "KHZ", "with --iq or --iq-raw: the radio frequency of the band's centre, so that each "
         "station's (its mark's) is given in kHz and spots can be made",
         [](Options& o, const std::string& v, std::string&) { return to_double(v, 1, 1e9, o.centre_khz); }},
        {"--help", nullptr, "this text", [](Options& o, const std::string&, std::string&) { return o.help = true; }},
    };
    return t;
}

}  // namespace

namespace {

// Where the samples come from: an audio recording read whole, or an I/Q
// recording or stream read a block at a time.
struct Source {
    modem::Audio audio;
    modem::IqReader iq;
    std::FILE* raw = nullptr;
    bool is_iq = false;
    double rate() const { return is_iq ? iq.sample_rate() : audio.sample_rate; }
    // The length in seconds; -1 for a stream.
    double seconds() const {
        if (!is_iq) return static_cast<double>(audio.samples.size()) / audio.sample_rate;
        return iq.frames() < 0 ? -1 : static_cast<double>(iq.frames()) / iq.sample_rate();
    }
};

int fail(const std::string& m) {
    std::fprintf(stderr, "vesnokat-skim: %s\n", m.c_str());
    return 2;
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
        if ((a.rfind("--", 0) != 0 || a == "-") && file.empty()) {
            file = a;
            continue;
        }
        args.push_back(argv[i]);
        if (takes && i + 1 < argc) args.push_back(argv[++i]);
    }
    Options o;
    std::string error;
    if (!cli::parse(table(), static_cast<int>(args.size()), args.data(), o, error)) return fail(error);
    const bool iq = !o.iq_file.empty() || !o.iq_raw.empty();
    if (!o.iq_file.empty() && !file.empty()) {
        std::fprintf(stderr, "vesnokat-skim: --iq names the recording; %s is one too many\n", file.c_str());
        return 2;
    }
    if (o.help || (file.empty() && o.iq_file.empty())) {
        // Asked for, the usage goes to the standard output; a missing file is an error.
        std::fprintf(o.help ? stdout : stderr,
                     "%s",
                     cli::wrapped("usage: vesnokat-skim [OPTIONS] FILE\n"
                                  "       vesnokat-skim --iq FILE [--centre KHZ] [OPTIONS]\n"
                                  "       vesnokat-skim --iq-raw s16|u8|f32 --rate HZ [--centre KHZ] [OPTIONS] -\n"
                                  "Every RTTY station in the recording's passband (300 to 2700 Hz; or the whole "
                                  "band of an I/Q recording; 45.45, 50 and 75 Bd; ITA2 or MTK-2): the band map at "
                                  "the end and each channel's text.\n" +
                                  cli::help_lines(table(), 20))
                         .c_str());
        return o.help ? 0 : 2;
    }
    if (!o.iq_file.empty() && !o.iq_raw.empty()) return fail("--iq and --iq-raw are two sources; give one");
    if (!o.iq_raw.empty() && o.rate == 0) return fail("--iq-raw needs the samples a second (--rate HZ)");
    if (o.rate != 0 && o.iq_raw.empty()) return fail("--rate goes with --iq-raw (a file says its own rate)");
    if (o.centre_khz != 0 && !iq) return fail("--centre goes with --iq or --iq-raw (an audio recording's frequencies come from --dial)");
    if (iq && (o.dial_khz != 0 || !o.sideband.empty()))
        return fail("an I/Q band has no dial or sideband: --centre KHZ gives its frequencies");
    if (!o.sideband.empty() && o.dial_khz == 0) {
        std::fprintf(stderr, "vesnokat-skim: --%s goes with --dial KHZ\n", o.sideband == "USB" ? "usb" : "lsb");
        return 2;
    }
    if (!o.spots_out.empty() && o.dial_khz == 0 && o.centre_khz == 0) {
        return fail(iq ? "--spots-out needs the radio frequency of the band's centre (--centre KHZ): a spot gives "
                         "the station's frequency"
                       : "--spots-out needs the dial the recording was made on (--dial KHZ): a spot gives the "
                         "station's frequency");
    }
    if (!o.spots_out.empty() && o.call.empty()) {
        std::string why;
        if (!station::own_callsign("VESNOKAT.CFG", o.call, why)) {
            std::fprintf(stderr, "vesnokat-skim: --spots-out needs the spotter's callsign: --call CALL, or run it in "
                                 "the station directory (%s)\n", why.c_str());
            return 2;
        }
    }
    const nearend::AirFrequency air =
        iq ? nearend::AirFrequency(nearend::Dial{o.centre_khz * 1000, "USB"}, 0)
           : nearend::AirFrequency(nearend::Dial{o.dial_khz * 1000, o.sideband.empty() ? "USB" : o.sideband}, 0);
    // A sideband given fixes the mark: amateur RTTY keys it on the higher
    // radio frequency, which lower sideband hears as the lower tone; an I/Q
    // band is the air itself, the mark its upper tone. Given neither, each
    // channel is read both ways.
    if (!o.mark.empty())
        o.skim.mark = o.mark == "upper" ? modem::MarkSense::upper : modem::MarkSense::lower;
    else if (iq || !o.sideband.empty())
        o.skim.mark = air.mark_upper() ? modem::MarkSense::upper : modem::MarkSense::lower;
    else
        o.skim.mark = modem::MarkSense::either;
    Source src;
    src.is_iq = iq;
    const std::string name = !o.iq_file.empty() ? o.iq_file : file;
    if (!o.iq_file.empty()) {
        if (!src.iq.open_wav(o.iq_file, error)) {
            std::fprintf(stderr, "vesnokat-skim: %s\n", error.c_str());
            return 1;
        }
    } else if (!o.iq_raw.empty()) {
        src.raw = file == "-" ? stdin : std::fopen(file.c_str(), "rb");
        if (!src.raw) {
            std::fprintf(stderr, "vesnokat-skim: cannot read %s: %s\n", file.c_str(), std::strerror(errno));
            return 1;
        }
        modem::RawIq form;
        modem::raw_iq_format(o.iq_raw, form);
        src.iq.open_raw(src.raw, form, o.rate);
    } else if (!modem::read_audio(file, src.audio, error)) {
        std::fprintf(stderr, "vesnokat-skim: %s\n", error.c_str());
        return 1;
    }
    if (!(src.rate() >= 8000)) {
        std::fprintf(stderr, "vesnokat-skim: %s: the sample rate must be 8000 Hz or more\n", name.c_str());
        return 1;
    }
    modem::SkimConfig config = o.skim;
    if (iq) {
        config = modem::SkimConfig::iq_band(src.rate());
        config.shift_hz = o.skim.shift_hz;
        config.squelch_db = o.skim.squelch_db;
        config.mark = o.skim.mark;
    }
    config.sample_rate = src.rate();
    nearend::SkimBand band(config);
    // The spots as the terminal's node makes them: the rules on the band
    // map's list every half second of the recording.
    std::FILE* spots = nullptr;
    if (!o.spots_out.empty()) {
        if (o.utc_s < 0 && src.raw) {
            // A stream starts now.
            o.utc_s = static_cast<std::int64_t>(std::time(nullptr));
        } else if (o.utc_s < 0) {
            struct stat sb{};
            if (::stat(name.c_str(), &sb) != 0) {
                std::fprintf(stderr, "vesnokat-skim: %s: %s\n", name.c_str(), std::strerror(errno));
                return 1;
            }
            o.utc_s = static_cast<std::int64_t>(sb.st_mtime) - static_cast<std::int64_t>(src.seconds());
        }
        spots = std::fopen(o.spots_out.c_str(), "w");
        if (!spots) {
            std::fprintf(stderr, "vesnokat-skim: cannot write %s: %s\n", o.spots_out.c_str(), std::strerror(errno));
            return 1;
        }
    }
    nearend::SpotRules rules(o.call);
    const std::string spotter = nearend::skimmer_spotter(o.call);
    const std::size_t block = static_cast<std::size_t>(src.rate() / 10);
    std::int64_t done = 0, listed = 0;
    std::vector<std::complex<float>> iq_block(block);
    for (;;) {
        std::size_t n = 0;
        if (iq) {
            n = src.iq.read(iq_block.data(), block);
            if (n == 0 && !src.iq.error().empty()) {
                std::fprintf(stderr, "vesnokat-skim: %s\n", src.iq.error().c_str());
                return 1;
            }
            if (n > 0) band.push_iq(iq_block.data(), n);
        } else {
            n = std::min<std::size_t>(block, src.audio.samples.size() - static_cast<std::size_t>(done));
            if (n > 0) band.push(src.audio.samples.data() + done, n);
        }
        if (n == 0) break;
        done += static_cast<std::int64_t>(n);
        if (!spots || done - listed < static_cast<std::int64_t>(src.rate() / 2)) continue;
        listed = done;
        nearend::SpotListing l;
        l.stations = band.band_map();
        l.band_us = band.audio_us();
        l.utc_s = o.utc_s + l.band_us / 1000000;
        l.air = air;
        l.shift_hz = config.shift_hz;
        for (const nearend::Spot& s : rules.take(l)) {
            std::fprintf(spots, "%s\n", nearend::dx_spot_line(spotter, s, false).c_str());
            // A stream may run for hours: each spot is in the file as it is made.
            if (src.raw) std::fflush(spots);
        }
    }
    if (src.raw && src.raw != stdin) std::fclose(src.raw);
    band.finish();
    if (spots && std::fclose(spots) != 0) {
        std::fprintf(stderr, "vesnokat-skim: cannot write %s: %s\n", o.spots_out.c_str(), std::strerror(errno));
        return 1;
    }
    std::fputs(nearend::skim_report(band, air, config.shift_hz).c_str(), stdout);
    return 0;
}
