// The fake serial device shim (see fake_tty.h). Everything on the ioctl
// path is async-signal-safe, since the line is released from signal and
// crash handlers: atomics, futexes and plain system calls only.
#include "fake_tty.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <linux/kd.h>
#include <linux/serial.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

namespace fake_tty {

namespace {

// Private state for a process given no state file, or one whose file cannot be mapped. The
// functions below go through the pointer, so they work the same on either; only the mapped one is
// seen by other processes.
State local_state;
State* state = &local_state;

using open_fn = int (*)(const char*, int, ...);
using openat_fn = int (*)(int, const char*, int, ...);
using close_fn = int (*)(int);
using ioctl_fn = int (*)(int, unsigned long, ...);
using flock_fn = int (*)(int, int);
using tcget_fn = int (*)(int, struct termios*);
using tcset_fn = int (*)(int, int, const struct termios*);

// The next definitions in the library search order after this one, looked up by setup(). They are
// null until it has run.
open_fn real_open;
open_fn real_open64;
openat_fn real_openat;
close_fn real_close;
ioctl_fn real_ioctl;
flock_fn real_flock;
tcget_fn real_tcgetattr;
tcset_fn real_tcsetattr;

constexpr int kMaxFd = 4096;
// Static storage starts at zero, so a descriptor counts as real until fake_open stores an entry:
// device 0 is kept as 1. The table belongs to one process, unlike the device state.
std::atomic<int> fd_dev[kMaxFd];  // device index + 1, 0 for a real descriptor
bool fake_console = false;

__attribute__((constructor)) void setup() {
    real_open = reinterpret_cast<open_fn>(dlsym(RTLD_NEXT, "open"));
    real_open64 = reinterpret_cast<open_fn>(dlsym(RTLD_NEXT, "open64"));
    real_openat = reinterpret_cast<openat_fn>(dlsym(RTLD_NEXT, "openat"));
    real_close = reinterpret_cast<close_fn>(dlsym(RTLD_NEXT, "close"));
    real_ioctl = reinterpret_cast<ioctl_fn>(dlsym(RTLD_NEXT, "ioctl"));
    real_flock = reinterpret_cast<flock_fn>(dlsym(RTLD_NEXT, "flock"));
    real_tcgetattr = reinterpret_cast<tcget_fn>(dlsym(RTLD_NEXT, "tcgetattr"));
    real_tcsetattr = reinterpret_cast<tcset_fn>(dlsym(RTLD_NEXT, "tcsetattr"));
    if (const char* c = getenv("VK_FAKE_CONSOLE"); c && *c == '1') fake_console = true;
    // Done after the lookups, since map_state opens the file through real_open. With create false
    // the file is not truncated, so settings another process has already made, such as open_errno,
    // survive.
    if (const char* p = getenv("VK_FAKE_TTY_STATE"); p && *p)
        if (State* s = map_state(p, false)) state = s;
}

std::int64_t now_us() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// CTS is an input and is kept apart from the outputs in bits, so a TIOCMSET that replaces the
// outputs cannot change it.
int modem_bits(Dev* d) { return d->bits.load() | (d->cts.load() ? TIOCM_CTS : 0); }

void record(int dev, Op op, int arg) {
    // The atomic increment gives threads and processes sharing the state an entry each without a
    // lock. The counter runs on past kEvents; only the index wraps.
    std::uint32_t i = state->nevents.fetch_add(1);
    Event& e = state->events[i % kEvents];  // a ring: a long run keeps its latest events
    e.t_us = now_us();
    e.pid = static_cast<std::int32_t>(getpid());
    e.dev = static_cast<std::int16_t>(dev);
    e.op = op;
    e.arg = arg;
    // The lines as they stand now, so callers change the bits first and record afterwards.
    e.result = dev >= 0 ? modem_bits(&state->dev[dev]) : 0;
}

bool faked(const char* path) {
    if (!path) return false;
    // Compared whole and only on request: otherwise the program must reach its real terminal under
    // this name.
    if (fake_console && std::strcmp(path, "/dev/tty") == 0) return true;
    for (const char* p : {"/dev/ttyS", "/dev/ttyUSB", "/dev/ttyACM", "/dev/vkfake"})
        if (std::strncmp(path, p, std::strlen(p)) == 0) return true;
    return false;
}

int dev_of(int fd) { return fd >= 0 && fd < kMaxFd ? fd_dev[fd].load() - 1 : -1; }

int fake_open(const char* path) {
    Dev* d = find_dev(state, path, true);
    if (!d) return errno = ENFILE, -1;
    int idx = dev_index(state, d);
    // A chosen open_errno wins over gone: EACCES is reported as EACCES even on a device pulled
    // out, and ENODEV only when no error was chosen.
    if (int e = d->open_errno.load(); e != 0 || d->gone.load()) {
        record(idx, OPEN, e ? e : ENODEV);
        return errno = e ? e : ENODEV, -1;
    }
    // Opening /dev/null makes the kernel hand out a genuine number that no other open file has and
    // that close can really free. It must close on exec, because the table naming its device is
    // lost there.
    int fd = real_open("/dev/null", O_RDWR | O_CLOEXEC);
    if (fd < 0) return -1;
    if (fd >= kMaxFd) return real_close(fd), errno = EMFILE, -1;
    fd_dev[fd].store(idx + 1);
    d->open_fds.fetch_add(1);
    d->bits.store(TIOCM_DTR | TIOCM_RTS);  // as the kernel raises them on open
    record(idx, OPEN, 0);
    return fd;
}

// The log takes the error negated. errno is set last, so nothing called while recording can
// overwrite it.
int fail_gone(int idx, Op op) {
    record(idx, op, -EIO);
    return errno = EIO, -1;
}

int fake_ioctl(int fd, int idx, unsigned long req, void* argp) {
    Dev* d = &state->dev[idx];
    switch (req) {
    case TIOCMGET:
        if (d->gone.load()) return fail_gone(idx, TIOCMGET_);
        *static_cast<int*>(argp) = modem_bits(d);
        record(idx, TIOCMGET_, 0);
        return 0;
    case TIOCMSET:
    case TIOCMBIS:
    case TIOCMBIC: {
        Op op = req == TIOCMSET ? TIOCMSET_ : req == TIOCMBIS ? TIOCMBIS_ : TIOCMBIC_;
        if (d->gone.load()) return fail_gone(idx, op);
        // Only the outputs can be written. A caller may hand back a whole TIOCMGET value: from
        // DTR, RTS and CTS, just DTR and RTS are stored.
        int v = *static_cast<int*>(argp) & (TIOCM_DTR | TIOCM_RTS);
        int b = d->bits.load();
        d->bits.store(req == TIOCMSET ? v : req == TIOCMBIS ? (b | v) : (b & ~v));
        record(idx, op, *static_cast<int*>(argp));
        return 0;
    }
    case TIOCMIWAIT: {
        if (d->no_miwait.load()) return record(idx, TIOCMIWAIT_, -EINVAL), errno = EINVAL, -1;
        // Taken before the wait, so a change arriving in between is not lost: the futex call
        // returns at once when seq no longer equals s, and the loop sees the difference.
        std::uint32_t s = d->seq.load();
        if (d->miwait_at_once.load()) return record(idx, TIOCMIWAIT_, 0), 0;
        for (;;) {
            if (d->gone.load()) return fail_gone(idx, TIOCMIWAIT_);
            if (d->seq.load() != s) return record(idx, TIOCMIWAIT_, 0), 0;
            timespec to{0, 200 * 1000 * 1000};
            // Not the process-private futex form, since the waker may be another process sharing
            // the mapping. The 200 ms limit only leads to another look at gone and seq.
            long rc = syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&d->seq), FUTEX_WAIT, s, &to, nullptr, 0);
            // A signal ends the wait as it does on a real port, letting the caller act on it.
            if (rc != 0 && errno == EINTR) return errno = EINTR, -1;
        }
    }
    case TIOCEXCL:
    case TIOCNXCL:
        return 0;
    case TIOCGICOUNT: {
        // Mode 1 refuses the request with ENOTTY, mode 2 answers with a count that stays at zero,
        // and other values give the true count. After three CTS changes mode 2 says 0 and mode 0
        // says 3.
        if (d->icount.load() == 1) break;
        if (d->gone.load()) return fail_gone(idx, TIOCGICOUNT_);
        auto* ic = static_cast<serial_icounter_struct*>(argp);
        std::memset(ic, 0, sizeof *ic);
        ic->cts = d->icount.load() == 2 ? 0 : d->cts_changes.load();
        record(idx, TIOCGICOUNT_, ic->cts);
        return 0;
    }
    case KDGKBTYPE:
        if (std::strcmp(d->path, "/dev/tty") != 0) break;
        *static_cast<char*>(argp) = KB_101;
        return 0;
    case KIOCSOUND:
        if (std::strcmp(d->path, "/dev/tty") != 0) break;
        // This request carries its number in the argument itself, not behind a pointer; 0 is
        // silence.
        d->tone.store(static_cast<int>(reinterpret_cast<std::uintptr_t>(argp)));
        record(idx, KIOCSOUND_, d->tone.load());
        return 0;
    default:
        break;
    }
    record(idx, OTHER, static_cast<int>(req));
    return errno = ENOTTY, -1;
}

}  // namespace

