// The command line of vesnokat: one table gives every option, its
// argument, its help line and what it sets.
// In: argc and argv, the environment's port devices
// Out: the Options, or a message naming the bad argument; the settings
//   checked for the line they are for; the --help text
// Called by: the terminal program's main (tools/vesnokat/main.cpp) and its
//   settings file (tools/vesnokat/settings.cpp), which reads the same table
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

#include "common/modem_options.h"
#include "common/option_table.h"
#include "farend/noisy_line.h"
#include "host/line_registry.h"
#include "host/rig_link.h"
#include "host/serial_line.h"
#include "modem/narrow_channel.h"
#include "host/spot_server.h"
#include "vesnokat/vesnokat.h"

namespace vesnokat_cli {

namespace {

using Opt = cli::Opt<Options>;

// A path as given, taken from where relative paths are taken from.
std::string path_of(const Options& o, const std::string& v) {
    if (o.base.empty() || std::filesystem::path(v).is_absolute()) return std::filesystem::absolute(v).string();
    return (std::filesystem::path(o.base) / v).lexically_normal().string();
}

// The serial line's rows: --com1 .. --com4.
std::vector<Opt> serial_rows() {
    std::vector<Opt> rows;
    for (const host::SerialOption& so : host::serial_options)
        rows.push_back({so.name, so.arg, so.help,
                        [com = so.com](Options& o, const std::string& v, std::string&) {
                            o.lines.serial.com[com] = v;
                            return !v.empty();
                        },
                        [com = so.com](const Options& o) { return o.lines.serial.com[com]; }});
    return rows;
}

std::vector<Opt> make_table() {
    return std::vector<Opt>{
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
        {"--save-settings", nullptr, "write the settings in force (the station's vesnokat.toml with this command line "
         "over it) into the station directory's vesnokat.toml, and end",
         [](Options& o, const std::string&, std::string&) { o.save_settings = true; return true; }},
        {"--line", "SPEC", "the modem line: serial[:PATH], audio[:DEVICE], wav:IN.wav, demo[:SEED] or sdr:DEVICE-ARGS, as \"Lines\" in vesnokat --help tells them (default: serial)",
         [](Options& o, const std::string& v, std::string&) {
             o.line = v;
             // An audio file is named from where the program was started.
             if (v.rfind("wav:", 0) == 0 && v.size() > 4) o.line = "wav:" + path_of(o, v.substr(4));
             return !v.empty();
         },
         [](const Options& o) { return o.line; }},
        {"--sdr", "DEVICE-ARGS", "receive through a software-defined receiver: SoapySDR's device arguments "
         "(driver=rtlsdr, driver=audio for a sound card's two channels as I and Q; see --list-sdr), as --line "
         "sdr:DEVICE-ARGS; the line does not transmit",
         [](Options& o, const std::string& v, std::string&) {
             o.line = "sdr:" + v;
             return true;
         }},
        {"--centre", "KHZ", "with --sdr: the frequency the receiver's centre is tuned to, in kHz (14100 for 14.100 MHz)",
         [](Options& o, const std::string& v, std::string&) { return cli::parse_number(v, 1, 1e8, o.lines.sdr.centre_khz); },
         [](const Options& o) { return o.lines.sdr.centre_khz > 0 ? cli::number_text(o.lines.sdr.centre_khz) : std::string(); }},
        {"--rate", "R", "with --sdr: the receiver's samples a second, the width of the band heard (default 48000)",
         [](Options& o, const std::string& v, std::string&) { return cli::parse_number(v, 8000, 1e8, o.lines.sdr.rate); },
         [](const Options& o) { return cli::number_text(o.lines.sdr.rate); }},
        {"--sdr-gain", "DB", "with --sdr: the receiver's gain in dB (default: its automatic gain where it has one)",
         [](Options& o, const std::string& v, std::string&) {
             o.lines.sdr.gain_set = cli::parse_number(v, -100, 200, o.lines.sdr.gain_db);
             return o.lines.sdr.gain_set;
         },
         [](const Options& o) { return o.lines.sdr.gain_set ? cli::number_text(o.lines.sdr.gain_db) : std::string(); }},
        {"--list-sdr", nullptr, "list the software-defined receivers SoapySDR finds, for --sdr, and end",
         [](Options& o, const std::string&, std::string&) { o.list_sdr = true; return true; }},
        {"--seed", "N", "the demo line's seed, for a repeatable practice partner (as --line demo:N)",
         [](Options& o, const std::string& v, std::string&) {
             char* end = nullptr;
             unsigned long long n = std::strtoull(v.c_str(), &end, 10);
             if (v.empty() || *end || v[0] == '-') return false;
             o.lines.demo.seeded = true;
             o.lines.demo.seed = n;
             return true;
         },
         [](const Options& o) { return o.lines.demo.seeded ? std::to_string(o.lines.demo.seed) : std::string(); }},
        cli::demo_snr_row<Options>(
            [](Options& o, double db) {
                o.lines.demo.noisy = true;
                o.lines.demo.snr_db = db;
            },
            [](const Options& o) { return o.lines.demo.noisy ? cli::number_text(o.lines.demo.snr_db) : std::string(); }),
        {"--speaker", "KIND", "the monitor speaker: console, audio or off (default: the best that works)",
         [](Options& o, const std::string& v, std::string& e) {
             if (v != "console" && v != "audio" && v != "off") return e = "bad value for --speaker: " + v, false;
             o.speaker = v;
             return true;
         },
         [](const Options& o) { return o.speaker; }},
        {"--key-log", "FILE", "write every key code the program reads to FILE, one per line",
         [](Options& o, const std::string& v, std::string&) { o.key_log = path_of(o, v); return !v.empty(); },
         [](const Options& o) { return o.key_log; }},
        {"--mcr-log", "FILE", "write every modem-control write to FILE as \"MICROSECONDS VALUE\", and at the end how late the delays ended",
         [](Options& o, const std::string& v, std::string&) { o.mcr_log = path_of(o, v); return !v.empty(); },
         [](const Options& o) { return o.mcr_log; }},
    } + cli::receiver_rows<Options>([](Options& o) -> modem::RxConfig& { return o.lines.sound.rx; }) + std::vector<Opt>{
        {"--tx-wav", "FILE", "with --line wav: the keying as audio into FILE (WAV, or FLAC by the name)",
         [](Options& o, const std::string& v, std::string&) {
             o.lines.sound.tx_wav = path_of(o, v);
             return !v.empty();
         },
         [](const Options& o) { return o.lines.sound.tx_wav; }},
        {"--ptt", "KIND", "push-to-talk for the sound-card lines: none, serial:/dev/PATH:rts|dtr, hamlib:MODEL:PORT, "
         "rig (through --rig)",
         [](Options& o, const std::string& v, std::string&) { o.lines.sound.ptt = v; return true; },
         [](const Options& o) { return o.lines.sound.ptt; }},
        {"--rig", "MODEL:PORT[:SPEED]", "the rig through Hamlib, for its dial on screen, in the save file and the log "
         "and for the QSY key: 2:127.0.0.1:4532 for rigctld, 3073:/dev/ttyUSB0:19200 for a rig's CAT port; none "
         "(the default)",
         [](Options& o, const std::string& v, std::string& e) { return host::parse_rig_spec(v, o.rig, e); },
         [](const Options& o) { return host::rig_spec_text(o.rig); }},
        {"--dial", "KHZ", "the radio's dial in kHz when there is no --rig to tell it, for the band map's "
         "frequencies and the spots (with --usb, the default, or --lsb)",
         [](Options& o, const std::string& v, std::string&) { return cli::parse_number(v, 1, 1e9, o.dial_khz); },
         [](const Options& o) { return o.dial_khz > 0 ? cli::number_text(o.dial_khz) : std::string(); }},
        {"--usb", nullptr, "with --dial: the radio is on upper sideband (the default), the mark the upper tone",
         [](Options& o, const std::string&, std::string&) { return o.lsb = false, true; }},
        cli::flag_setting<Options>("--lsb", "with --dial: the radio is on lower sideband, the mark the lower tone",
                                   [](Options& o) -> bool& { return o.lsb; }),
        {"--spots", "[ADDRESS:]PORT", "serve the band map's spots to loggers as a DX cluster node does, on the telnet "
         "PORT (0: any free one) of 127.0.0.1 or ADDRESS (0.0.0.0 for every network); the skimmer runs from the start",
         [](Options& o, const std::string& v, std::string& e) {
             std::string address;
             int port;
             o.spots = v;
             return host::parse_listen_address(v, address, port, e);
         },
         [](const Options& o) { return o.spots; }},
        {"--spot-to", "HOST:PORT", "post the band map's spots to the DX cluster node at HOST:PORT, logged in as the "
         "station's callsign (one DX command every 6 s at most); the skimmer runs from the start",
         [](Options& o, const std::string& v, std::string& e) {
             std::string host;
             int port;
             o.spot_to = v;
             return host::parse_host_port(v, host, port, e);
         },
         [](const Options& o) { return o.spot_to; }},
        {"--wav-dial", "KHZ", "with --line wav and --rig: the dial the recording was made on; it is heard as on the "
         "rig's dial now",
         [](Options& o, const std::string& v, std::string&) {
             double khz;
             if (!cli::parse_number(v, 1, 1e9, khz)) return false;
             o.lines.sound.wav_dial_hz = khz * 1000;
             return true;
         }},
    } + cli::transmit_rows<Options>([](Options& o) -> int& { return o.lines.sound.tx_lead_ms; },
                                    [](Options& o) -> double& { return o.lines.sound.tx_level_db; }) +
               std::vector<Opt>{
        {"--ptt-tail", "MS", "on the sound-card lines: push-to-talk held after the last sample has played (default 20)",
         [](Options& o, const std::string& v, std::string&) { return cli::parse_ms(v, o.lines.sound.ptt_tail_ms); },
         [](const Options& o) { return std::to_string(o.lines.sound.ptt_tail_ms); }},
        cli::flag_setting<Options>("--split", "the transmit tones stay on --mark and --space while the tuning keys move the receiver's",
                                   [](Options& o) -> bool& { return o.lines.sound.split; }),
        cli::flag_setting<Options>("--skim-band", "the band map's skimmer hears the band from the start, not from the band map's first opening",
                                   [](Options& o) -> bool& { return o.skim_band; }),
        {"--list-audio", nullptr, "list the ALSA devices for --line audio:DEVICE and end",
         [](Options& o, const std::string&, std::string&) { o.list_audio = true; return true; }},
        cli::flag_setting<Options>("--rx-usos", "after a received space take the letters shift, as most of today's decoders do",
                                   [](Options& o) -> bool& { return o.rx_usos; }),
        cli::flag_setting<Options>("--tx-usos", "after a keyed space forget the figures shift, for decoders that unshift on space",
                                   [](Options& o) -> bool& { return o.tx_usos; }),
        cli::type_ahead_row<Options>([](Options& o) -> bool& { return o.type_ahead; },
                                     "in keyboard transmission (Alt-F8), what is typed while a word is keyed waits, "
                                     "shown under the screen, and is keyed after it (default on; off: the keyer's polls "
                                     "take those keys and they are lost)"),
        cli::flag_setting<Options>("--save", "the save file on from the start: everything heard and keyed, UTF-8 with UTC times (Shift-F5 switches it)",
                                   [](Options& o) -> bool& { return o.save.on; }),
        {"--save-file", "FILE", "the save file (default: the file name in VESNOKAT.CFG's save-file line, in the station directory)",
         [](Options& o, const std::string& v, std::string&) {
             if (v.empty()) return false;
             o.save.file = path_of(o, v);
             return true;
         },
         [](const Options& o) { return o.save.file; }},
    } + serial_rows() + std::vector<Opt>{
        {"--help", nullptr, "show this help and end",
         [](Options& o, const std::string&, std::string&) { o.help = true; return true; }},
        {"--version", nullptr, "show the version and end",
         [](Options& o, const std::string&, std::string&) { o.version = true; return true; }},
    };
}

}  // namespace

const std::vector<Opt>& option_table() {
    static const std::vector<Opt> t = make_table();
    return t;
}

Options default_options() {
    Options o;
    o.lines.serial = host::serial_config_from_env();
    return o;
}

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
    if (kind == "sdr") {
        if (!ptt.empty() && ptt != "none") {
            error = "--ptt " + ptt + ": the SDR line only receives, it has no transmitter to key";
            return false;
        }
        if (!(o.lines.sdr.centre_khz > 0)) {
            error = "--sdr needs --centre KHZ: the frequency the receiver's centre is tuned to";
            return false;
        }
        if (!o.rig.none()) {
            error = "--rig: the SDR line takes its frequencies from --centre and keys nothing, so a rig has no part in it";
            return false;
        }
        return cli::check_tone_pair(o.lines.sound.rx, modem::NarrowChannel::kAudioRate, "the SDR line's receiver",
                                    error);
    }
    if (ptt == "rig" && o.rig.none()) {
        error = "--ptt rig: push-to-talk through the rig needs the rig (--rig MODEL:PORT)";
        return false;
    }
    if (o.lines.sound.wav_dial_hz > 0 && (kind != "wav" || o.rig.none())) {
        error = "--wav-dial: the dial of a recording played with --line wav, heard through --rig";
        return false;
    }
    if (o.lsb && o.dial_khz <= 0) {
        error = "--lsb goes with --dial KHZ";
        return false;
    }
    for (const auto& [name, value] : {std::pair{"--spots", &o.spots}, std::pair{"--spot-to", &o.spot_to}}) {
        if (value->empty()) continue;
        const nearend::LineAudio heard = host::line_audio(o.line, o.lines);
        if (heard == nearend::LineAudio::none) {
            error = std::string(name) + ": the spots come from the band map's skimmer, which hears a line's audio: "
                    "--line audio, wav, sdr, or demo with --demo-snr";
            return false;
        }
        if (o.rig.none() && o.dial_khz <= 0 && heard != nearend::LineAudio::iq) {
            error = std::string(name) + ": a spot gives the station's frequency on the air: the rig's dial "
                    "(--rig MODEL:PORT) or --dial KHZ";
            return false;
        }
    }
    const modem::RxConfig& rx = o.lines.sound.rx;
    if (kind == "audio") return cli::check_tone_pair(rx, cli::kSoundCardRate, "the audio line", error);
    if (kind == "wav") return cli::check_tone_pair_for_file(rx, arg, arg, error);
    if (kind == "demo" && o.lines.demo.noisy)
        return cli::check_tone_pair(rx, farend::NoisyLine::kRate, "the demo line with --demo-snr", error);
    return cli::check_tone_pair(rx, 0, "", error);
}

bool parse_options(int argc, char** argv, Options& o, std::string& error) {
    if (!cli::parse(option_table(), argc, argv, o, error)) return false;
    return o.help || o.version || o.list_audio || o.list_sdr || !o.check_station.empty() || check_line_settings(o, error);
}

std::string help_text() {
    std::string s = "Usage: vesnokat [OPTION]...\nThe RTTY terminal, run in a station directory.\n\n";
    s += cli::help_lines(option_table(), 25);
    s += "\nLines (--line):\n" + host::line_help();
    s += "\nSettings: the station directory's vesnokat.toml, when it has one, holds settings\n"
         "for the options above, each named without its dashes (line = \"audio:default\",\n"
         "tx-usos = true), read at start-up. An option on the command line goes over its\n"
         "setting, a flag as --NAME=off too. A new station directory gets one that\n"
         "unshifts on space both ways; --save-settings writes the settings in force.\n";
    s += "\nExit status: 1 for Esc and the exit question, and for a serial port that cannot\n"
         "be opened or fails; 0 or 1 where the station files say so; 2 for a bad command\n"
         "line or settings file, or a line that cannot be used.\n";
    return cli::wrapped(s);
}

}  // namespace vesnokat_cli
