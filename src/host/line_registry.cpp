// The table of modem lines (line_registry.h): one row a kind of line, with
// its maker and what it gives the near side to hear.
// In: a --line value and the line options
// Out: the HostLine it names, made with the options' hooks; its LineAudio
// Called by: tools/vesnokat/main.cpp and tools/vesnokat/options.cpp
//
// A new kind of line adds one row here.
#include "host/line_registry.h"

#include "host/demo_line.h"
#include "host/sdr_line.h"
#include "host/serial_line.h"
#include "host/sound_lines.h"

namespace host {

namespace {

std::unique_ptr<HostLine> make_demo(const std::string& arg, const LineOptions& o, std::string& error) {
    return make_demo_line(arg, error, o.demo, o.hooks);
}

std::unique_ptr<HostLine> make_serial(const std::string& arg, const LineOptions& o, std::string&) {
    SerialConfig c = o.serial;
    c.device = arg;
    return make_serial_line(c, o.hooks);
}

std::unique_ptr<HostLine> make_audio(const std::string& arg, const LineOptions& o, std::string& error) {
    return make_audio_line(arg, o.sound, error, o.hooks);
}

std::unique_ptr<HostLine> make_wav(const std::string& arg, const LineOptions& o, std::string& error) {
    return make_wav_line(arg, o.sound, error, o.hooks);
}

std::unique_ptr<HostLine> make_sdr(const std::string& arg, const LineOptions& o, std::string& error) {
    return make_sdr_line(arg, o.sdr, o.sound, error, o.hooks);
}

nearend::LineAudio demo_audio(const LineOptions& o) {
    return o.demo.noisy ? nearend::LineAudio::air : nearend::LineAudio::none;
}
nearend::LineAudio no_audio(const LineOptions&) { return nearend::LineAudio::none; }
nearend::LineAudio sound_audio(const LineOptions&) { return nearend::LineAudio::sound; }
nearend::LineAudio iq_audio(const LineOptions&) { return nearend::LineAudio::iq; }

const LineKind* kind_of(const std::string& name) {
    for (const LineKind& k : line_kinds())
        if (name == k.name) return &k;
    return nullptr;
}

}  // namespace

const std::vector<LineKind>& line_kinds() {
    static const std::vector<LineKind> t = {
        {"demo", "[:SEED]", "the practice partner: far stations that call CQ and answer you", make_demo,
         demo_audio},
        {"serial", "[:PATH]", "a modem on the serial port VESNOKAT.CFG names (--com1..4), or on PATH (the default)",
         make_serial, no_audio},
        {"audio", "[:DEVICE]", "the sound-card modem on an ALSA device (default: the system default)",
         make_audio, sound_audio},
        {"wav", ":IN.wav", "the sound-card modem receiving an audio file at its own pace (keying to --tx-wav)",
         make_wav, sound_audio},
        {"sdr", ":DEVICE-ARGS", "a software-defined receiver through SoapySDR (as --sdr DEVICE-ARGS): the band map "
         "hears its whole band, the receiver one station of it; it does not transmit",
         make_sdr, iq_audio},
    };
    return t;
}

std::unique_ptr<HostLine> make_line(const std::string& spec, const LineOptions& options, std::string& error) {
    std::string name = spec.substr(0, spec.find(':'));
    std::string arg = spec.size() > name.size() ? spec.substr(name.size() + 1) : "";
    if (const LineKind* k = kind_of(name)) {
        if (!*k->arg && spec.size() > name.size()) {
            error = "the " + name + " line takes no argument: " + spec;
            return nullptr;
        }
        return k->make(arg, options, error);
    }
    error = "unknown line " + spec + " (one of:";
    for (const LineKind& k : line_kinds()) error += std::string(" ") + k.name;
    error += ")";
    return nullptr;
}

nearend::LineAudio line_audio(const std::string& spec, const LineOptions& options) {
    const LineKind* k = kind_of(spec.substr(0, spec.find(':')));
    return k ? k->audio(options) : nearend::LineAudio::none;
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
