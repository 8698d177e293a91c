// The command line of vesnokat: one table gives every option, its
// argument, its help line and what it sets.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

#include "common/modem_options.h"
#include "common/option_table.h"
#include "farend/noisy_line.h"
#include "host/line_registry.h"
#include "host/serial_line.h"
#include "vesnokat/vesnokat.h"

namespace vesnokat_cli {

namespace {

using Opt = cli::Opt<Options>;

// The serial line's rows: --com1 .. --com4.
std::vector<Opt> serial_rows() {
    std::vector<Opt> rows;
    for (const host::SerialOption& so : host::serial_options)
        rows.push_back({so.name, so.arg, so.help, [com = so.com](Options& o, const std::string& v, std::string&) {
                            o.lines.serial.com[com] = v;
                            return true;
                        }});
    return rows;
}

const std::vector<Opt>& table() {
    static const std::vector<Opt> t = std::vector<Opt>{
        {"--dir", "DIR", "run in the station directory DIR (default: the current directory), made from the "
         "example station when it does not exist yet",
         [](Options& o, const std::string& v, std::string&) { o.dir = v; return true; }},
        {"--call", "CALL", "a new station directory's own callsign, in its VESNOKAT.CFG, cq.msg and qrz.msg "
         "(asked for on a terminal when not given)",
         [](Options& o, const std::string& v, std::string& e) { o.station.call = v; return check_call(v, e); }},
        {"--name", "NAME", "a new station directory's own name, in its VESNOKAT.CFG and my_name.msg",
         [](Options& o, const std::string& v, std::string& e) { o.station.name = v; return check_name(v, e); }},
        {"--qth", "TOWN", "a new station directory's own town, in its VESNOKAT.CFG and my_name.msg",
         [](Options& o, const std::string& v, std::string& e) { o.station.qth = v; return check_qth(v, e); }},
        {"--check-station", "DIR", "tell what of DIR's VESNOKAT.CFG and message files the program will not read as "
         "written, and end (status 0 when nothing, 1 when something)",
         [](Options& o, const std::string& v, std::string&) { o.check_station = v; return !v.empty(); }},
        {"--line", "SPEC", "the modem line, one of the lines below (default: serial)",
         [](Options& o, const std::string& v, std::string&) {
             o.line = v;
             // An audio file is named from where the program was started.
             if (v.rfind("wav:", 0) == 0 && v.size() > 4) o.line = "wav:" + std::filesystem::absolute(v.substr(4)).string();
             return true;
         }},
        {"--seed", "N", "the demo line's seed, for a repeatable practice partner (as --line demo:N)",
         [](Options& o, const std::string& v, std::string&) {
             char* end = nullptr;
             unsigned long long n = std::strtoull(v.c_str(), &end, 10);
             if (v.empty() || *end || v[0] == '-') return false;
             o.lines.demo.seeded = true;
             o.lines.demo.seed = n;
             return true;
         }},
        cli::demo_snr_row<Options>([](Options& o, double db) {
            o.lines.demo.noisy = true;
            o.lines.demo.snr_db = db;
        }),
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
    } + cli::receiver_rows<Options>([](Options& o) -> modem::RxConfig& { return o.lines.sound.rx; }) + std::vector<Opt>{
        {"--tx-wav", "FILE", "with --line wav: the keying as audio into FILE (WAV, or FLAC by the name)",
         [](Options& o, const std::string& v, std::string&) {
             o.lines.sound.tx_wav = std::filesystem::absolute(v).string();
             return true;
         }},
        {"--ptt", "KIND", "push-to-talk for the sound-card lines: none, serial:/dev/PATH:rts|dtr, hamlib:MODEL:PORT",
         [](Options& o, const std::string& v, std::string&) { o.lines.sound.ptt = v; return true; }},
        {"--tx-lead", "MS", "on the sound-card lines: steady mark after push-to-talk, before the keying (default 200)",
         [](Options& o, const std::string& v, std::string&) {
             double ms;
             if (!cli::parse_number(v, 0, 5000, ms)) return false;
             o.lines.sound.tx_lead_ms = static_cast<int>(ms);
             return true;
         }},
        {"--ptt-tail", "MS", "on the sound-card lines: push-to-talk held after the last sample has played (default 20)",
         [](Options& o, const std::string& v, std::string&) {
             double ms;
             if (!cli::parse_number(v, 0, 5000, ms)) return false;
             o.lines.sound.ptt_tail_ms = static_cast<int>(ms);
             return true;
         }},
        {"--tx-level", "DB", "on the sound-card lines: the transmitted tone's peak in dBFS, -60 to 0 (default -6)",
         [](Options& o, const std::string& v, std::string&) {
             return cli::parse_number(v, -60, 0, o.lines.sound.tx_level_db);
         }},
        {"--split", nullptr, "the transmit tones stay on --mark and --space while the tuning keys move the receiver's",
         [](Options& o, const std::string&, std::string&) { o.lines.sound.split = true; return true; }},
        {"--skim-band", nullptr, "the band map's skimmer hears the band from the start, not from the band map's first opening",
         [](Options& o, const std::string&, std::string&) { o.skim_band = true; return true; }},
        {"--list-audio", nullptr, "list the ALSA devices for --line audio:DEVICE and end",
         [](Options& o, const std::string&, std::string&) { o.list_audio = true; return true; }},
        {"--rx-usos", nullptr, "after a received space take the letters shift, as most of today's decoders do",
         [](Options& o, const std::string&, std::string&) { o.rx_usos = true; return true; }},
        {"--tx-usos", nullptr, "after a keyed space forget the figures shift, for decoders that unshift on space",
         [](Options& o, const std::string&, std::string&) { o.tx_usos = true; return true; }},
        {"--save", nullptr, "the save file on from the start: everything heard and keyed, UTF-8 with UTC times (Shift-F5 switches it)",
         [](Options& o, const std::string&, std::string&) { o.save.on = true; return true; }},
        {"--save-file", "FILE", "the save file (default: the file name in VESNOKAT.CFG's save-file line, in the station directory)",
         [](Options& o, const std::string& v, std::string&) {
             if (v.empty()) return false;
             o.save.file = std::filesystem::absolute(v).string();
             return true;
         }},
    } + serial_rows() + std::vector<Opt>{
        {"--help", nullptr, "show this help and end",
         [](Options& o, const std::string&, std::string&) { o.help = true; return true; }},
        {"--version", nullptr, "show the version and end",
         [](Options& o, const std::string&, std::string&) { o.version = true; return true; }},
    };
    return t;
}

}  // namespace

namespace {

// Settings that cannot work on the chosen line, refused before anything is
// opened: push-to-talk on a line with no transmitter audio, and a tone pair
// the sound-card modem cannot receive at the rate of the line's audio (the
// audio line asks the card for 48 kHz; a card that runs at another rate is
// the line's own to check once it is open).
bool check_line_settings(const Options& o, std::string& error) {
    const std::string kind = o.line.substr(0, o.line.find(':'));
    const std::string arg = kind.size() < o.line.size() ? o.line.substr(kind.size() + 1) : "";
    const std::string& ptt = o.lines.sound.ptt;
    if ((kind == "serial" || kind == "demo") && !ptt.empty() && ptt != "none") {
        error = "--ptt " + ptt + ": the " + kind +
                " line has no transmitter audio to key (push-to-talk is for --line audio and --line wav)";
        return false;
    }
    const modem::RxConfig& rx = o.lines.sound.rx;
    if (kind == "audio") return cli::check_tone_pair(rx, cli::kSoundCardRate, "the audio line", error);
    if (kind == "wav") return cli::check_tone_pair_for_file(rx, arg, arg, error);
    if (kind == "demo" && o.lines.demo.noisy)
        return cli::check_tone_pair(rx, farend::NoisyLine::kRate, "the demo line with --demo-snr", error);
    return cli::check_tone_pair(rx, 0, "", error);
}

}  // namespace

bool parse_options(int argc, char** argv, Options& o, std::string& error) {
    // The environment's port devices first; --com1 .. --com4 go over them.
    o.lines.serial = host::serial_config_from_env();
    if (!cli::parse(table(), argc, argv, o, error)) return false;
    return o.help || o.version || o.list_audio || !o.check_station.empty() || check_line_settings(o, error);
}

std::string help_text() {
    std::string s = "Usage: vesnokat [OPTION]...\nThe RTTY terminal, run in a station directory.\n\n";
    s += cli::help_lines(table(), 25);
    s += "\nLines (--line):\n" + host::line_help();
    s += "\nExit status: 1 for Esc and the exit question, and for a serial port that cannot\n"
         "be opened or fails; 0 or 1 where the station files say so; 2 for a bad command\n"
         "line or a line that cannot be used.\n";
    return cli::wrapped(s);
}

}  // namespace vesnokat_cli
