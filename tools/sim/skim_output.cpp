// --skim: the --rx-wav audio through the skimmer (nearend/skim_text) at the
// file's own rate, the band map and each channel's text into the named
// file, as vesnokat-skim prints them.
// In: the --rx-wav file and the skimmer's options
// Out: the --skim file, or a message
// Called by: sim_main (tools/sim/run.cpp)
#include <cstdio>

#include "nearend/skim_text.h"
#include "modem/audio_file.h"
#include "sim/sim.h"

namespace sim {

bool write_skim(const Options& o, std::string& error) {
    if (o.rx_wav.empty()) {
        error = "--skim needs --rx-wav";
        return false;
    }
    modem::Audio a;
    if (!modem::read_audio(o.rx_wav, a, error)) return false;
    modem::SkimConfig c;
    c.sample_rate = a.sample_rate;
    c.mark = modem::MarkSense::either;  // as vesnokat-skim reads it without a sense given
    nearend::SkimBand band(c);
    const std::size_t block = 4800;
    for (std::size_t k = 0; k < a.samples.size(); k += block)
        band.push(a.samples.data() + k, std::min(block, a.samples.size() - k));
    band.finish();
    FILE* f = std::fopen(o.skim.c_str(), "wb");
    if (!f) {
        error = "cannot write the --skim file " + o.skim;
        return false;
    }
    const std::string text = nearend::skim_report(band);
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace sim
