// The table of modem lines. A new kind of line adds one row here.
#include "platform/host/line_registry.h"

#include "platform/host/demo_line.h"
#include "platform/host/serial_line.h"
#include "platform/modem/host_lines.h"

namespace host {

namespace {

// The unnamed error parameter only fits the table's maker signature. arg replaces the configured
// device even when it is empty.
std::unique_ptr<HostLine> make_serial(const std::string& arg, std::string&) {
    SerialConfig c = serial_config_from_env();
    c.device = arg;
    return make_serial_line(c);
}

}  // namespace

// Built on first use and kept until the program ends, so the reference stays valid. Row order is
// also the order of the help and of the names in the unknown-line message.
const std::vector<LineKind>& line_kinds() {
    static const std::vector<LineKind> t = {
        {"demo", "[:SEED]", "the practice partner: far stations that call CQ and answer you", make_demo_line},
        {"serial", "[:PATH]", "a modem on the serial port VESNOKAT.CFG names (--com1..4), or on PATH (the default)",
         make_serial},
        {"audio", "[:DEVICE]", "the sound-card modem on an ALSA device (default: the system default)",
         pf::modem::make_audio_host_line},
        {"wav", ":IN.wav", "the sound-card modem receiving an audio file at its own pace (keying to --tx-wav)",
         pf::modem::make_wav_host_line},
    };
    return t;
}

std::unique_ptr<HostLine> make_line(const std::string& spec, std::string& error) {
    // The first colon alone splits: audio:hw:0 gives the name audio and the argument hw:0. Without
    // a colon find returns npos, so the whole spec is the name and arg is empty.
    std::string name = spec.substr(0, spec.find(':'));
    std::string arg = spec.size() > name.size() ? spec.substr(name.size() + 1) : "";
    for (const LineKind& k : line_kinds())
        if (name == k.name) {
            if (!*k.arg && spec.size() > name.size()) {
                error = "the " + name + " line takes no argument: " + spec;
                return nullptr;
            }
            return k.make(arg, error);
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
        // Pads a short head to 24 columns so that the help texts line up; a longer one is left
        // whole.
        if (head.size() < 24) head.resize(24, ' ');
        s += head + " " + k.help + "\n";
    }
    return s;
}

}  // namespace host
