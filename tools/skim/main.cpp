// vesnokat-skim: a recording in (WAV, FLAC, any rate), the band map and
// every channel's text out on the standard output, through the skimmer of
// nearend/skim_text.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/option_table.h"
#include "nearend/skim_text.h"
#include "modem/audio_file.h"

namespace {

struct Options {
    modem::SkimConfig skim;
    double dial_khz = 0;   // --dial: the rig's dial the recording was made on
    std::string sideband;  // --usb, --lsb
    bool mark_lower = false;
    bool help = false;
};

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
    const std::size_t block = 4800;
    for (std::size_t k = 0; k < a.samples.size(); k += block)
        band.push(a.samples.data() + k, std::min(block, a.samples.size() - k));
    band.finish();
    std::fputs(nearend::skim_report(band, air, o.skim.shift_hz).c_str(), stdout);
    return 0;
}
