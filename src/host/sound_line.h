// What the sound lines share (SoundLine): the receive path on the steady
// clock, the keying rendered as audio, push-to-talk.
// In: the program's register accesses and delays (its thread), the
//   received audio (the thread that brings it) and the device's demand for
//   audio (the thread that plays it)
// Out: the received level, the keying rendered as audio, push-to-talk
// Called by: the host backend, through HostLine; the base of the ALSA line
//   (alsa_line.cpp), the wav line (wav_line.cpp) and the SDR line
//   (sdr_line.cpp)
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "nearend/audio_receiver.h"
#include "host/handoff.h"
#include "host/host_line.h"
#include "host/line_options.h"
#include "host/ptt.h"
#include "host/timing.h"
#include "modem/audio_file.h"
#include "modem/modulator.h"
#include "modem/transmitter.h"

namespace host {

// Three threads meet here, and none waits for another:
//
// - The program's thread reads the level (msr), keys (mcr) and asks how
//   long its delays last (delay_deadline). It only reads what the others
//   published and hands its writes on through a Handoff.
// - The receiving thread (the capture, or the file's player) gives the
//   audio to the receiver and publishes each level change at its time on
//   the line's clock.
// - The playing thread renders the keying and tells when each sample
//   leaves the device; from that it keys and releases push-to-talk, which
//   a thread of its own switches (a rig's command can take tens of
//   milliseconds).
//
// Push-to-talk follows what the device really plays, and a device that
// stops taking audio does not hold it: a little after a transmission's
// end was due to play (as the device ran before it stopped), push-to-talk
// is released with a message, the rest of that transmission is never
// played (late and unkeyed it would still reach a transmitter keyed by
// its audio), and the line goes on.
//
// The keying is exact: while the program transmits, its delays are timed
// on a keying clock (modem::KeyingClock) that advances by exactly what each
// delay asked for, and every register write is stamped with that clock. A
// late wake-up of the program's thread makes its write late but not its
// stamp, and the next delay ends on time again. The audio renders the
// stamps through modem::Transmitter (the lead-in, the edges, the level), a
// fixed stretch after the program (kAheadUs, plus the lead-in), so each
// element in the audio is exactly as long as the keyer asked, and sounds as
// the simulator's --tx-wav renders it.
class SoundLine : public HostLine {
public:
    ~SoundLine() override;
    bool init(int, int, std::string&) override { return true; }
    int msr(int) override;
    void mcr(int, int value) override;
    void speed(int skorost) override;
    void wait_change(std::int64_t timeout_us) override;
    std::int64_t delay_deadline(std::int64_t deadline_us, unsigned ms) override;
    // Async-signal-safe: the playing thread sees the flag and plays silence.
    void release() noexcept override;
    bool failed(std::string& why) override;

protected:
    // The receiver is made with hooks; between transmissions the keying
    // takes the transmit tones of the hooks' tuning point. Messages go to
    // ear; sink names where the keying goes in them ("the sound card hw:1").
    SoundLine(const SoundOptions& o, const nearend::ReceiverHooks& hooks, double rx_rate, double tx_rate,
              std::unique_ptr<Ptt> ptt, std::string sink = "the keying", Ear* ear = nullptr);

    // The line's clock: microseconds from t0 on the steady clock.
    std::int64_t line_us() const { return steady_us() - t0_.load(std::memory_order_acquire); }
    // A file line's clock starts when the program first uses the line
    // (after the splash), so that a file is not half played before anyone
    // listens; live audio runs from the start.
    void wait_for_first_use() { first_use_ = true; }
    bool in_use() const { return !first_use_ || started_.load(std::memory_order_acquire); }

    // --- The receiving thread.
    // Live audio: a block whose last sample was captured at last_us on the
    // steady clock. The first block anchors the receive timeline, the
    // sample count carries it on; a stream that falls behind the clock
    // (samples lost in an overrun) is filled with silence, and the slow
    // drift of the device's clock against the steady clock is followed.
    void captured(const float* x, std::size_t n, std::int64_t last_us);
    // A file: played from line time 0, silence after its end; through
    // `path` where one is given (the recording heard on the rig's dial).
    void play_file(modem::Audio a, nearend::AudioReceiver::Path path = {});
    void play_until(std::int64_t line_us);

    // --- The playing thread.
    // Appends about n samples of the keying (silence after release()).
    void render(std::size_t n, std::vector<float>& out);
    // The next sample to render leaves the device at next_us on the
    // steady clock; push-to-talk is released from this.
    void played(std::int64_t next_us);

