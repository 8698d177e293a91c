// The command line of vesnokat: one table gives every option, its
// argument, its help line and what it sets.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

#include "codec/codec.h"
#include "common/option_table.h"
#include "platform/host/demo_line.h"
#include "platform/host/line_registry.h"
#include "platform/modem/host_lines.h"
#include "platform/host/serial_line.h"
#include "vesnokat/vesnokat.h"

namespace front {

namespace {

using Opt = cli::Opt<Options>;

bool modem_hz(const std::string& v, double& out) {
    char* end = nullptr;
    long hz = std::strtol(v.c_str(), &end, 10);
    if (v.empty() || *end || hz < 100 || hz > 20000) return false;
    out = static_cast<double>(hz);
    return true;
}

// The serial line's rows (--com1 .. --com4) go before --help and --version.
std::vector<Opt> with_serial_rows(std::vector<Opt> t) {
    std::vector<Opt> rows;
    for (const host::SerialOption& so : host::serial_options)
        rows.push_back({so.name, so.arg, so.help, [com = so.com](Options&, const std::string& v, std::string&) {
                            host::set_com_device(com, v);
                            return true;
                        }});
    t.insert(t.end() - 2, rows.begin(), rows.end());
    return t;
}

const std::vector<Opt>& table() {
    static const std::vector<Opt> t = with_serial_rows({
        {"--dir", "DIR", "run in the station directory DIR (default: the current directory)",
         [](Options& o, const std::string& v, std::string&) { o.dir = v; return true; }},
        {"--line", "SPEC", "the modem line, one of the lines below (default: serial)",
         [](Options& o, const std::string& v, std::string&) {
             o.line = v;
             // An audio file is named from where the program was started.
             if (v.rfind("wav:", 0) == 0 && v.size() > 4) o.line = "wav:" + std::filesystem::absolute(v.substr(4)).string();
             return true;
         }},
        {"--seed", "N", "the demo line's seed, for a repeatable practice partner (as --line demo:N)",
         [](Options&, const std::string& v, std::string&) {
             char* end = nullptr;
             unsigned long long n = std::strtoull(v.c_str(), &end, 10);
             if (v.empty() || *end || v[0] == '-') return false;
             host::demo_settings().seeded = true;
             host::demo_settings().seed = n;
             return true;
         }},
        {"--demo-snr", "DB", "hear the demo line through the sound-card modem at this SNR (3 kHz bandwidth)",
         [](Options&, const std::string& v, std::string&) {
             char* end = nullptr;
             double d = std::strtod(v.c_str(), &end);
             if (v.empty() || *end || !(d >= -30 && d <= 60)) return false;
             host::demo_settings().noisy = true;
             host::demo_settings().snr_db = d;
             return true;
         }},
        {"--speaker", "KIND", "the monitor speaker: console, audio or off (default: the best that works)",
         [](Options& o, const std::string& v, std::string& e) {
             if (v != "console" && v != "audio" && v != "off") return e = "bad value for --speaker: " + v, false;
             o.speaker = v;
             return true;
         }},
        {"--key-log", "FILE", "write every key code the program reads to FILE, one per line",
         [](Options& o, const std::string& v, std::string&) { o.key_log = v; return true; }},
        {"--mcr-log", "FILE", "write every modem-control write to FILE as \"MICROSECONDS VALUE\", and at the end how late the delays ended",
         [](Options& o, const std::string& v, std::string&) { o.mcr_log = v; return true; }},
        {"--mark", "HZ", "the sound-card modem's mark tone (default 2125)",
         [](Options&, const std::string& v, std::string&) { return modem_hz(v, pf::modem::host_modem_options().mark_hz); }},
        {"--space", "HZ", "the sound-card modem's space tone (default 2295)",
         [](Options&, const std::string& v, std::string&) { return modem_hz(v, pf::modem::host_modem_options().space_hz); }},
        {"--afc", "on|off", "the modem follows a signal up to 50 Hz off its tones (default on)",
         [](Options&, const std::string& v, std::string&) {
             if (v != "on" && v != "off") return false;
             pf::modem::host_modem_options().afc = v == "on";
             return true;
         }},
        {"--squelch", "DB|off", "contrast in dB of a character's tones that opens the modem's squelch (default 9)",
         [](Options&, const std::string& v, std::string&) {
             auto& m = pf::modem::host_modem_options();
             if (v == "off") return m.squelch = false, true;
             char* end = nullptr;
             double d = std::strtod(v.c_str(), &end);
             if (v.empty() || *end || !(d >= 0 && d <= 60)) return false;
             m.squelch = true;
             m.squelch_db = d;
             return true;
         }},
        {"--tx-wav", "FILE", "with --line wav: the keying as audio into FILE (WAV, or FLAC by the name)",
         [](Options&, const std::string& v, std::string&) {
             pf::modem::host_modem_options().tx_wav = std::filesystem::absolute(v).string();
             return true;
         }},
        {"--ptt", "KIND", "push-to-talk for the sound-card lines: none, serial:/dev/PATH:rts|dtr, hamlib:MODEL:PORT",
         [](Options&, const std::string& v, std::string&) { pf::modem::host_modem_options().ptt = v; return true; }},
        {"--rx-usos", nullptr, "after a received space take the letters shift, as most of today's decoders do",
         [](Options& o, const std::string&, std::string&) { o.rx_usos = true; return true; }},
        {"--tx-usos", nullptr, "after a keyed space forget the figures shift, for decoders that unshift on space",
         [](Options& o, const std::string&, std::string&) { o.tx_usos = true; return true; }},
        {"--help", nullptr, "show this help and end",
         [](Options& o, const std::string&, std::string&) { o.help = true; return true; }},
        {"--version", nullptr, "show the version and end",
         [](Options& o, const std::string&, std::string&) { o.version = true; return true; }},
    });
    return t;
}

}  // namespace

bool parse_options(int argc, char** argv, Options& o, std::string& error) {
    return cli::parse(table(), argc, argv, o, error);
}

std::string help_text() {
    std::string s = "Usage: vesnokat [OPTION]...\nThe RTTY terminal, run in a station directory.\n\n";
    s += cli::help_lines(table(), 25);
    s += "\nLines (--line):\n" + host::line_help();
    s += "\nExit status: 1 for Esc and the exit question, and for a serial port that cannot\n"
         "be opened or fails; 0 or 1 where the station files say so; 2 for a bad command\n"
         "line or a line that cannot be used.\n";
    return s;
}

}  // namespace front
