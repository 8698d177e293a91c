// Bringing the system up on a backend and running it to its end.
// In: a Backend and the two unshift-on-space switches
// Out: the program's exit status
// Called by: tools/sim/run.cpp (vesnokat-sim), tools/vesnokat/main.cpp
//   (vesnokat), the benchmarks
#include "core/bringup.h"

#include "codec/codec.h"
#include "core/core.h"
#include "platform/video.h"

namespace vk {

int run_system(pf::Backend& backend, int usos_rx_on, int usos_tx_on) {
    pf::set_backend(&backend);
    pf::video_reset();
    system_reset();
    usos_rx = usos_rx_on;
    usos_tx = usos_tx_on;
    try {
        vesnokat_main();
    } catch (const pf::ProgramEnd& e) {
        return e.status;
    }
}

}  // namespace vk
