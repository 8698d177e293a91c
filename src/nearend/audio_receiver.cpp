// The one receive path from audio to the CTS level (audio_receiver.h): the
// tuning point's tones taken, the demodulator fed, its level changes
// reported to the tap; a played file given in blocks, then silence.
// In: samples, or a played file up to a time
// Out: the level at the time asked, and to the hooks
// Called by: the noisy line, the simulator's audio line and the host's
//   sound lines
#include "nearend/audio_receiver.h"

#include <algorithm>
#include <cmath>

namespace nearend {

namespace {
// The file is given in blocks of at most this many samples.
constexpr std::int64_t kBlock = 4096;
}  // namespace

AudioReceiver::AudioReceiver(const modem::RxConfig& c, const ReceiverHooks& hooks, std::int64_t at_us)
    : demod_(c), hooks_(hooks), rate_(c.sample_rate), at_(at_us) {}

// The operator's tones take effect before the audio that follows the key;
// the display gets the audio and where the receiver listens in it.
void AudioReceiver::demodulate(const float* x, std::size_t n) {
    if (hooks_.listener) hooks_.listener->audio(x, n, rate_);
    modem::TuningPoint* tuning = hooks_.tuning;
    if (!tuning) return demod_.push(x, n);
    modem::Tones t;
    if (tuning->asked(tuned_, t)) demod_.retune(t.mark, t.space);
    demod_.push(x, n);
    tuning->audio(x, n, rate_);
    tuning->listening({demod_.mark_hz(), demod_.space_hz()}, demod_.afc_offset_hz());
}

// The changes from index from on are the ones the last feeding decided.
void AudioReceiver::report(std::size_t from, std::int64_t now_us) {
    const auto& ch = demod_.changes();
    AudioTap* tap = hooks_.tap;
    tap->present(now_us);
    for (std::size_t i = from; i < ch.size(); ++i) tap->decided(ch[i].t_us + at_, ch[i].level);
    tap->settled(demod_.settled_us() + at_);
}

void AudioReceiver::push(const float* x, std::size_t n) {
    const std::size_t before = demod_.changes().size();
    demodulate(x, n);
    if (hooks_.tap) report(before, demod_.audio_us() + at_);
}

void AudioReceiver::play(modem::Audio file, int quiet_s) {
    file_ = std::move(file);
    quiet_s_ = quiet_s;
}

void AudioReceiver::play_until(std::int64_t t_us) {
    if (t_us < at_ || stopped_) return;
    const std::size_t before = demod_.changes().size();
    const double fs = file_.sample_rate;
    const std::int64_t want = static_cast<std::int64_t>(std::floor((t_us - at_) * 1e-6 * fs));
    const std::int64_t have = static_cast<std::int64_t>(file_.samples.size());
    while (fed_ < want) {
        std::int64_t n = std::min(want - fed_, kBlock);
        if (fed_ < have && path_) {
            n = std::min(n, have - fed_);
            passed_.assign(file_.samples.begin() + fed_, file_.samples.begin() + fed_ + n);
            path_(passed_.data(), passed_.size());
            demodulate(passed_.data(), passed_.size());
        } else if (fed_ < have) {
            n = std::min(n, have - fed_);
            demodulate(file_.samples.data() + fed_, static_cast<std::size_t>(n));
        } else {
            silence_.assign(static_cast<std::size_t>(n), 0.0f);
            demodulate(silence_.data(), silence_.size());
        }
        fed_ += n;
    }
    if (hooks_.tap) report(before, t_us);
    // The silence after the end has settled everything.
    if (quiet_s_ != kEndless && fed_ > have + quiet_s_ * static_cast<std::int64_t>(fs) && demod_.changes().empty())
        stopped_ = true;
}

int AudioReceiver::cts(std::int64_t t_us) {
    auto& ch = demod_.changes();
    while (!ch.empty() && ch.front().t_us + at_ <= t_us) {
        level_ = ch.front().level;
        ch.pop_front();
    }
    return level_;
}

std::int64_t AudioReceiver::next_change(std::int64_t t_us) {
    auto& ch = demod_.changes();
    if (!ch.empty()) return std::max(t_us + 1, ch.front().t_us + at_);
    if (stopped_) return farend::kNever;
    return std::max(t_us + 1, demod_.settled_us() + at_);
}

}  // namespace nearend