    // --- Either helper thread: the device failed. Push-to-talk is released
    // at once; the program is told at its next check and ends.
    void fault(const std::string& why);
    bool dead() const { return dead_.load(std::memory_order_acquire); }
    // Stops the push-to-talk thread, the transmitter released; the derived
    // line calls it once its own threads are stopped.
    void stop_ptt();

    std::atomic<bool> silent_{false};

private:
    struct Change {
        std::int64_t t_us;  // line time
        int level;
    };
    struct Write {
        std::int64_t t_us;  // the modulator's time
        int value;
    };
    void begin();
    void take_speed();
    void hand_on_changes(std::int64_t offset_us);
    void run_ptt();
    void start_keying(std::int64_t now);
    // When push-to-talk is released for a transmission whose end has not
    // played; far off while none is due.
    std::int64_t overdue_at() const;
    void drop_released_audio();

    // How far ahead of the audio rendered so far a transmission's first
    // write is stamped: room for the program's thread to be late, and for
    // the playing thread's next rendering.
    static constexpr std::int64_t kAheadUs = 100000;
    // How long past its due time a transmission's end may take to play
    // before push-to-talk is released without it.
    static constexpr std::int64_t kOverdueUs = 500000;
    const SoundOptions o_;
    const std::string sink_;
    Ear* const ear_;
    const double rx_rate_, tx_rate_;
    std::atomic<std::int64_t> t0_;
    bool first_use_ = false;
    std::atomic<bool> started_{false};

    // The program's thread.
    int level_ = 1;
    int mcr_ = 0;
    int skorost_ = 11;
    modem::KeyingClock clock_;    // on steady microseconds
    std::int64_t shift_ = 0;      // audio time less line time of a stamp (the lead-in not counted)
    std::int64_t last_stamp_ = 0;
    std::int64_t level_since_ = 0;  // keying clock at the last change of DTR
    int mark_dtr_ = 0;            // DTR of the mark the keyer idles at

    // The receiving thread.
    nearend::AudioReceiver rx_;
    std::atomic<int> skorost_req_{0};
    int rx_skorost_ = 11;
    std::int64_t cursor_ = 0;  // the receiver's time handed on so far
    int rx_level_ = 1;
    std::deque<Change> overflow_;
    bool anchored_ = false;
    double anchor_us_ = 0;    // steady time of the first sample
    std::int64_t count_ = 0;  // samples given to the receiver
    double adj_us_ = 0;       // the device clock's drift followed so far
    double win_min_ = 0, prev_min_ = 0, win_end_ = 0;
    std::vector<float> pad_;

    // Handed from thread to thread.
    Handoff<Change, 4096> changes_;
    std::atomic<std::int64_t> settled_{0};     // line time before which no change can come
    Handoff<Write, 4096> writes_;
    std::atomic<std::int64_t> tx_offset_{0};   // rendered modulator time less line time

    // The playing thread.
    modem::TuningPoint* const tuning_;
    modem::Transmitter tx_;
    bool rts_handed_ = false;  // RTS of the last write given to the modulator
    std::uint64_t tx_tuned_ = 0;  // the tuning point's tones the modulator has, between transmissions
    std::int64_t published_ = 0;  // line time tx_offset_ was last set
    std::int64_t released_audible_ = -1;
    std::int64_t handed_to_ = 0;  // the stamp of the last write handed to the transmitter
    std::vector<float> dropped_;

    // A transmission's end, from the program's thread: the stamp of its
    // RTS off (-1 while one runs) and the steady time the keyer ended it.
    std::atomic<std::int64_t> tx_end_{-1}, tx_end_at_{0};
    // From the playing thread: the steady time at which audio time 0
    // leaves the device, as it ran at the last sample it took.
    std::atomic<std::int64_t> play_base_;
    // From the push-to-talk thread: the transmission released unplayed,
    // whose RTS off has this stamp, is not played; -1 for none.
    std::atomic<std::int64_t> drop_until_{-1};

    // Push-to-talk.
    std::unique_ptr<Ptt> ptt_;
    std::mutex ptt_mu_;
    std::condition_variable ptt_cv_;
    bool ptt_want_ = false;
    std::int64_t ptt_off_at_ = 0;  // steady time, 0 for none
    bool ptt_quit_ = false;
    std::atomic<bool> refused_{false};  // the transmission under way is refused: its audio silent
    std::thread ptt_thread_;

    std::atomic<bool> dead_{false};
    std::mutex fault_mu_;
    std::string fault_;
};

}  // namespace host
