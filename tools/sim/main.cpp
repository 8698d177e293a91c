// vesnokat-sim's entry: the writes' signals made errors of their write,
// then the simulator's run.
// In: the command line
// Out: the run's exit status (sim_main, tools/sim/run.cpp)
// Called by: the operator, the tests and the benchmarks' scripts
#include <csignal>

#include "sim/sim.h"

int main(int argc, char** argv) {
    // A file-size limit or a pipe whose reader has gone is an error of the
    // write that meets it (EFBIG, EPIPE), which the writer reports as it
    // reports a full disk: never the end of the run.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    return sim::sim_main(argc, argv);
}
