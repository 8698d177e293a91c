// The exit cleanups for the serial tests while the host library is not
// built: the same registry the program runs at its end.
#include "platform/host/fatal.h"

namespace host {

namespace {
Cleanup cleanups[8];
int ncleanups = 0;
bool ran = false;
}  // namespace

void on_exit_cleanup(Cleanup fn) {
    if (ncleanups < 8) cleanups[ncleanups++] = fn;
}
void install_fatal_handlers() {}
void run_cleanups() noexcept {
    if (ran) return;
    ran = true;
    for (int i = ncleanups - 1; i >= 0; --i) cleanups[i]();
}

}  // namespace host
