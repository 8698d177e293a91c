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
