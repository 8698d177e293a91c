/*
 * Hands the command line to sim::sim_main() and returns its result as the exit status.
 */
#include "sim/sim.h"

int main(int argc, char** argv) { return sim::sim_main(argc, argv); }
