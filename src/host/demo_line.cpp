// The demo line (demo_line.h): the practice partner (through the noisy
// line with --demo-snr) run on the steady clock, its far end in a thread of
// its own.
// In: the host backend's register accesses
// Out: the partner's CTS level, and every change of it to the ear it is
//   given
// Called by: the line registry through make_demo_line
//
// The far end runs in a thread of its own, as a far station keys whether or
// not anyone listens: it follows the level from change to change, tells
// the hearing of each change with its exact time, and takes the program's
// keying with the times it was written. The system thread only reads the
// level the far end has published (with the next change where it is near,
// so that the program sees it at its time) and hands over its writes; the
// noisy line's audio work runs in the far end's thread too.
#include "host/demo_line.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

#include "nearend/audio_receiver.h"
#include "farend/noisy_line.h"
#include "farend/partner.h"
#include "host/fatal.h"
#include "host/timing.h"

namespace host {

namespace {

// The far end looks at the line at least this often.
constexpr std::int64_t kPassUs = 20000;
// A change due this soon is taken from the far end ahead of its time, so
// that the program reads it at its very microsecond, however late the far
// end's thread wakes.
constexpr std::int64_t kAheadUs = 5000;

// The level as the far end has published it: the level now, and the change
// due next (its time and level) where one is near. One word, read whole.
struct Published {
    static constexpr std::int64_t kNone = (std::int64_t{1} << 61) - 1;
    int level = 1, next_level = 1;
    std::int64_t next_at = kNone;
    std::uint64_t pack() const {
        return (static_cast<std::uint64_t>(next_at) << 2) | (static_cast<std::uint64_t>(next_level) << 1) |
               static_cast<std::uint64_t>(level);
    }
    static Published unpack(std::uint64_t w) {
        Published p;
        p.level = static_cast<int>(w & 1);
        p.next_level = static_cast<int>((w >> 1) & 1);
        p.next_at = static_cast<std::int64_t>(w >> 2);
        return p;
    }
    int at(std::int64_t t) const { return t >= next_at ? next_level : level; }
};

class DemoLine : public HostLine {
public:
    DemoLine(std::unique_ptr<farend::LineModel> model, Ear* ear) : model_(std::move(model)), ear_(ear) {
        far_ = std::thread([this] { run(); });
    }
    ~DemoLine() override {
        {
            std::lock_guard<std::mutex> g(m_);
            quit_ = true;
        }
        far_cv_.notify_all();
        if (far_.joinable()) far_.join();
    }
    bool init(int, int, std::string&) override { return true; }
    int msr(int) override {
        seen_ = changes_.load();
        return Published::unpack(published_.load()).at(steady_us()) ? 0x10 : 0x00;
    }
    void mcr(int, int value) override { hand_over({steady_us(), value, skorost_, false}); }
    void speed(int skorost) override {
        skorost_ = skorost;
        hand_over({steady_us(), 0, skorost, true});
    }
    // Up to the change the far end has announced (then the program polls
    // it to the microsecond), or until the far end announces one.
    void wait_change(std::int64_t timeout_us) override {
        const std::int64_t now = steady_us();
        Published p = Published::unpack(published_.load());
        if (p.at(now) != p.level || changes_.load() != seen_) return;
        if (p.next_at != Published::kNone) {
            std::int64_t until = std::min(now + timeout_us, p.next_at - 200);
            if (until <= now) return;
            timespec ts{static_cast<time_t>(until / 1000000), static_cast<long>(until % 1000000) * 1000};
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
            }
            return;
        }
        std::unique_lock<std::mutex> g(m_);
        level_cv_.wait_for(g, std::chrono::microseconds(timeout_us), [&] { return changes_.load() != seen_; });
    }
    void release() noexcept override {}

private:
    struct Write {
        std::int64_t t_us;
        int value, skorost;
        bool speed;
    };

    void hand_over(const Write& w) {
        {
            std::lock_guard<std::mutex> g(m_);
            writes_.push_back(w);
        }
        far_cv_.notify_one();
    }

    void publish(const Published& p) {
        {
            std::lock_guard<std::mutex> g(m_);
            published_.store(p.pack());
            changes_.fetch_add(1);
        }
        level_cv_.notify_all();
    }

