// The hearing thread (hearing.h): the ear and the tap the line reports to,
// the queues from the line and the system thread, the transcript run over
// them, the save file switched and written.
// In: the line's levels (its own thread: the serial helper, the sound
//   line's audio thread, the demo line's far end, through the ear and the
//   tap) and the system thread's keying, switches and save-file switch,
//   each through a queue of its own
// Out: the transcript's save-file text on the disk and its last lines for
//   the terminal
// Called by: the terminal program's main, which makes it; the host backend
//   and the lines through the ear, the tap and the keying listener
#include "host/hearing.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <deque>
#include <mutex>
#include <thread>

#include "host/fatal.h"
#include "host/handoff.h"
#include "host/save_file.h"
#include "host/timing.h"

namespace host {

namespace {

// How far the system thread's events may lag the steady clock when they
// reach their queue: the events up to this long ago are taken as all there.
constexpr std::int64_t kSystemLagUs = 20000;
// The hearing thread's pace.
constexpr std::int64_t kPassUs = 10000;
// A message stays in the live log's header this long.
constexpr std::int64_t kNoticeUs = 8000000;

struct RxEvent {
    std::int64_t t_us;
    int level;  // 0 or 1; -1: known up to t
};

struct SysEvent {
    enum Kind { mcr, switches, file_on, file_off };
    SysEvent() = default;
    SysEvent(Kind k, std::int64_t t) : kind(k), t_us(t) {}
    Kind kind = mcr;
    std::int64_t t_us = 0;
    int a = 0, b = 0;
    nearend::LineSwitches sw{};
    int fd = -1;       // file_on: the opened file (-1: the name is not known yet)
    std::string name;  // and its name
    std::string error; // file_off: why the file would not open
};

using RxQueue = Handoff<RxEvent, 1 << 15>;

// A message for the user: the live log's header shows it while it is fresh,
// and it stands on the normal screen at the end.
void message(HearingState& s, const std::string& text);

class LineEar : public Ear {
public:
    LineEar(RxQueue& rx, std::atomic<std::int64_t>& lag, SaveFile::Say say)
        : rx_(rx), lag_(lag), say_(std::move(say)) {}
    void level(std::int64_t t_us, int level) override { rx_.push({t_us, level ? 1 : 0}); }
    void known(std::int64_t t_us) override { rx_.push({t_us, -1}); }
    void live(std::int64_t lag_us) override { lag_.store(lag_us); }
    void say(const std::string& text) override { say_(text); }

private:
    RxQueue& rx_;
    std::atomic<std::int64_t>& lag_;
    SaveFile::Say say_;
};

// The audio receivers' times to the steady clock. The offset is taken once
// and kept while it holds within kSlipUs, so that the elements of a
// character keep their lengths; a receiver whose time starts late (a file
// played from the program's first look at the line) is followed.
class AudioEar : public nearend::AudioTap {
public:
    static constexpr std::int64_t kSlipUs = 50000;
    explicit AudioEar(Ear& ear) : ear_(ear) {}
    void present(std::int64_t now_us) override {
        std::int64_t off = steady_us() - now_us;
        if (!have_ || off - offset_ > kSlipUs || offset_ - off > kSlipUs) offset_ = off, have_ = true;
    }
    void decided(std::int64_t t_us, int level) override { ear_.level(t_us + offset_, level); }
    void settled(std::int64_t t_us) override { ear_.known(t_us + offset_); }

private:
    Ear& ear_;
    bool have_ = false;
    std::int64_t offset_ = 0;
};

}  // namespace

struct HearingState {
    SaveOptions options;
    std::atomic<bool> running{false};
    std::atomic<bool> quit{false};
    std::thread thread;
    std::mutex done_m;
    std::condition_variable done_cv;
    bool done = false;

    // Full (which takes minutes of a stopped hearing thread), each drops the newest.
    RxQueue rx;
    Handoff<SysEvent, 1 << 13> sys;
    std::atomic<std::int64_t> lag{-1};
    LineEar ear{rx, lag, [this](const std::string& text) { message(*this, text); }};
    AudioEar tap{ear};

    // The save file as the system thread sees it.
    std::atomic<bool> on{false};
    bool asked = false;  // the first state query has come (system thread)

    // What the terminal reads (under view_m).
    std::mutex view_m;
    std::vector<nearend::Transcript::Line> lines;
    std::string label;
    std::string notice;
    std::int64_t notice_at = 0;
    std::vector<std::string> messages;
    std::atomic<std::uint64_t> generation{0};

