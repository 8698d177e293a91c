// The simulator's command line: one table gives every option, its
// argument, its help line and what it sets.
// In: argc and argv
// Out: the Options, or a message naming the bad argument; the --help text
// Called by: sim_main (tools/sim/run.cpp)
#include <cctype>
#include <cstdlib>
#include <functional>

#include "common/modem_options.h"
#include "common/option_table.h"
#include "sim/sim.h"

namespace sim {

namespace {

using Opt = cli::Opt<Options>;

// Reads a decimal number and checks it against lo and hi, both included. out is already written
// when the range check fails, so it counts only if the result is true.
bool to_int64(const std::string& s, std::int64_t lo, std::int64_t hi, std::int64_t& out) {
    // At most 15 characters, sign included, which strtoll() can hold without overflow.
    if (s.empty() || s.size() > 15) return false;
    // A minus is taken in the first place only; a plus, a space or a decimal point is refused.
    for (std::size_t i = 0; i < s.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i])) && !(i == 0 && s[i] == '-')) return false;
    out = std::strtoll(s.c_str(), nullptr, 10);
    return out >= lo && out <= hi;
}

// Declared ahead because the --keys-file row below calls it.
bool read_whole(const std::string& path, std::string& out);

const std::vector<Opt>& table() {
    static const std::vector<Opt> t = std::vector<Opt>{
        {"--dir", "DIR", "run with DIR as the current directory (the station files)",
         [](Options& o, const std::string& v, std::string&) { o.dir = v; return true; }},
        {"--keys", "SCRIPT", "keyboard script",
         [](Options& o, const std::string& v, std::string&) { o.keys += " " + v; return true; }},
        {"--keys-file", "FILE", "keyboard script from a file",
         [](Options& o, const std::string& v, std::string& e) {
             std::string text;
             if (!read_whole(v, text)) return e = "cannot read the keyboard script file " + v, false;
             o.keys += " " + text;
             return true;
         }},
        {"--clock", "'YYYY-MM-DD HH:MM:SS'", "local wall-clock time at virtual time 0",
         [](Options& o, const std::string& v, std::string&) { o.clock = v; return true; }},
        {"--until", "MS", "end the run at this virtual time (default 120000)",
         [](Options& o, const std::string& v, std::string&) {
             return to_int64(v, 0, 1000000000000LL / 1000, o.until_ms);
         }},
        {"--rx-wave", "FILE", "the CTS line as lines \"TIME_MS LEVEL\"",
         [](Options& o, const std::string& v, std::string&) { o.rx_wave = v; return true; }},
        {"--screen", "FILE", "the final screen, UTF-8",
         [](Options& o, const std::string& v, std::string&) { o.screen = v; return true; }},
        {"--attrs", "FILE", "the final attributes in hex",
         [](Options& o, const std::string& v, std::string&) { o.attrs = v; return true; }},
        {"--snap", "MS:SNAP", "the screen at virtual time MS into SNAP, and SNAP.attrs (repeatable)",
         [](Options& o, const std::string& v, std::string&) {
             auto colon = v.find(':');
             std::int64_t ms;
             if (colon == std::string::npos || colon + 1 == v.size() ||
                 !to_int64(v.substr(0, colon), 0, 1000000000, ms))
                 return false;
             o.snaps.emplace_back(ms, v.substr(colon + 1));
             return true;
         }},
        {"--events", "FILE", "line events: MCR, TONE, BORDER, EXIT",
         [](Options& o, const std::string& v, std::string&) { o.events = v; return true; }},
        {"--state", "FILE", "name=value lines of the program's state at the end",
         [](Options& o, const std::string& v, std::string&) { o.state = v; return true; }},
        {"--line", "demo", "the practice partner: far stations that call CQ and answer the operator",
         [](Options& o, const std::string& v, std::string&) {
             if (v != "demo") return false;
             o.line = v;
             return true;
         }},
        {"--seed", "N", "seed of the practice partner (default 1)",
         [](Options& o, const std::string& v, std::string&) {
             std::int64_t n;
             if (!to_int64(v, 0, 999999999999LL, n)) return false;
             o.seed = static_cast<std::uint64_t>(n);
             return true;
         }},
        cli::demo_snr_row<Options>([](Options& o, double db) {
            o.demo_noisy = true;
            o.demo_snr_db = db;
        }),
        {"--rx", "TEXT", "a far station keys TEXT on the CTS line ('@MS:' start, '{N}' raw code; repeatable; with --rx-wave, the wave's 0 stretches invert it)",
         [](Options& o, const std::string& v, std::string&) { o.rx.push_back(v); return true; }},
        {"--rx-skorost", "S", "the far station's element half-length in ms, 5 to 11 (default 11)",
         [](Options& o, const std::string& v, std::string&) {
             std::int64_t s;
             if (!to_int64(v, 5, 11, s)) return false;
             o.rx_skorost = static_cast<int>(s);
             return true;
         }},
        {"--rx-gap", "MS", "idle time at mark between the far station's characters",
         [](Options& o, const std::string& v, std::string&) { return to_int64(v, 0, 100000000, o.rx_gap_ms); }},
        {"--rx-reversed", nullptr, "the far station's mark is CTS off",
         [](Options& o, const std::string&, std::string&) { o.rx_reversed = true; return true; }},
        {"--rx-out", "FILE", "every character handed to the RX window, UTF-8",
         [](Options& o, const std::string& v, std::string&) { o.rx_out = v; return true; }},
        {"--tx", "FILE", "what a far station prints from the program's keying, a line per transmission",
         [](Options& o, const std::string& v, std::string&) { o.tx = v; return true; }},
        {"--tx-codes", "FILE", "the keyed characters as \"TIME CODE\" lines",
         [](Options& o, const std::string& v, std::string&) { o.tx_codes = v; return true; }},
        {"--tx-reversed", nullptr, "the far station takes DTR on as mark",
         [](Options& o, const std::string&, std::string&) { o.tx_reversed = true; return true; }},
        {"--rx-usos", nullptr, "the program's receiver unshifts to Latin letters after a space under figures",
         [](Options& o, const std::string&, std::string&) { o.rx_usos = true; return true; }},
        {"--tx-usos", nullptr, "the program's keyer takes the Latin shift after a keyed space",
         [](Options& o, const std::string&, std::string&) { o.tx_usos = true; return true; }},
        cli::type_ahead_row<Options>([](Options& o) -> bool& { return o.type_ahead; },
                                     "in keyboard transmission (Alt-F8), what the script types while a word is keyed "
                                     "waits and is keyed after it, as in vesnokat (default off: the keyer's polls take "
                                     "those keys and they are lost)"),
        {"--rx-wav", "FILE", "received audio (WAV, FLAC, any rate) through the sound-card modem's demodulator",
         [](Options& o, const std::string& v, std::string&) { o.rx_wav = v; return true; }},
        {"--rx-wav-at", "MS", "virtual time at which the --rx-wav audio begins (default 2000)",
         [](Options& o, const std::string& v, std::string&) { return to_int64(v, 0, 1000000000, o.rx_wav_at_ms); }},
        {"--skim", "OUT", "every station of the --rx-wav audio at once: the band map and each channel's text into OUT",
         [](Options& o, const std::string& v, std::string&) { o.skim = v; return true; }},
        {"--rx-wav-dial", "KHZ", "the dial the --rx-wav recording was made on: with --rig it is heard as on the "
         "rig's dial now",
         [](Options& o, const std::string& v, std::string&) {
             double khz;
             if (!cli::parse_number(v, 1, 1e9, khz)) return false;
             o.rx_wav_dial_hz = khz * 1000;
             return true;
         }},
        {"--rig", "MODEL:PORT[:SPEED]", "the rig through Hamlib (1 for Hamlib's dummy rig, 2:HOST:PORT for rigctld), "
         "read in virtual time",
         [](Options& o, const std::string& v, std::string& e) { return host::parse_rig_spec(v, o.rig, e); }},
        {"--rig-dial", "KHZ", "with --rig: the dial the rig is set to at the start",
         [](Options& o, const std::string& v, std::string&) {
             double khz;
             if (!cli::parse_number(v, 1, 1e9, khz)) return false;
             o.rig_dial_hz = khz * 1000;
             return true;
         }},
        {"--rig-mode", "MODE", "with --rig: the mode the rig is set to at the start, as Hamlib names it (USB, LSB, "
         "PKTUSB, RTTY, ...)",
         [](Options& o, const std::string& v, std::string&) {
             o.rig_mode = v;
             return !v.empty();
         }},
        {"--tx-wav", "FILE", "the program's keying as sound-card modem audio (WAV, or FLAC by the name)",
         [](Options& o, const std::string& v, std::string&) { o.tx_wav = v; return true; }},
    } + cli::receiver_rows<Options>([](Options& o) -> modem::RxConfig& { return o.rx_modem; }) +
               cli::transmit_rows<Options>([](Options& o) -> int& { return o.tx_lead_ms; },
                                           [](Options& o) -> double& { return o.tx_level_db; }) +
               std::vector<Opt>{
        {"--save", "FILE", "the save file on from the start, appended to FILE (Shift-F5 switches it; without --save it is the configuration's)",
         [](Options& o, const std::string& v, std::string&) { o.save = v; return !v.empty(); }},
        {"--tuning", "FILE", "the tuning display as text at the end (and SNAP.tuning beside each --snap MS:SNAP)",
         [](Options& o, const std::string& v, std::string&) { o.tuning = v; return !v.empty(); }},
        {"--band-map", "FILE", "the band map of the line's audio as text at the end (and SNAP.band beside each --snap MS:SNAP); its keys act in the script",
         [](Options& o, const std::string& v, std::string&) { o.band_map = v; return !v.empty(); }},
        {"--split", nullptr, "the transmit tones stay on --mark and --space while the tuning keys move the receiver's",
         [](Options& o, const std::string&, std::string&) { o.split = true; return true; }},
        {"--live", "FILE", "the live log's last lines at the end, UTF-8 (and SNAP.live beside each --snap MS:SNAP)",
         [](Options& o, const std::string& v, std::string&) { o.live = v; return !v.empty(); }},
        {"--tx-script", "lat|rus", "letters printed by the far station in Latin (default) or Cyrillic",
         [](Options& o, const std::string& v, std::string&) {
             if (v != "lat" && v != "rus") return false;
             o.tx_script = v;
             return true;
         }},
        {"--help", nullptr, "show this help and end",
         [](Options& o, const std::string&, std::string&) { o.help = true; return true; }},
    };
    return t;
}

bool read_whole(const std::string& path, std::string& out) {
    // Binary mode hands over the bytes unchanged, line ends included.
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char buf[65536];
    std::size_t n;
    // Cleared only once the file is open: a failed open leaves out as it was, and an empty file
    // gives an empty text and true.
    out.clear();
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
    return true;
}

}  // namespace

std::string help_text() {
    return cli::wrapped("usage: vesnokat-sim [OPTIONS]\n" + cli::help_lines(table(), 30) +
                        "exit status: the program's own; 124 when --until ended the run; 2 for a bad argument\n");
}

// Options given more than once follow their handlers: --keys, --keys-file, --rx and --snap add up,
// while a plain value such as --screen is overwritten by the later one.
bool parse_options(int argc, char** argv, Options& o, std::string& error, bool& help) {
    bool ok = cli::parse(table(), argc, argv, o, error);
    // Copied out whether or not parsing succeeded, so the caller can tell a request for help from
    // the result in ok.
    help = o.help;
    return ok;
}

}  // namespace sim
