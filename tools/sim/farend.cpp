// The far ends of the line in the simulator: the played waveform, far
// stations keying text, and what a far station prints from our keying.
#include "sim/sim.h"

namespace sim {

std::unique_ptr<pf::LineModel> make_line(const Options& o, std::vector<Transition> wave, std::string& error) {
    if (!o.rx.empty()) {
        error = "--rx is not built yet";
        return nullptr;
    }
    return std::make_unique<WaveLine>(std::move(wave));
}

bool write_far_outputs(const Options& o, const SimBackend&, std::string& error) {
    if (!o.tx.empty() || !o.tx_codes.empty()) {
        error = "--tx and --tx-codes are not built yet";
        return false;
    }
    return true;
}

}  // namespace sim