    // Where on the air each direction is (under air_m).
    std::mutex air_m;
    nearend::Transcript::OnAir on_air;
};

namespace {

using State = HearingState;

void message(State& s, const std::string& text) {
    {
        std::lock_guard<std::mutex> g(s.view_m);
        s.notice = text;
        s.notice_at = steady_us();
        s.messages.push_back(text);
    }
    s.generation.fetch_add(1);
}

std::int64_t utc_offset_us() {
    timespec rt{};
    clock_gettime(CLOCK_REALTIME, &rt);
    return static_cast<std::int64_t>(rt.tv_sec) * 1000000 + rt.tv_nsec / 1000 - steady_us();
}

// The save file, made once before the thread and never destroyed, so that
// the cleanup of an ending signal can finish it whatever the thread is doing.
std::atomic<SaveFile*> the_file{nullptr};

void finish_save_file() noexcept {
    if (SaveFile* f = the_file.load()) f->finish_at_signal();
}

// The thread's own part: the transcript and the file.
class Worker {
public:
    explicit Worker(State& s) : s_(s), tr_(utc_offset_us()), file_(*the_file.load()) {
        tr_.on_air([&s](nearend::Transcript::Dir d) {
            std::lock_guard<std::mutex> g(s.air_m);
            return s.on_air ? s.on_air(d) : 0.0;
        });
    }

    void pass(bool last) {
        State& s = s_;
        s.rx.drain([&](const RxEvent& e) { rx_.push_back(e); });
        s.sys.drain([&](const SysEvent& e) { sys_.push_back(e); });
        const std::int64_t now = steady_us();
        tr_.set_utc_offset(utc_offset_us());
        if (file_.follow(now)) tr_.file_again(done_);
        for (const RxEvent& e : rx_)
            if (e.level < 0 && e.t_us > rx_known_) rx_known_ = e.t_us;
        // A line that says nothing for a while is taken to be quiet.
        std::int64_t known = std::max(rx_known_, now - kQuietUs);
        if (std::int64_t lag = s.lag.load(); lag >= 0) known = std::max(known, now - lag);
        std::int64_t horizon = std::min(known, now - kSystemLagUs);
        if (last) horizon = std::max(horizon, now);
        // Both queues in time order, up to the horizon. An event that comes
        // later than that (a stalled thread) counts as happening now.
        for (;;) {
            bool have_rx = !rx_.empty() && rx_.front().t_us <= horizon;
            bool have_sys = !sys_.empty() && sys_.front().t_us <= horizon;
            if (!have_rx && !have_sys) break;
            if (have_rx && (!have_sys || rx_.front().t_us <= sys_.front().t_us)) {
                RxEvent e = rx_.front();
                rx_.pop_front();
                if (e.level >= 0) tr_.heard(std::max(e.t_us, done_), e.level);
            } else {
                SysEvent e = sys_.front();
                sys_.pop_front();
                apply(e);
            }
        }
        if (horizon > done_) {
            tr_.advance(horizon);
            done_ = horizon;
        }
        if (last) tr_.file_off(std::max(now, done_));
        // What an ending by a signal would still owe the file (the lines in
        // progress and the closing line), kept ready with every write: made
        // again when the transcript moves on, and each second for the
        // closing line's time.
        if (!last && (tr_.generation() != closing_gen_ || now / 1000000 != closing_s_)) {
            closing_ = tr_.closing_text(now);
            closing_gen_ = tr_.generation();
            closing_s_ = now / 1000000;
        }
        file_.write(tr_.take_file_text(), now, last ? std::string() : closing_);
        if (last) file_.close();
        if (tr_.generation() != shown_) {
            shown_ = tr_.generation();
            std::vector<nearend::Transcript::Line> lines = tr_.last_lines(kViewLines);
            {
                std::lock_guard<std::mutex> g(s.view_m);
                s.lines.swap(lines);
            }
            s.generation.fetch_add(1);
        }
    }

private:
    void apply(const SysEvent& e) {
        const std::int64_t t = std::max(e.t_us, done_);
        switch (e.kind) {
        case SysEvent::mcr: tr_.keyed(t, e.a, e.b); break;
        case SysEvent::switches: tr_.switches(t, e.sw); break;
        case SysEvent::file_on:
            tr_.file_on(t);
            if (e.fd >= 0) {
                file_.attach(e.fd, e.name);
                set_label(e.name);
            }
            break;
        case SysEvent::file_off:
            // A file kept on from the start (--save) that would not open was never on.
            if (e.error.empty()) tr_.file_off(t);
            else tr_.file_failed(t, e.error);
            closing_gen_ = ~std::uint64_t{0};
            file_.write(tr_.take_file_text(), steady_us());
            file_.close();
            file_.forget();  // text kept for a file whose name never came
            set_label("");
            break;
        }
    }

    void set_label(const std::string& l) {
        State& s = s_;
        {
            std::lock_guard<std::mutex> g(s.view_m);
            s.label = l;
        }
        s.generation.fetch_add(1);
    }

    static constexpr std::int64_t kQuietUs = 1000000;
    static constexpr std::size_t kViewLines = 200;

