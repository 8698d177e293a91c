// The cleanups every end of the host program runs (fatal.h), and the
// signal and crash handlers that run them too before the process ends as
// the signal would have ended it.
// In: the registered cleanups, the signals
// Out: the cleanups run once; the signal masks of the helper threads
// Called by: lines, speakers and the terminal, which register here; the
//   host backend's end and the handlers, which run them; every thread of
//   the host, which takes its mask of the ending signals from here
#include "host/fatal.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace host {

namespace {

// Room for every part that registers one, with some to spare: a cleanup
// that found no room would leave its transmitter keyed at the end.
constexpr int kMaxCleanups = 32;
std::atomic<Cleanup> cleanups[kMaxCleanups];
std::atomic<int> ncleanups{0};
// 0 before the cleanups, else the thread that runs them (negated once they are done).
std::atomic<long> runner{0};

// Sent from outside (a shell, a closed terminal, the system running out of
// something); a helper thread blocks them. SIGPIPE and SIGXFSZ are among
// them: from outside they end the program, raised for its own write not.
constexpr int kOutsideSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGUSR1, SIGUSR2,  SIGPIPE,   SIGALRM,
                                   SIGXFSZ, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,   SIGSTKFLT};
// A thread's own faults: delivered to the thread that faulted, never blocked.
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT};

// The real-time signals end a process too; all but the host's own.
template <class F>
void for_each_ending(F f) {
    for (int s : kOutsideSignals) f(s, false);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s)
        if (s != wake_signal()) f(s, false);
    for (int s : kFaultSignals) f(s, true);
}

sigset_t outside_set() {
    sigset_t set;
    sigemptyset(&set);
    for_each_ending([&](int s, bool fault) {
        if (!fault) sigaddset(&set, s);
    });
    return set;
}

// The kernel signals a write past the file-size limit (SIGXFSZ) or into a
// pipe or socket nobody reads (SIGPIPE) to the writer as if it had sent the
// signal itself: SI_USER with the process's own pid (SI_KERNEL on some
// paths). The write itself fails with EFBIG or EPIPE.
bool raised_for_own_write(int sig, const siginfo_t* si) {
    if (sig != SIGPIPE && sig != SIGXFSZ) return false;
    return si->si_code == SI_KERNEL || (si->si_code == SI_USER && si->si_pid == ::getpid());
}

void on_fatal_signal(int sig, siginfo_t* si, void*) {
    if (raised_for_own_write(sig, si)) return;
    const int saved = errno;
    run_cleanups();
    // End as the signal would: the default action, delivered once this
    // handler returns (the signal is blocked while it runs). A fault
    // re-executes its instruction and meets the default action the same way.
    struct sigaction dfl{};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    ::raise(sig);
    errno = saved;
}

}  // namespace

int wake_signal() { return SIGRTMIN + 4; }

void on_exit_cleanup(Cleanup fn) {
    int i = ncleanups.fetch_add(1);
    if (i < kMaxCleanups) {
        cleanups[i].store(fn);
        return;
    }
    // Registered at start-up, never from a signal: a part this table has no
    // room for must not pass unnoticed.
    ncleanups.store(kMaxCleanups);
    std::fputs("vesnokat: too many cleanups for the end of the program\n", stderr);
    std::abort();
}

void block_ending_signals() {
    const sigset_t set = outside_set();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void install_fatal_handlers() {
    struct sigaction sa{};
    sa.sa_sigaction = on_fatal_signal;
    sigemptyset(&sa.sa_mask);
    for_each_ending([&](int s, bool) { sigaddset(&sa.sa_mask, s); });  // one cleanup at a time
    // A signal passed over (one raised for the program's own write) does
    // not cut short a wait elsewhere in the thread.
    sa.sa_flags = SA_SIGINFO | SA_RESTART;
    for_each_ending([&](int s, bool) { sigaction(s, &sa, nullptr); });
}

void run_cleanups() noexcept {
    const long self = ::syscall(SYS_gettid);
    long expect = 0;
    if (!runner.compare_exchange_strong(expect, self)) {
        // Another thread runs them: wait for it (a bounded while: a cleanup
        // stuck on a dead device must not keep the process alive). The
        // thread that runs them, met again by a fault of its own, goes on.
        for (int i = 0; i < 3000 && expect > 0 && expect != self; ++i, expect = runner.load()) {
            timespec ts{0, 1000000};
            ::nanosleep(&ts, nullptr);
        }
        return;
    }
    int n = ncleanups.load();
    if (n > kMaxCleanups) n = kMaxCleanups;
    for (int i = n - 1; i >= 0; --i)
        if (Cleanup fn = cleanups[i].load()) fn();
    runner.store(-self);
}

}  // namespace host
