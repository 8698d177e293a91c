// The simulator's --rx-wave parser on any text; a waveform it takes is then
// played on the CTS line to the receive decoder.
#include "fuzz_station.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<sim::Transition> wave;
    std::string error;
    if (!sim::parse_wave(text, wave, error)) {
        if (error.empty()) std::abort();  // a refused waveform always says why
        return 0;
    }
    for (std::size_t i = 1; i < wave.size(); ++i)
        if (wave[i].t_us < wave[i - 1].t_us || (wave[i].level != 0 && wave[i].level != 1)) std::abort();
    fuzz_station::put("line.wave", text);
    fuzz_station::run({"--rx-wave", fuzz_station::path("line.wave"), "--keys", "Enter", "--until", "20000"});
    return 0;
}