    State& s_;
    nearend::Transcript tr_;
    SaveFile& file_;
    std::string closing_;
    std::uint64_t closing_gen_ = ~std::uint64_t{0};
    std::int64_t closing_s_ = -1;
    std::deque<RxEvent> rx_;
    std::deque<SysEvent> sys_;
    std::int64_t rx_known_ = 0;
    std::int64_t done_ = 0;  // the transcript has everything up to here
    std::uint64_t shown_ = ~std::uint64_t{0};
};

void thread_main(State& s) {
    block_ending_signals();
    Worker w(s);
    while (!s.quit.load()) {
        w.pass(false);
        std::this_thread::sleep_for(std::chrono::microseconds(kPassUs));
    }
    w.pass(true);
    std::lock_guard<std::mutex> g(s.done_m);
    s.done = true;
    s.done_cv.notify_all();
}

// The save file opened, as an event for the hearing thread; off with a
// message where it cannot be.
SysEvent opened(State& s, const char* save_fn) {
    std::string error, name;
    int fd = open_save_file(s.options.file, save_fn, name, error);
    if (fd < 0) message(s, "vesnokat: " + error);
    SysEvent e{fd >= 0 ? SysEvent::file_on : SysEvent::file_off, steady_us()};
    e.fd = fd;
    e.name = name;
    if (fd < 0) e.error = error;
    return e;
}

}  // namespace

// Never destroyed: see the constructor's note in hearing.h.
Hearing::Hearing(const SaveOptions& options) : s_(new State) {
    State& s = *s_;
    s.options = options;
    // Every ending runs the cleanups, signals included: the save file then
    // gets the lines in progress. Registered before the terminal's restore,
    // it runs after it, so that its message stands on the normal screen.
    the_file.store(new SaveFile([sp = s_](const std::string& m) { message(*sp, m); }));
    static bool once = (on_exit_cleanup(&finish_save_file), true);
    (void)once;
    s.running.store(true);
    // With --save the text is kept from the start, until the file's name is known.
    if (options.on) s.sys.push(SysEvent{SysEvent::file_on, steady_us()});
    s.thread = std::thread(thread_main, std::ref(s));
}

void Hearing::on_air(nearend::Transcript::OnAir where) {
    std::lock_guard<std::mutex> g(s_->air_m);
    s_->on_air = std::move(where);
}

Ear* Hearing::ear() { return &s_->ear; }
nearend::AudioTap* Hearing::tap() { return &s_->tap; }

void Hearing::stop() noexcept {
    State& s = *s_;
    if (!s.running.load() || !s.thread.joinable()) return;
    s.quit.store(true);
    bool done;
    {
        std::unique_lock<std::mutex> g(s.done_m);
        done = s.done_cv.wait_for(g, std::chrono::milliseconds(500), [&] { return s.done; });
    }
    if (done)
        s.thread.join();
    else
        s.thread.detach();  // a disk that does not answer: the program ends without it
    s.running.store(false);
}

bool Hearing::running() const { return s_->running.load(); }

void Hearing::keyed(std::int64_t t_us, int mcr, int skorost) {
    if (!running()) return;
    SysEvent e{SysEvent::mcr, t_us};
    e.a = mcr;
    e.b = skorost;
    s_->sys.push(e);
}

void Hearing::switches(std::int64_t t_us, const nearend::LineSwitches& sw) {
    if (!running()) return;
    SysEvent e{SysEvent::switches, t_us};
    e.sw = sw;
    s_->sys.push(e);
}

bool Hearing::save_state(const char* save_fn) {
    State& s = *s_;
    if (!running()) return false;
    if (!s.asked) {
        s.asked = true;
        if (s.options.on) {
            SysEvent e = opened(s, save_fn);
            s.sys.push(e);
            s.on.store(e.kind == SysEvent::file_on);
        }
    }
    return s.on.load();
}

bool Hearing::save_switch(const char* save_fn) {
    State& s = *s_;
    if (!running()) return false;
    s.asked = true;
    if (s.on.load()) {
        s.sys.push(SysEvent(SysEvent::file_off, steady_us()));
        s.on.store(false);
        return false;
    }
    SysEvent e = opened(s, save_fn);
    if (e.kind != SysEvent::file_on) return false;
    s.sys.push(e);
    s.on.store(true);
    return true;
}

std::uint64_t Hearing::generation() const { return s_->generation.load(); }

std::vector<nearend::Transcript::Line> Hearing::last_lines(std::size_t n) const {
    State& s = *s_;
    std::lock_guard<std::mutex> g(s.view_m);
    if (s.lines.size() <= n) return s.lines;
    return std::vector<nearend::Transcript::Line>(s.lines.end() - static_cast<std::ptrdiff_t>(n), s.lines.end());
}

std::string Hearing::save_label() const {
    State& s = *s_;
    std::lock_guard<std::mutex> g(s.view_m);
    return s.label;
}

std::string Hearing::notice(std::int64_t now_us) const {
    State& s = *s_;
    std::lock_guard<std::mutex> g(s.view_m);
    return !s.notice.empty() && now_us - s.notice_at < kNoticeUs ? s.notice : "";
}

std::vector<std::string> Hearing::messages() const {
    State& s = *s_;
    std::lock_guard<std::mutex> g(s.view_m);
    return s.messages;
}

}  // namespace host