    // The far end: the program's writes first, then the level from change
    // to change up to now and the next change where it is near (announced,
    // and nothing walked past it until it is on the line), then a sleep
    // until the next change comes near.
    void run() {
        block_ending_signals();
        std::int64_t walked = steady_us();
        Published shown;
        shown.level = model_->cts(walked);
        publish(shown);
        if (ear_) ear_->level(walked, shown.level);
        int level = shown.level;  // the far end's level at walked
        std::vector<Write> writes;
        for (;;) {
            {
                std::lock_guard<std::mutex> g(m_);
                if (quit_) return;
                writes.swap(writes_);
            }
            for (const Write& w : writes) {
                if (w.speed)
                    model_->speed(w.t_us, w.skorost);
                else
                    model_->mcr(w.t_us, w.value, w.skorost);
            }
            writes.clear();
            const std::int64_t now = steady_us();
            Published p = shown;
            if (p.next_at <= now) {  // the change announced is on the line now
                p.level = p.next_level;
                p.next_at = Published::kNone;
            }
            std::int64_t wake = p.next_at;  // an announced change first
            if (p.next_at == Published::kNone) {
                std::int64_t next;
                while ((next = model_->next_change(walked)) <= now + kAheadUs) {
                    walked = std::max(walked, next);
                    int l = model_->cts(walked);
                    if (l == level) continue;
                    level = l;
                    if (ear_) ear_->level(walked, l);
                    if (walked <= now) {
                        p.level = l;
                    } else {
                        p.next_at = walked;
                        p.next_level = l;
                        break;
                    }
                }
                walked = std::max(walked, now);
                wake = p.next_at != Published::kNone ? p.next_at : next - kAheadUs;
            }
            if (p.pack() != shown.pack()) {
                shown = p;
                publish(p);
            }
            if (ear_) ear_->known(walked);
            const std::int64_t until = std::min(wake, now + kPassUs);
            std::unique_lock<std::mutex> g(m_);
            far_cv_.wait_for(g, std::chrono::microseconds(std::max<std::int64_t>(0, until - steady_us())),
                             [&] { return quit_ || !writes_.empty(); });
        }
    }

    std::unique_ptr<farend::LineModel> model_;  // the far end's thread only
    Ear* ear_;
    int skorost_ = 11;        // system thread
    std::uint64_t seen_ = 0;  // system thread: the announcements at its last read

    std::mutex m_;
    std::condition_variable far_cv_, level_cv_;
    std::vector<Write> writes_;
    bool quit_ = false;
    std::atomic<std::uint64_t> published_{Published().pack()};
    std::atomic<std::uint64_t> changes_{0};
    std::thread far_;
};

}  // namespace

std::unique_ptr<HostLine> make_demo_line(const std::string& arg, std::string& error, const DemoOptions& o,
                                         const LineHooks& hooks) {
    std::uint64_t seed;
    if (arg.empty() && o.seeded) {
        seed = o.seed;
    } else if (arg.empty()) {
        seed = static_cast<std::uint64_t>(std::time(nullptr)) ^ static_cast<std::uint64_t>(steady_us());
    } else {
        char* end = nullptr;
        errno = 0;
        seed = std::strtoull(arg.c_str(), &end, 10);
        if (errno || !end || *end || arg[0] == '-') {
            error = "the demo line takes a seed number, not " + arg;
            return nullptr;
        }
    }
    std::unique_ptr<farend::LineModel> model = std::make_unique<farend::Partner>(seed, steady_us(), o.shifts);
    if (o.noisy) {
        // The line reports the levels the noisy line gives, as the program
        // reads them: its receiver has no tap.
        nearend::ReceiverHooks heard = hooks.receiver;
        heard.tap = nullptr;
        auto ear = std::make_unique<nearend::AudioReceiver>(farend::NoisyLine::ear_config(), heard);
        model = std::make_unique<farend::NoisyLine>(std::move(model), o.snr_db, seed, std::move(ear));
    }
    return std::make_unique<DemoLine>(std::move(model), hooks.ear);
}

}  // namespace host