Dev* find_dev(State* s, const char* path, bool make) {
    for (int i = 0; i < kDevs; ++i)
        if (s->dev[i].used.load() == 2 && std::strncmp(s->dev[i].path, path, sizeof s->dev[i].path) == 0)
            return &s->dev[i];
    if (!make) return nullptr;
    for (int i = 0; i < kDevs; ++i) {
        int expect = 0;
        if (s->dev[i].used.compare_exchange_strong(expect, 1)) {
            std::strncpy(s->dev[i].path, path, sizeof s->dev[i].path - 1);
            s->dev[i].cts.store(1);
            s->dev[i].cflag.store(B9600 | CS8 | CREAD | HUPCL);
            s->dev[i].used.store(2);
            return &s->dev[i];
        }
    }
    return nullptr;
}

void reset(State* s) {
    for (Dev& d : s->dev) {
        d.used.store(0);
        std::memset(d.path, 0, sizeof d.path);
        d.cts.store(1);
        d.bits.store(0);
        d.gone.store(0);
        d.open_errno.store(0);
        d.busy.store(0);
        d.no_miwait.store(0);
        d.miwait_at_once.store(0);
        d.open_fds.store(0);
        d.tone.store(0);
        d.cts_changes.store(0);
        d.icount.store(0);
        d.cflag.store(0);
    }
    s->nevents.store(0);
}

