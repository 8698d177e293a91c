// The rig thread (rig.h): the reads and the retries of a rig that does not
// answer, the QSY key's dial, push-to-talk.
// In: the link to the rig, the QSY key's dial, push-to-talk
// Out: the rig's view under a lock held for a copy, and the messages
// Called by: the terminal program's main, the drawing thread, the band map,
//   the backend and push-to-talk (rig.h has the list)
//
// The link's lock is held for one exchange with the rig at a time, by the
// rig thread or the push-to-talk thread.
#include "host/rig.h"

#include <chrono>

#include "host/fatal.h"
#include "host/timing.h"

namespace host {

namespace {

// The rig every ending releases (one in the program).
std::atomic<Rig*> ending_rig{nullptr};
void release_ending_rig() noexcept {
    if (Rig* r = ending_rig.load()) r->release();
}

std::string dial_text(const nearend::Dial& d) { return nearend::khz_text(d.hz) + " kHz " + d.mode; }

}  // namespace

std::unique_ptr<Rig> Rig::start(const RigSpec& spec, modem::Tones tones, Say say, std::string& error) {
    std::unique_ptr<Rig> r(new Rig(spec, tones, std::move(say)));
    if (!r->link_.valid()) {
        error = "--rig: Hamlib knows no rig model " + std::to_string(spec.model) + " (rigctl -l lists them)";
        return nullptr;
    }
    static bool once = (on_exit_cleanup(&release_ending_rig), true);
    (void)once;
    ending_rig.store(r.get());
    {
        std::lock_guard<std::mutex> g(r->m_);
        r->view_.rig = true;
    }
    r->thread_ = std::thread([p = r.get()] { p->run(); });
    return r;
}

Rig::Rig(const RigSpec& spec, modem::Tones tones, Say say) : link_(spec), tones_(tones), say_(std::move(say)) {}

Rig::~Rig() {
    {
        std::lock_guard<std::mutex> g(m_);
        quit_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
    release();
    Rig* self = this;
    ending_rig.compare_exchange_strong(self, nullptr);
    std::lock_guard<std::timed_mutex> g(link_m_);
    link_.close();
}

nearend::RigView Rig::view() const {
    std::lock_guard<std::mutex> g(m_);
    return view_;
}

nearend::RadioView Rig::radio() const {
    nearend::RadioView r;
    r.rig = view();
    if (r.rig.answering) r.air = nearend::AirFrequency(r.rig.dial, tones_.mark);
    return r;
}

void Rig::publish(const nearend::RigView& v) {
    {
        std::lock_guard<std::mutex> g(m_);
        view_ = v;
    }
    answering_.store(v.answering);
    generation_.fetch_add(1);
}

bool Rig::tune(double dial_hz, std::string& why) {
    if (!answering_.load()) return why = "rig: no answer: the dial stays where it is", false;
    {
        std::lock_guard<std::mutex> g(m_);
        tune_to_ = dial_hz;
    }
    cv_.notify_all();
    return true;
}

void Rig::lost(const std::string& why) {
    link_.close();
    nearend::RigView v = view();
    v.answering = false;
    publish(v);
    cv_.notify_all();  // the rig thread says so and tries again
}

bool Rig::ptt(bool on, std::string& why) {
    if (released_.load()) return true;  // the ending's release is the last command
    if (ptt_exchange(on, why)) return true;
    say_(why);
    return false;
}

bool Rig::ptt_exchange(bool on, std::string& why) {
    const char* const unconfirmed = "rig: no answer: push-to-talk off is not confirmed, the transmitter may still be on";
    if (on && !answering_.load()) return why = "rig: no answer: the transmission is not keyed", false;
    // An off while the rig does not answer waits for nothing (the rig thread
    // may be held up reaching it): it is owed, and sent first once it answers.
    if (!on && !answering_.load()) {
        if (!ptt_on_.load() && !ptt_off_owed_.load()) return true;
        ptt_off_owed_.store(true);
        return why = unconfirmed, false;
    }
    std::lock_guard<std::timed_mutex> g(link_m_);
    if (released_.load()) return true;
    if (!link_.is_open()) {
        if (on) return why = "rig: no answer: the transmission is not keyed", false;
        if (!ptt_on_.load() && !ptt_off_owed_.load()) return true;
        ptt_off_owed_.store(true);
        return why = unconfirmed, false;
    }
    if (link_.set_ptt(on, why)) {
        ptt_on_ = on;
        if (!on) ptt_off_owed_ = false;
        return true;
    }
    if (link_.refused()) {
        // A rig that answers and does not take push-to-talk: never keyed by it.
        if (on) why = "rig: the transmission is not keyed: " + why;
        return false;
    }
    if (on) {
        // It may have keyed without answering: it is told off at once, and
        // again until it takes it.
        std::string ignored;
        ptt_off_owed_ = !link_.set_ptt(false, ignored);
        ptt_on_ = false;
        why = "rig: the transmission is not keyed: " + why;
    } else {
        ptt_off_owed_ = true;
        why = "rig: push-to-talk off is not confirmed, the transmitter may still be on: " + why;
    }
    lost(why);
    return false;
}

void Rig::release() noexcept {
    released_.store(true);
    // A command stuck in a rig that is gone is waited for at most 2 s.
    const bool locked = link_m_.try_lock_for(std::chrono::seconds(2));
    if (link_.is_open() && (ptt_on_ || ptt_off_owed_)) {
        std::string ignored;
        if (link_.set_ptt(false, ignored)) ptt_on_.store(false), ptt_off_owed_.store(false);
    }
    if (locked) link_m_.unlock();
}

void Rig::run() {
    block_ending_signals();
    std::string mode_warned;  // the mode the tones' sense was last held against
    std::int64_t backoff = kFirstRetryUs;
    std::int64_t next = 0;  // the next exchange with the rig
    bool told_lost = false;  // the operator knows it does not answer
    bool was_answering = false;
    for (;;) {
        double tune = 0;
        {
            std::unique_lock<std::mutex> lk(m_);
            const auto until = std::chrono::steady_clock::time_point(std::chrono::microseconds(next));
            cv_.wait_until(lk, until, [&] {
                return quit_ || tune_to_ > 0 || (was_answering && !answering_.load());
            });
            if (quit_) return;
            tune = tune_to_;
            tune_to_ = 0;
        }
        const bool dropped = was_answering && !answering_.load();  // push-to-talk found it gone
        if (tune == 0 && !dropped && steady_us() < next) continue;

        std::string why;
        nearend::Dial d;
        bool ok = true, off_confirmed = false;
        {
            std::lock_guard<std::timed_mutex> g(link_m_);
            if (released_.load()) return;
            if (!link_.is_open()) ok = link_.open(why);
            if (ok && ptt_off_owed_) {
                ok = link_.set_ptt(false, why);
                if (ok) ptt_on_.store(false), ptt_off_owed_.store(false), off_confirmed = true;
            }
            if (ok && tune > 0) ok = link_.set_dial(tune, why);
            if (ok) ok = link_.read(d, why);
            if (!ok) link_.close();
        }
        nearend::RigView v = view();
        if (ok) {
            if (told_lost) say_("rig: answers again, " + dial_text(d));
            if (off_confirmed) say_("rig: push-to-talk off, confirmed");
            told_lost = false;
            backoff = kFirstRetryUs;
            next = steady_us() + kPollUs;
            v.answering = true;
            v.dial = d;
            if (d.mode != mode_warned) {
                mode_warned = d.mode;
                const std::string w = nearend::mark_sense_warning(d, tones_.mark, tones_.space);
                if (!w.empty()) say_(w);
            }
        } else {
            if (!told_lost) say_("rig: no answer: " + why);
            told_lost = true;
            next = steady_us() + backoff;
            backoff = std::min(backoff * 2, kLongestRetryUs);
            v.answering = false;  // the dial as last read stays for the figures already shown
        }
        was_answering = v.answering;
        publish(v);
    }
}

}  // namespace host
