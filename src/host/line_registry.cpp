// The table of modem lines. In: a --line value and the command line's line
// options; out: the HostLine it names. Called by the terminal program's
// main; a new kind of line adds one row here.
#include "host/line_registry.h"

#include "host/demo_line.h"
#include "host/serial_line.h"
#include "host/sound_lines.h"

namespace host {

namespace {

std::unique_ptr<HostLine> make_demo(const std::string& arg, const LineOptions& o, std::string& error) {
    return make_demo_line(arg, error, o.demo);
}

std::unique_ptr<HostLine> make_serial(const std::string& arg, const LineOptions& o, std::string&) {
    // Works on a copy because the options are const; the copy keeps the COM port devices already
    // configured, and a plain "serial" leaves the device path empty.
    SerialConfig c = o.serial;
    c.device = arg;
    return make_serial_line(c);
}

std::unique_ptr<HostLine> make_audio(const std::string& arg, const LineOptions& o, std::string& error) {
    return make_audio_line(arg, o.sound, error);
}

std::unique_ptr<HostLine> make_wav(const std::string& arg, const LineOptions& o, std::string& error) {
    return make_wav_line(arg, o.sound, error);
}

}  // namespace

const std::vector<LineKind>& line_kinds() {
    // Built once, on the first call, so the returned reference stays good until the program ends.
    // Row order is also the order in the help and in the unknown-line message.
    static const std::vector<LineKind> t = {
        {"demo", "[:SEED]", "the practice partner: far stations that call CQ and answer you", make_demo},
        {"serial", "[:PATH]", "a modem on the serial port VESNOKAT.CFG names (--com1..4), or on PATH (the default)",
         make_serial},
        {"audio", "[:DEVICE]", "the sound-card modem on an ALSA device (default: the system default)",
         make_audio},
        {"wav", ":IN.wav", "the sound-card modem receiving an audio file at its own pace (keying to --tx-wav)",
         make_wav},
    };
    return t;
}

std::unique_ptr<HostLine> make_line(const std::string& spec, const LineOptions& options, std::string& error) {
    std::string name = spec.substr(0, spec.find(':'));
    // Only the first colon splits, so "audio:plughw:1,0" gives "audio" and "plughw:1,0". Without a
    // colon the name is the whole spec, and the size test keeps substr from starting past the end,
    // which would throw.
    std::string arg = spec.size() > name.size() ? spec.substr(name.size() + 1) : "";
    for (const LineKind& k : line_kinds())
        if (name == k.name) {
            // Comparing lengths rather than testing arg also refuses a bare trailing colon.
            if (!*k.arg && spec.size() > name.size()) {
                error = "the " + name + " line takes no argument: " + spec;
                return nullptr;
            }
            return k.make(arg, options, error);
        }
    error = "unknown line " + spec + " (one of:";
    for (const LineKind& k : line_kinds()) error += std::string(" ") + k.name;
    error += ")";
    return nullptr;
}

std::string line_help() {
    std::string s;
    for (const LineKind& k : line_kinds()) {
        std::string head = std::string("  ") + k.name + k.arg;
        // Pads only, since resize would cut a longer head. "  demo[:SEED]" has 13 characters and
        // gets 11 spaces.
        if (head.size() < 24) head.resize(24, ' ');
        s += head + " " + k.help + "\n";
    }
    return s;
}

}  // namespace host
