// The cleanups every end of the host program runs, and the signal and
// crash handlers that run them too before the process ends as the signal
// would have ended it. Lines, speakers and the terminal register here; the
// host backend's end and the handlers run them.
#include "host/fatal.h"

#include <atomic>
#include <csignal>

namespace host {

namespace {

constexpr int kMaxCleanups = 8;
std::atomic<Cleanup> cleanups[kMaxCleanups];
std::atomic<int> ncleanups{0};
std::atomic<bool> ran{false};

constexpr int kFatalSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

void on_fatal_signal(int sig) {
    run_cleanups();
    // End as the signal would: the default action, delivered once this
    // handler returns (the signal is blocked while it runs). A fault
    // re-executes its instruction and meets the default action the same way.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

}  // namespace

void on_exit_cleanup(Cleanup fn) {
    int i = ncleanups.fetch_add(1);
    if (i < kMaxCleanups)
        cleanups[i].store(fn);
    else
        ncleanups.store(kMaxCleanups);
}

void install_fatal_handlers() {
    struct sigaction sa{};
    sa.sa_handler = on_fatal_signal;
    sigemptyset(&sa.sa_mask);
    for (int s : kFatalSignals) sigaddset(&sa.sa_mask, s);  // one cleanup at a time
    sa.sa_flags = 0;
    for (int s : kFatalSignals) sigaction(s, &sa, nullptr);
}

void run_cleanups() noexcept {
    if (ran.exchange(true)) return;
    int n = ncleanups.load();
    if (n > kMaxCleanups) n = kMaxCleanups;
    for (int i = n - 1; i >= 0; --i)
        if (Cleanup fn = cleanups[i].load()) fn();
}

}  // namespace host
