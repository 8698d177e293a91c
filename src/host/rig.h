// The rig thread (Rig): the rig's dial and mode read twice a second over
// its one Hamlib connection, the QSY key's dial set, push-to-talk keyed.
// In: --rig (its Hamlib connection, rig_link.h), the QSY key's new dial,
//   push-to-talk from the sound line (--ptt rig)
// Out: the rig's dial and mode as last read, whether it answers, and
//   messages for the operator
// Called by: the terminal program's main (tools/vesnokat/main.cpp), which
//   starts it before the line and hands it to whoever shows or uses the
//   frequency: the drawing thread (host/terminal.h), the band map
//   (host/band_map.cpp), the hearing's direction lines, the backend's band
//   offer at F11 (host/host_backend.cpp), push-to-talk (host/ptt.cpp,
//   through host/line_options.h)
//
// One Hamlib connection serves all of it, under one lock. The thread asks
// the rig for its frequency and mode twice a second, and at once after the
// program has set the dial; nothing else ever waits for the rig but the
// push-to-talk thread, for its own command. A rig that stops answering is
// said once, shown as "rig: no answer", and its link opened again after
// 0.5, 1, 2 and then every 4 s until it answers, which is said too.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "host/rig_link.h"
#include "modem/spectrum.h"
#include "nearend/radio_frequency.h"

namespace host {

class Rig {
public:
    using Say = std::function<void(const std::string&)>;
    static constexpr std::int64_t kPollUs = 500000;
    static constexpr std::int64_t kFirstRetryUs = 500000;
    static constexpr std::int64_t kLongestRetryUs = 4000000;

    // Starts the thread, which opens the link (a rig that cannot be reached
    // yet is tried again as above). nullptr with a message when Hamlib
    // knows no such model. `tones`: the operator's configured pair, whose
    // mark the rig's RTTY modes stand the dial on, and whose sense the
    // rig's sideband is held against (a disagreement is said once, each
    // time the mode comes to disagree). `say` gets each message, from the
    // rig thread or the push-to-talk thread.
    static std::unique_ptr<Rig> start(const RigSpec& spec, modem::Tones tones, Say say, std::string& error);
    // Ends the thread; push-to-talk released, the link closed.
    ~Rig();

    nearend::RigView view() const;
    // The view, and the radio frequencies of its dial while it answers.
    nearend::RadioView radio() const;
    modem::Tones tones() const { return tones_; }
    // Moves on whenever view() would give something else.
    std::uint64_t generation() const { return generation_.load(); }

    // The QSY: the dial to set, at once, by the rig thread. False with the
    // reason when the rig does not answer now (nothing is asked of it).
    bool tune(double dial_hz, std::string& why);

    // Push-to-talk through the same connection, from the push-to-talk
    // thread; waits for the rig's answer (a poll under way first). On:
    // refused, with the reason, while the rig does not answer, and when it
    // does not take the command (then it is also told off, in case it
    // keyed without answering). Off: a rig that does not take it is told
    // again by the rig thread until it does, and the operator is told that
    // the transmitter may still be on. True when the rig took it; the
    // reason of a false is said too.
    bool ptt(bool on, std::string& why);
    // Every ending: push-to-talk off (if it was on or unconfirmed), the
    // last command. Waits at most 2 s for a command under way. Hamlib's
    // call is not signal-safe and is tried anyway, as the last chance.
    void release() noexcept;

private:
    Rig(const RigSpec& spec, modem::Tones tones, Say say);
    void run();
    bool ptt_exchange(bool on, std::string& why);
    void lost(const std::string& why);  // holds link_m_
    void publish(const nearend::RigView& v);

    RigLink link_;
    const modem::Tones tones_;
    Say say_;
    std::thread thread_;

    // The link (its lock held for one exchange with the rig), and the state
    // of push-to-talk, which only the rig thread and push-to-talk touch.
    std::timed_mutex link_m_;
    std::atomic<bool> ptt_on_{false};        // the rig was last told on
    std::atomic<bool> ptt_off_owed_{false};  // an off the rig did not take

    // What the others read, and the thread's wake-up.
    mutable std::mutex m_;
    std::condition_variable cv_;
    nearend::RigView view_;
    double tune_to_ = 0;  // a dial to set, 0 for none
    bool quit_ = false;
    std::atomic<bool> answering_{false};
    std::atomic<bool> released_{false};
    std::atomic<std::uint64_t> generation_{0};
};

}  // namespace host
