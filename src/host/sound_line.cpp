// The sound lines' shared part (sound_line.h): the receiver fed and read,
// the writes stamped on the keying clock and rendered, push-to-talk keyed
// and released by what is played.
// In: the program's register reads, writes and delays, the received audio,
//   the device's demand for audio
// Out: the received level at its time, the keying as audio, push-to-talk
// Called by: the host backend through HostLine; alsa_line.cpp,
//   wav_line.cpp and sdr_line.cpp, whose threads bring and take the audio
#include "host/sound_line.h"
#include "host/fatal.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <limits>

namespace host {

namespace {

modem::RxConfig at_rate(modem::RxConfig c, double rate) {
    c.sample_rate = rate;
    return c;
}

modem::TxSound tx_sound(const SoundOptions& o, double rate) {
    return {.sample_rate = rate, .mark_hz = o.rx.mark_hz, .space_hz = o.rx.space_hz, .level_db = o.tx_level_db,
            .lead_ms = o.tx_lead_ms, .tail_ms = o.ptt_tail_ms};
}

// A live stream whose samples fall this far behind the steady clock lost
// some (an overrun): silence takes their place.
constexpr double kLostUs = 100000;
// The drift of the device's clock is followed at most this fast (a
// thousandth: element lengths change by no more than 0.1 %).
constexpr double kSlew = 0.001;
// The arrivals of the blocks are late by the scheduling of the thread and
// by how the device hands its data on; the earliest of a window is the
// device's clock.
constexpr double kWindowUs = 2e6;
// For this long after the first block every earlier arrival moves the
// anchor at once.
constexpr double kAnchorUs = 2e6;
// A backlog of level changes nobody reads (a long transmission) is kept
// no longer than this.
constexpr std::size_t kMaxBacklog = 8192;
// How often the push-to-talk port is looked at between its commands: a USB
// adapter pulled out in the middle of a transmission stops it this soon.
constexpr std::int64_t kPttCheckUs = 100000;
// The playing thread has not told yet where the device stands.
constexpr std::int64_t kNoBase = std::numeric_limits<std::int64_t>::min();

// The line every ending releases (one at a time in the program).
std::atomic<SoundLine*> active_line{nullptr};
void release_active() noexcept {
    if (SoundLine* l = active_line.load()) l->release();
}

}  // namespace

SoundLine::SoundLine(const SoundOptions& o, const nearend::ReceiverHooks& hooks, double rx_rate, double tx_rate,
                     std::unique_ptr<Ptt> ptt, std::string sink, Ear* ear)
    : o_(o),
      sink_(std::move(sink)),
      ear_(ear),
      rx_rate_(rx_rate),
      tx_rate_(tx_rate),
      t0_(steady_us()),
      rx_(at_rate(o.rx, rx_rate), hooks),
      tuning_(hooks.tuning),
      tx_(tx_sound(o, tx_rate)),
      play_base_(kNoBase),
      ptt_(std::move(ptt)) {
    static bool once = (on_exit_cleanup(&release_active), true);
    (void)once;
    active_line.store(this);
    ptt_thread_ = std::thread([this] { run_ptt(); });
}

SoundLine::~SoundLine() {
    SoundLine* self = this;
    active_line.compare_exchange_strong(self, nullptr);
    stop_ptt();
}

void SoundLine::stop_ptt() {
    {
        std::lock_guard<std::mutex> g(ptt_mu_);
        ptt_quit_ = true;
    }
    ptt_cv_.notify_all();
    if (ptt_thread_.joinable()) ptt_thread_.join();
}

// --- The program's thread.

void SoundLine::begin() {
    if (first_use_ && !started_.load(std::memory_order_relaxed)) {
        t0_.store(steady_us(), std::memory_order_release);
        started_.store(true, std::memory_order_release);
    }
}

int SoundLine::msr(int) {
    begin();
    const std::int64_t now = line_us();
    while (const Change* c = changes_.peek()) {
        if (c->t_us > now) break;
        level_ = c->level;
        changes_.pop();
    }
    return level_ ? 0x10 : 0x00;
}

void SoundLine::speed(int skorost) {
    skorost_ = skorost;
    skorost_req_.store(skorost, std::memory_order_release);
}

void SoundLine::wait_change(std::int64_t timeout_us) {
    begin();
    const std::int64_t t0 = t0_.load(std::memory_order_acquire);
    const std::int64_t now = steady_us();
    std::int64_t until = now + std::min<std::int64_t>(timeout_us, 20000);
    if (const Change* c = changes_.peek()) {
        until = std::min(until, c->t_us + t0 - 200);
    } else {
        // No change can come before the settled time; one decided later than
        // that lies well ahead (the receiver decides each change long before
        // it is due). With the audio not there yet, a short sleep.
        const std::int64_t settled = settled_.load(std::memory_order_acquire) + t0;
        if (settled > now) until = std::min(until, settled);
    }
    if (until <= steady_us()) return;
    // steady_us() is CLOCK_MONOTONIC in microseconds.
    timespec ts{static_cast<time_t>(until / 1000000), static_cast<long>(until % 1000000) * 1000};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

std::int64_t SoundLine::delay_deadline(std::int64_t deadline_us, unsigned ms) {
    begin();
    return clock_.delay(steady_us(), ms, deadline_us);
}

// RTS goes on: push-to-talk on, and the transmission stamped a fixed
// stretch ahead of the audio rendered so far; the transmitter plays the
// lead-in from there and the keying after it.
void SoundLine::start_keying(std::int64_t now) {
    const std::int64_t line = now - t0_.load(std::memory_order_relaxed);
    std::int64_t on = line + tx_offset_.load(std::memory_order_acquire) + kAheadUs;
    on = std::max(on, last_stamp_);
    shift_ = on - line;
    level_since_ = now;
    tx_end_.store(-1, std::memory_order_release);
}

void SoundLine::mcr(int, int value) {
    begin();
    value &= 3;
    const std::int64_t now = steady_us();
    const std::int64_t t0 = t0_.load(std::memory_order_relaxed);
    const bool rts = value & 2, was = mcr_ & 2;
    const std::int64_t k = clock_.write(now, value);
    if (rts && !was) start_keying(now);
    const bool keying = rts || was;  // this write belongs to a transmission
    std::int64_t stamp;
    if (keying) {
        stamp = k - t0 + shift_;
        // The audio must not have passed the stamp. A device whose clock
        // runs fast, or a program far behind, narrows the margin: it is
        // widened again where a stop element or the idle mark ends (a
        // longer stop reads the same), or at once when it is nearly gone.
        const std::int64_t ahead = stamp + static_cast<std::int64_t>(o_.tx_lead_ms) * 1000 -
                                   (now - t0 + tx_offset_.load(std::memory_order_acquire));
        const bool ends_mark = (mcr_ & 1) == mark_dtr_ && (value & 1) != mark_dtr_ &&
                               k - level_since_ >= 3000LL * skorost_ - 500;
        if (ahead < kAheadUs / 10 || (ahead < kAheadUs / 2 && ends_mark)) {
            shift_ += kAheadUs - ahead;
            stamp = k - t0 + shift_;
        }
    } else {
        stamp = now - t0 + tx_offset_.load(std::memory_order_acquire) + kAheadUs;
    }
    stamp = std::max(stamp, last_stamp_);
    last_stamp_ = stamp;
    if ((value & 1) != (mcr_ & 1)) level_since_ = k;
    if (was && !rts) {
        mark_dtr_ = mcr_ & 1;  // the keyer ends a transmission at its mark
        tx_end_at_.store(now, std::memory_order_relaxed);
        tx_end_.store(stamp, std::memory_order_release);
    }
    // A full queue (a device that stopped taking audio) drops the write:
    // the program never waits for the sound card.
    writes_.push({stamp, value});
    mcr_ = value;
}

void SoundLine::release() noexcept {
    silent_.store(true);
    ptt_->release();
}

bool SoundLine::failed(std::string& why) {
    if (!dead_.load(std::memory_order_acquire)) return false;
    std::lock_guard<std::mutex> g(fault_mu_);
    why = fault_;
    return true;
}

// --- The receiving thread.

void SoundLine::take_speed() {
    if (int s = skorost_req_.exchange(0, std::memory_order_acq_rel)) rx_.set_skorost(s);
}

void SoundLine::captured(const float* x, std::size_t n, std::int64_t last_us) {
    if (n == 0) return;
    take_speed();
    const double per = 1e6 / rx_rate_;
    const double first = static_cast<double>(last_us) - (n - 1) * per;
    if (!anchored_) {
        anchored_ = true;
        anchor_us_ = first;
        adj_us_ = win_min_ = prev_min_ = 0;
        win_end_ = first + kWindowUs;
    }
    double e = first - (anchor_us_ + count_ * per);
    if (e - adj_us_ > kLostUs) {
        const auto lost = static_cast<std::int64_t>((e - adj_us_) / per);
        pad_.assign(static_cast<std::size_t>(lost), 0.0f);
        rx_.push(pad_.data(), pad_.size());
        count_ += lost;
        e -= lost * per;
    }
    win_min_ = std::min(win_min_, e);
    if (first >= win_end_) {
        prev_min_ = win_min_;
        win_min_ = e;
        win_end_ = first + kWindowUs;
    }
    if (first - anchor_us_ < kAnchorUs) {
        adj_us_ = std::min(adj_us_, e);
    } else {
        const double step = kSlew * n * per;
        adj_us_ += std::clamp(std::min(prev_min_, win_min_) - adj_us_, -step, step);
    }
    rx_.push(x, n);
    count_ += static_cast<std::int64_t>(n);
    hand_on_changes(static_cast<std::int64_t>(std::llround(anchor_us_ + adj_us_)) -
                    t0_.load(std::memory_order_relaxed));
}

void SoundLine::play_file(modem::Audio a, nearend::AudioReceiver::Path path) {
    rx_.play_through(std::move(path));
    rx_.play(std::move(a), nearend::AudioReceiver::kEndless);
}

void SoundLine::play_until(std::int64_t t_us) {
    take_speed();
    rx_.play_until(t_us);
    hand_on_changes(0);
}

// The receiver's changes, on its own time, onto the line's clock and to the
// program's thread.
void SoundLine::hand_on_changes(std::int64_t offset_us) {
    while (!overflow_.empty() && changes_.push(overflow_.front())) overflow_.pop_front();
    for (;;) {
        const std::int64_t t = rx_.next_change(cursor_);
        if (t == farend::kNever) break;
        const int level = rx_.cts(t);
        cursor_ = t;
        if (level == rx_level_) {
            // Nothing was due up to t: that far the audio is settled.
            settled_.store(t + offset_us, std::memory_order_release);
            break;
        }
        rx_level_ = level;
        const Change c{t + offset_us, level};
        if (!overflow_.empty() || !changes_.push(c)) overflow_.push_back(c);
    }
    // The program reads no level while it transmits; of a long backlog the
    // oldest pairs go (two changes in a row leave the level as it was).
    while (overflow_.size() > kMaxBacklog) overflow_.erase(overflow_.begin(), overflow_.begin() + 2);
}

// --- The playing thread.

void SoundLine::render(std::size_t n, std::vector<float>& out) {
    // The transmit tones follow the tuning between transmissions, never
    // inside one.
    if (modem::TuningPoint* tp = tuning_; tp && !tx_.sounding() && !rts_handed_) {
        if (const std::uint64_t g = tp->tune_generation(); g != tx_tuned_) {
            const modem::Tones t = tp->transmit();
            tx_.set_tones(t.mark, t.space);
            tx_tuned_ = g;
        }
    }
    while (const Write* w = writes_.peek()) {
        const Write wr = *w;
        writes_.pop();
        tx_.mcr(wr.t_us, wr.value);
        const bool rts = wr.value & 2;
        if (rts && !rts_handed_) {
            {
                std::lock_guard<std::mutex> g(ptt_mu_);
                ptt_want_ = true;
                ptt_off_at_ = 0;
            }
            ptt_cv_.notify_all();
        }
        rts_handed_ = rts;
        handed_to_ = wr.t_us;
    }
    if (drop_until_.load(std::memory_order_acquire) >= 0) drop_released_audio();
    const bool muted = drop_until_.load(std::memory_order_acquire) >= 0;
    const std::size_t from = out.size();
    tx_.render(n, out);
    // A refused transmission goes out nowhere either (a VOX would key on it).
    if (muted || silent_.load(std::memory_order_relaxed) || refused_.load(std::memory_order_acquire))
        std::fill(out.begin() + static_cast<std::ptrdiff_t>(from), out.end(), 0.0f);
    // Where the audio stands against the line's clock, just after a
    // rendering; between renderings only once a device that takes nothing
    // has left the last figure stale.
    const std::int64_t now = line_us();
    if (n > 0 || now - published_ > 4 * kAheadUs / 5) {
        tx_offset_.store(static_cast<std::int64_t>(std::floor(tx_.rendered() * 1e6 / tx_rate_)) - now,
                         std::memory_order_release);
        published_ = now;
    }
}

// A transmission released unplayed: once its RTS off has been handed on,
// the transmitter renders past its end into nothing (and stops where the
// next one opens), and the line plays on from there.
void SoundLine::drop_released_audio() {
    const std::int64_t until = drop_until_.load(std::memory_order_acquire);
    if (handed_to_ < until) return;  // its end is still on the way: silence meanwhile
    const std::int64_t past = tx_.sample_at(until + static_cast<std::int64_t>(o_.tx_lead_ms) * 1000);
    while (tx_.rendered() < past) {
        dropped_.clear();
        tx_.render(static_cast<std::size_t>(std::min<std::int64_t>(past - tx_.rendered(), 4800)), dropped_);
    }
    // Opened late, it may still be on the air; then its edge.
    for (bool closed = false;;) {
        closed = closed || !tx_.transmitting();
        if (closed && (!tx_.sounding() || tx_.transmitting())) break;
        dropped_.clear();
        tx_.render(48, dropped_);
    }
    drop_until_.store(-1, std::memory_order_release);
}

void SoundLine::played(std::int64_t next_us) {
    play_base_.store(next_us - static_cast<std::int64_t>(std::llround(tx_.rendered() * 1e6 / tx_rate_)),
                     std::memory_order_release);
    if (rts_handed_ || tx_.sounding()) return;
    const std::int64_t last = tx_.last_audible();
    if (last < 0 || last == released_audible_) return;
    released_audible_ = last;
    // The sample after the last audible one leaves the device at gone_us.
    const std::int64_t gone_us =
        next_us - static_cast<std::int64_t>(std::llround((tx_.rendered() - last - 1) * 1e6 / tx_rate_));
    {
        std::lock_guard<std::mutex> g(ptt_mu_);
        ptt_want_ = false;
        ptt_off_at_ = gone_us + static_cast<std::int64_t>(o_.ptt_tail_ms) * 1000;
    }
    ptt_cv_.notify_all();
}

// --- Either helper thread.

void SoundLine::fault(const std::string& why) {
    {
        std::lock_guard<std::mutex> g(fault_mu_);
        if (!fault_.empty()) return;
        fault_ = why;
    }
    silent_.store(true);
    {
        std::lock_guard<std::mutex> g(ptt_mu_);
        ptt_want_ = false;
        ptt_off_at_ = 0;
    }
    dead_.store(true, std::memory_order_release);
    ptt_cv_.notify_all();
}

// The end of the last transmission played as the device ran when it last
// took audio, and not before the keyer ended it; then the tail, then the
// grace.
std::int64_t SoundLine::overdue_at() const {
    const std::int64_t end = tx_end_.load(std::memory_order_acquire);
    if (end < 0) return std::numeric_limits<std::int64_t>::max();
    std::int64_t due = tx_end_at_.load(std::memory_order_relaxed);
    // The transmitter plays a write its stamp and the lead-in after the transmission's start.
    if (const std::int64_t base = play_base_.load(std::memory_order_acquire); base != kNoBase)
        due = std::max(due, base + end + static_cast<std::int64_t>(o_.tx_lead_ms) * 1000);
    const auto edge_us = static_cast<std::int64_t>(modem::TxSound::kEdgeS * 1e6);
    return due + edge_us + static_cast<std::int64_t>(o_.ptt_tail_ms) * 1000 + kOverdueUs;
}

// --- The push-to-talk thread: keys as the playing thread asks, releases at
// the time it names, at once when the device fails, and at the end. A port
// or rig that does not take a command, or a port that is gone, fails the
// line: the audio stops and the program ends with the reason. A Ptt that
// refuses (the rig of --rig, not answering) refuses that transmission
// alone: nothing keyed, its audio silent, the next one tried afresh. A
// transmission whose end the device has not played when it is overdue is
// released without it, and the line goes on.
void SoundLine::run_ptt() {
    block_ending_signals();
    bool on = false;
    bool refused = false;  // this transmission was refused
    std::string why;
    std::int64_t next_check = steady_us() + kPttCheckUs;
    std::unique_lock<std::mutex> lk(ptt_mu_);
    // Runs one push-to-talk call with the lock let go; false when it did not take.
    auto call = [&](auto f) {
        lk.unlock();
        const bool ok = f();
        if (!ok && !ptt_->refuses()) fault(why);
        lk.lock();
        return ok;
    };
    for (;;) {
        const bool gone = dead_.load(std::memory_order_acquire) || silent_.load(std::memory_order_acquire);
        if (!ptt_want_ && refused) {
            refused = false;  // that transmission is over
            refused_.store(false, std::memory_order_release);
        }
        const bool want = ptt_want_ && !gone && !ptt_quit_ && !refused;
        if (on && !want && (gone || ptt_quit_ || refused || steady_us() >= ptt_off_at_)) {
            on = false;
            call([&] { return ptt_->set(false, why); });
            continue;
        }
        if (want && !on) {
            on = call([&] { return ptt_->set(true, why); });
            if (!on && ptt_->refuses()) {
                refused = true;
                refused_.store(true, std::memory_order_release);
            }
            continue;
        }
        if (ptt_quit_) break;
        if (on && want && steady_us() >= overdue_at()) {
            ptt_want_ = false;
            drop_until_.store(tx_end_.load(std::memory_order_acquire), std::memory_order_release);
            on = false;
            call([&] { return ptt_->set(false, why); });
            if (ear_) {
                lk.unlock();
                ear_->say("vesnokat: push-to-talk released: " + sink_ + " stopped playing the transmission");
                lk.lock();
            }
            continue;
        }
        if (steady_us() >= next_check) {
            next_check = steady_us() + kPttCheckUs;
            if (!gone) call([&] { return ptt_->check(why); });
            continue;
        }
        const std::int64_t until = !on ? next_check
                                   : want  ? std::min(next_check, overdue_at())
                                           : std::min(next_check, ptt_off_at_);
        ptt_cv_.wait_until(lk, std::chrono::steady_clock::time_point(std::chrono::microseconds(until)));
    }
    lk.unlock();
    ptt_->release();
}

}  // namespace host