// Valid only for a device inside this same state's array.
int dev_index(State* s, const Dev* d) { return static_cast<int>(d - s->dev); }

void set_cts(Dev* d, int level) {
    // Setting the level it already has is no change: nothing is counted and nobody woken. Any
    // nonzero level counts as 1.
    if (d->cts.exchange(level ? 1 : 0) == (level ? 1 : 0)) return;
    // Counted before seq moves, so a waiter released by the new seq finds the change in
    // TIOCGICOUNT.
    d->cts_changes.fetch_add(1);
    d->seq.fetch_add(1);
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&d->seq), FUTEX_WAKE, 1 << 30, nullptr, nullptr, 0);
}

void pull_out(Dev* d) {
    // Set before seq moves, so a woken waiter finds the device gone and fails with EIO.
    d->gone.store(1);
    d->seq.fetch_add(1);
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&d->seq), FUTEX_WAKE, 1 << 30, nullptr, nullptr, 0);
}

State* map_state(const char* path, bool create) {
    // Falls back to the plain call where setup() has not filled the pointers.
    int fd = (real_open ? real_open : ::open)(path, O_RDWR | (create ? O_CREAT | O_TRUNC : 0) | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    // Extending the emptied file fills it with zeros, which makes every device slot free.
    if (create && ftruncate(fd, sizeof(State)) != 0) return (real_close ? real_close : ::close)(fd), nullptr;
    void* p = mmap(nullptr, sizeof(State), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    (real_close ? real_close : ::close)(fd);
    return p == MAP_FAILED ? nullptr : static_cast<State*>(p);
}

}  // namespace fake_tty

using namespace fake_tty;

extern "C" {

State* vk_fake_tty_state() { return state; }

static int open_common(open_fn real, const char* path, int flags, va_list ap) {
    if (faked(path)) return fake_open(path);
    // Callers pass a mode only when a file may be created, so the flags decide whether to fetch
    // it.
    mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(ap, mode_t) : 0;
    return real(path, flags, mode);
}

int open(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    int r = open_common(real_open, path, flags, ap);
    va_end(ap);
    return r;
}

int open64(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    int r = open_common(real_open64, path, flags, ap);
    va_end(ap);
    return r;
}

// glibc's fortified headers turn open calls without a mode into this entry point, which would
// otherwise slip past the shim.
int __open_2(const char* path, int flags) { return faked(path) ? fake_open(path) : real_open(path, flags); }
int __open64_2(const char* path, int flags) { return faked(path) ? fake_open(path) : real_open64(path, flags); }

int openat(int dirfd, const char* path, int flags, ...) {
    // The faked names are absolute paths, so dirfd plays no part.
    if (faked(path)) return fake_open(path);
    va_list ap;
    va_start(ap, flags);
    mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(ap, mode_t) : 0;
    va_end(ap);
    return real_openat(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
    if (faked(path)) return fake_open(path);
    va_list ap;
    va_start(ap, flags);
    mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(ap, mode_t) : 0;
    va_end(ap);
    return real_openat(dirfd, path, flags, mode);
}

// The last close of a port drops DTR and RTS where HUPCL is set.
int close(int fd) {
    int idx = dev_of(fd);
    if (idx >= 0) {
        fd_dev[fd].store(0);
        Dev* d = &state->dev[idx];
        if (d->open_fds.fetch_sub(1) == 1 && (d->cflag.load() & HUPCL)) d->bits.store(0);
        record(idx, CLOSE, 0);
    }
    return real_close(fd);
}

int ioctl(int fd, unsigned long req, ...) {
    va_list ap;
    va_start(ap, req);
    void* argp = va_arg(ap, void*);
    va_end(ap);
    int idx = dev_of(fd);
    if (idx >= 0) return fake_ioctl(fd, idx, req, argp);
    return real_ioctl(fd, req, argp);
}

int flock(int fd, int op) {
    int idx = dev_of(fd);
    if (idx < 0) return real_flock(fd, op);
    // Answers as if another process held the lock. Otherwise locking just succeeds, with no lock
    // kept.
    if (state->dev[idx].busy.load()) return errno = EWOULDBLOCK, -1;
    return 0;
}

int tcgetattr(int fd, struct termios* t) {
    int idx = dev_of(fd);
    if (idx < 0) return real_tcgetattr(fd, t);
    if (state->dev[idx].gone.load()) return errno = EIO, -1;
    std::memset(t, 0, sizeof *t);
    t->c_cflag = static_cast<tcflag_t>(state->dev[idx].cflag.load());
    return 0;
}

int tcsetattr(int fd, int how, const struct termios* t) {
    int idx = dev_of(fd);
    if (idx < 0) return real_tcsetattr(fd, how, t);
    if (state->dev[idx].gone.load()) return errno = EIO, -1;
    state->dev[idx].cflag.store(static_cast<int>(t->c_cflag));
    record(idx, TCSETS_, static_cast<int>(t->c_cflag));
    return 0;
}

}  // extern "C"
