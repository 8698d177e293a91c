// The keyboard thread and the key queue (key_routing.h).
// In: the terminal's bytes, and the modem-control writes the backend hands
//   on
// Out: PC key bytes for the host backend's kbhit and getch, and the
//   type-ahead for the drawing thread
// Called by: Terminal::start (host/terminal.cpp), which starts the thread;
//   Terminal's key and type-ahead calls
//
// host/keydecode turns escape sequences into PC bytes; the tuning keys and
// the band map's keys are the host's and are taken out before the queue,
// so that the system never sees them; in keyboard transmission the queue
// holds what is typed while a word is keyed (nearend/type_ahead). A thread
// of its own, so that keys arrive while the drawing thread waits on a slow
// terminal.
#include "host/key_routing.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <unistd.h>
#include <vector>

#include "host/band_map.h"
#include "host/keydecode.h"
#include "nearend/type_ahead.h"
#include "host/timing.h"
#include "host/tuning.h"

namespace host::term {

namespace {

int wake_in[2] = {-1, -1};

std::mutex kq_lock;
std::condition_variable kq_cv;
nearend::TypeAhead queue;      // under kq_lock
bool system_waiting = false;   // under kq_lock: take_key waits for a key
std::atomic<bool> key_there{false};
std::atomic<std::uint64_t> ahead_generation{0};

// After every change of the queue, under its lock.
void queue_changed() {
    key_there.store(queue.hit());
    ahead_generation.store(queue.generation());
}

void push_keys(const std::vector<unsigned char>& k) {
    if (k.empty()) return;
    {
        std::lock_guard<std::mutex> g(kq_lock);
        queue.typed(k.data(), k.size(), system_waiting);
        queue_changed();
    }
    kq_cv.notify_all();
}

}  // namespace

bool open_key_wake() { return ::pipe2(wake_in, O_NONBLOCK | O_CLOEXEC) == 0; }

void wake_keyboard() noexcept {
    if (wake_in[1] >= 0) {
        char c = 'w';
        ssize_t r = ::write(wake_in[1], &c, 1);
        (void)r;
    }
}

void keyboard_main(int in_fd, const std::atomic<bool>& stop, void (*redraw)() noexcept, const TerminalPanels& panels) {
    KeyDecoder dec;
    std::vector<unsigned char> keys;
    bool input_open = true;
    while (!stop.load() && input_open) {
        std::int64_t now = steady_us();
        int timeout_ms = 200;
        if (std::int64_t d = dec.deadline(); d >= 0)
            timeout_ms = static_cast<int>((std::max<std::int64_t>(0, d - now) + 999) / 1000);
        pollfd pfd[2] = {{wake_in[0], POLLIN, 0}, {in_fd, POLLIN, 0}};
        int r = ::poll(pfd, 2, timeout_ms);
        if (r > 0 && (pfd[0].revents & POLLIN)) {
            char buf[64];
            while (::read(wake_in[0], buf, sizeof buf) > 0) {
            }
        }
        now = steady_us();
        keys.clear();
        if (r > 0 && (pfd[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            unsigned char buf[256];
            ssize_t n = ::read(in_fd, buf, sizeof buf);
            if (n > 0)
                dec.feed(buf, static_cast<std::size_t>(n), now, keys);
            else if (n == 0 || (errno != EINTR && errno != EAGAIN))
                input_open = false;  // the terminal has gone; its hang-up signal ends the program
        }
        dec.flush(now, keys);
        if (panels.tuning.take_keys(keys)) redraw();
        if (panels.band_map.take_keys(keys)) redraw();
        push_keys(keys);
    }
    // The terminal gave out without its hang-up signal (a closed input):
    // end as a closed terminal ends the program, not waiting for keys forever.
    if (!input_open && !stop.load()) ::kill(::getpid(), SIGHUP);
}

bool key_waiting() { return key_there.load(std::memory_order_relaxed); }

int take_key() {
    std::unique_lock<std::mutex> g(kq_lock);
    int k = 0;
    system_waiting = true;
    kq_cv.wait(g, [&] { return queue.take(k); });
    system_waiting = false;
    queue_changed();
    return k;
}

void wait_key(std::int64_t timeout_us) {
    std::unique_lock<std::mutex> g(kq_lock);
    kq_cv.wait_for(g, std::chrono::microseconds(timeout_us), [] { return queue.hit(); });
}

void type_ahead(bool on) {
    std::lock_guard<std::mutex> g(kq_lock);
    queue.enable(on);
}

void keyed(int mcr) {
    {
        std::lock_guard<std::mutex> g(kq_lock);
        queue.keyed(mcr);
        queue_changed();
    }
    kq_cv.notify_all();
}

std::uint64_t type_ahead_generation() { return ahead_generation.load(); }

std::string type_ahead_text(std::uint64_t& generation) {
    std::lock_guard<std::mutex> g(kq_lock);
    generation = queue.generation();
    return queue.holding() ? queue.held() : std::string();
}

}  // namespace host::term
