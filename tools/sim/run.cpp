// One run of the simulator (sim_main): options, the station directory, the
// system, the outputs.
// In: the command line
// Out: the run on the simulated PC, the files its options name, the exit
//   status
// Called by: tools/sim/main.cpp and the fuzzers (tests/fuzz/fuzz_station.h)
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "core/bringup.h"
#include "core/core.h"
#include "modem/audio_file.h"
#include "nearend/line_tuning.h"
#include "platform/cp866.h"
#include "platform/video.h"
#include "common/worked_log.h"
#include "sim/band_map_sim.h"
#include "sim/rig_sim.h"
#include "sim/sim.h"

namespace sim {

// Carries one simulation from the command line to the exit status. Options, clock, keys and
// waveform are checked first, then the line is built, with a tuning point and a band map when it
// hears audio. Next the output paths are made absolute, the station directory is entered and the
// system runs on a SimBackend. The outputs are written from what the backend, the screen and the
// program's variables hold afterwards, and only then is the system reset.
std::string events_text(const std::vector<Event>& ev);
std::string state_text();

namespace {

bool parse_clock(const std::string& s, std::tm& t) {
    int y, mo, d, h, mi, se;
    char tail;
    // The trailing %c catches anything after the seconds: a clean time converts 6 fields, while
    // "12:00:00x" converts 7 and is refused.
    if (std::sscanf(s.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &se, &tail) != 6) return false;
    if (y < 1900 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || se > 59 || h < 0 ||
        mi < 0 || se < 0)
        return false;
    // Cleared only after the checks, so a refused clock leaves t untouched. tm counts years from
    // 1900 and months from 0: 2001-04 becomes 101 and 3.
    t = std::tm{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = se;
    return true;
}

std::string absolute(const std::string& p) {
    // An empty path means the output was not asked for, and the later empty() tests depend on it
    // staying empty.
    if (p.empty()) return p;
    return std::filesystem::absolute(p).string();
}

}  // namespace

bool parse_wave(const std::string& text, std::vector<Transition>& out, std::string& error) {
    std::size_t pos = 0;
    int lineno = 0;
    std::int64_t last = -1;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        // A last line without a newline runs to the end of the text; pos then lands past the end
        // and the loop stops.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineno;
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        double ms;
        int level;
        char tail;
        // The space before %c skips trailing blanks and a CR, so only real extra text makes the
        // count 3. The negated range test also refuses NaN, and the upper bound keeps the
        // microseconds, below 1e15, well inside 64 bits.
        if (std::sscanf(line.c_str(), "%lf %d %c", &ms, &level, &tail) != 2 || (level != 0 && level != 1) ||
            !(ms >= 0 && ms < 1e12)) {
            error = "bad line " + std::to_string(lineno) + " in the --rx-wave file: " + line;
            return false;
        }
        // Adding a half rounds to the nearest microsecond: 0.0126 ms gives 12.6, then 13.1, stored
        // as 13. The order check below uses the rounded value, so equal times pass, and last
        // starting at -1 admits a first change at 0.
        std::int64_t us = static_cast<std::int64_t>(ms * 1000.0 + 0.5);
        if (us < last) {
            error = "times must not decrease in the --rx-wave file, line " + std::to_string(lineno);
            return false;
        }
        last = us;
        out.push_back({us, level});
    }
    return true;
}

int sim_main(int argc, char** argv) {
    Options o;
    std::string error;
    bool help = false;
    if (!parse_options(argc, argv, o, error, help)) {
        std::fprintf(stderr, "vesnokat-sim: %s\n", error.c_str());
        return 2;
    }
    if (help) {
        std::fputs(help_text().c_str(), stdout);
        return 0;
    }
    std::tm base;
    if (!parse_clock(o.clock, base)) {
        std::fprintf(stderr, "vesnokat-sim: bad value for --clock: %s\n", o.clock.c_str());
        return 2;
    }
    std::vector<KeyAt> keys;
    if (!parse_keys(o.keys, keys, error)) {
        std::fprintf(stderr, "vesnokat-sim: %s\n", error.c_str());
        return 2;
    }
    if (modem::same_file(o.rx_wav, o.tx_wav)) {
        std::fprintf(stderr, "vesnokat-sim: --tx-wav %s is the --rx-wav recording: the keying would overwrite it\n",
                     o.tx_wav.c_str());
        return 2;
    }
    std::vector<Transition> wave;
    if (!o.rx_wave.empty()) {
        std::string text;
        FILE* f = std::fopen(o.rx_wave.c_str(), "rb");
        if (!f) {
            std::fprintf(stderr, "vesnokat-sim: cannot read the --rx-wave file %s\n", o.rx_wave.c_str());
            return 2;
        }
        char buf[65536];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        std::fclose(f);
        if (!parse_wave(text, wave, error)) {
            std::fprintf(stderr, "vesnokat-sim: %s\n", error.c_str());
            return 2;
        }
    }
    // A line that hears audio is tuned on a point of its own, as the
    // terminal program tunes a line of its kind.
    const nearend::LineAudio audio = !o.rx_wav.empty()                    ? nearend::LineAudio::sound
                                     : o.line == "demo" && o.demo_noisy ? nearend::LineAudio::air
                                                                        : nearend::LineAudio::none;
    std::unique_ptr<modem::TuningPoint> tuning = nearend::tuning_point_for(audio, o.rx_modem, o.split);
    // And, with --band-map, the band map hears what the receiver hears.
    std::unique_ptr<SimBandMap> band;
    if (tuning && !o.band_map.empty())
        band = std::make_unique<SimBandMap>(tuning->tuned().shift());
    // Its stations marked from the station's log (read in the station directory).
    station::WorkedLog worked("qso_log.dat");
    if (band) band->log(&worked);
    o.hooks = {nullptr, tuning.get(), band.get()};
    // The rig (--rig), before the line: the --rx-wav recording is heard on its dial.
    std::unique_ptr<SimRig> rig;
    if (!o.rig.none()) {
        const modem::Tones configured =
            tuning ? tuning->configured() : modem::Tones{o.rx_modem.mark_hz, o.rx_modem.space_hz};
        rig = SimRig::open(o.rig, o.rig_dial_hz, o.rig_mode, configured, error);
        if (!rig) {
            std::fprintf(stderr, "vesnokat-sim: %s\n", error.c_str());
            return 2;
        }
        o.sim_rig = rig.get();
        if (band) band->rig(rig.get());
    }
    if (o.rx_wav_dial_hz > 0 && (!rig || o.rx_wav.empty())) {
        std::fprintf(stderr, "vesnokat-sim: --rx-wav-dial: the dial of an --rx-wav recording, heard through --rig\n");
        return 2;
    }
    std::unique_ptr<farend::LineModel> line = make_line(o, std::move(wave), error);
    if (!line) {
        std::fprintf(stderr, "vesnokat-sim: %s\n", error.c_str());
        return 2;
    }

    // Output paths are taken from where the simulator was started.
    for (std::string* p :
         {&o.screen, &o.attrs, &o.events, &o.state, &o.tx, &o.tx_codes, &o.rx_out, &o.tx_wav, &o.save, &o.live,
          &o.tuning, &o.skim, &o.band_map})
        *p = absolute(*p);
    o.rx_wav = absolute(o.rx_wav);  // --skim reads it again after the run
    for (auto& s : o.snaps) s.second = absolute(s.second);
    if (::chdir(o.dir.c_str()) != 0) {
        std::fprintf(stderr, "vesnokat-sim: cannot enter the station directory %s: %s\n", o.dir.c_str(),
                     std::strerror(errno));
        return 2;
    }

    SimBackend backend(o, std::move(keys), std::move(line), base);
    backend.band_map(band.get());
    backend.tune(tuning.get());
    backend.rig(rig.get());
    int status = vk::run_system(backend, o.rx_usos ? 1 : 0, o.tx_usos ? 1 : 0);
    backend.finish();

    bool ok = true;
    if (!o.screen.empty()) ok &= write_file(o.screen, screen_text());
    if (!o.attrs.empty()) ok &= write_file(o.attrs, attrs_text());
    if (!o.events.empty()) ok &= write_file(o.events, events_text(backend.events()));
    if (!o.state.empty()) ok &= write_file(o.state, state_text());
    if (!o.rx_out.empty()) ok &= write_file(o.rx_out, rx_out_text(backend.received_text()));
    const nearend::RadioView radio = rig ? rig->radio() : nearend::RadioView{};
    if (!o.tuning.empty() && tuning) ok &= write_file(o.tuning, tuning_text(*tuning, radio));
    if (band) ok &= write_file(o.band_map, band->text(tuning.get(), radio));
    if (!o.tx_wav.empty() && !write_tx_wav(o, backend, error)) {
        std::fprintf(stderr, "vesnokat-sim: %s\n", error.c_str());
        ok = false;
    }
    if (!o.skim.empty() && !write_skim(o, error)) {
        std::fprintf(stderr, "vesnokat-sim: %s\n", error.c_str());
        ok = false;
    }
    if (!write_far_outputs(o, backend, error)) {
        std::fprintf(stderr, "vesnokat-sim: %s\n", error.c_str());
        ok = false;
    }
    pf::set_backend(nullptr);
    vk::system_reset();
    if (!ok) std::fprintf(stderr, "vesnokat-sim: could not write every output file\n");
    return status;
}

}  // namespace sim
