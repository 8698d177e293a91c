// The host's band map (band_map.h): the listener on the receiver's audio
// (or on an SDR line's I/Q band), the skimmer's thread, the keys and the
// keying.
// In: the line's audio or I/Q band, the keys, the keying, the rig
// Out: the picture, the lists for the spot node, the receiver's and rig's
//   moves, the callsign's keystrokes
// Called by: tools/vesnokat/main.cpp, host/draw_thread.cpp,
//   host/key_routing.cpp
//
// The feeding thread appends to a queue under a lock held only for the
// copy; when the skimmer falls behind by more than the queue holds, the
// audio that comes is dropped rather than the feeding thread slowed. The
// skimmer's thread runs at a lower priority, so that on a busy machine it
// is the band map that lags, never the system.
#include "host/band_map.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <complex>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "nearend/skim_text.h"
#include "nearend/band_map_choice.h"
#include "nearend/band_map_keys.h"
#include "nearend/spot_rules.h"
#include "host/fatal.h"
#include "host/host_keys.h"
#include "host/rig.h"
#include "host/spot_node.h"
#include "host/timing.h"

namespace host {

namespace {

constexpr double kQueueSeconds = 10;   // audio the queue holds before it drops
constexpr double kListEverySeconds = 0.5;  // the list is made anew this often

}  // namespace

struct BandMapState : nearend::AudioListener, nearend::IqListener {
    std::atomic<bool> available{false};
    std::atomic<bool> running{false};
    std::atomic<bool> open{false};
    std::atomic<bool> transmitting{false};  // RTS on in the program's last modem-control write
    std::atomic<std::uint64_t> generation{0};

    // The feeding thread's queue.
    std::mutex q_lock;
    std::condition_variable q_cv;
    std::vector<float> queue;
    std::vector<std::complex<float>> iq_queue;  // an SDR line's band
    double rate = 0;
    std::uint64_t dropped = 0;

    // The keys' and the drawing thread's side.
    std::mutex c_lock;
    nearend::BandMapChoice choice;

    double shift_hz = 170;
    Rig* rig = nullptr;  // --rig: a move of its dial starts the skimmer afresh, and its sideband gives the mark
    bool hears_iq = false;  // the line hears I/Q: the band comes through iq()
    nearend::ChannelDial* channel = nullptr;  // and this is its centre
    BandMapFeeds feeds;
    modem::TuningPoint* point = nullptr;
    // The transmitter went on since the last list: that list counts as
    // made while keying, however short the transmission was.
    std::atomic<bool> keyed_lately{false};
    std::thread worker;

    nearend::RadioView radio() const {
        if (rig) return rig->radio();
        if (channel) return channel->band_radio();
        return feeds.radio ? feeds.radio() : nearend::RadioView{};
    }

    void audio(const float* x, std::size_t n, double sample_rate) override { take(queue, x, n, sample_rate); }
    void iq(const std::complex<float>* x, std::size_t n, double sample_rate) override {
        take(iq_queue, x, n, sample_rate);
    }

    // The feeding thread's samples onto the queue, or dropped while it is full.
    template <class Sample>
    void take(std::vector<Sample>& q, const Sample* x, std::size_t n, double sample_rate) {
        if (!running.load(std::memory_order_relaxed)) return;
        {
            std::lock_guard<std::mutex> g(q_lock);
            rate = sample_rate;
            const std::size_t cap = static_cast<std::size_t>(kQueueSeconds * sample_rate);
            if (q.size() + n > cap) {
                dropped += n;
                return;
            }
            q.insert(q.end(), x, x + n);
        }
        q_cv.notify_one();
    }
};

namespace {

using State = BandMapState;

// The list as the spot node takes it, each station with its mark.
void hand_on(State& s, const std::vector<nearend::SkimStation>& stations, const nearend::RadioView& radio) {
    nearend::SpotListing l;
    l.stations = stations;
    l.band_us = steady_us();
    l.utc_s = static_cast<std::int64_t>(std::time(nullptr));
    l.air = radio.air;
    l.shift_hz = s.shift_hz;
    l.transmitting = s.transmitting.load() || s.keyed_lately.exchange(false);
    const modem::Tones tx = s.point->transmit();
    l.tx_centre_hz = (tx.mark + tx.space) / 2;
    if (s.channel) {
        // The SDR line keys nothing: no signal of ours on its band to keep
        // out of the spots (and its offsets are no audio to compare with).
        l.transmitting = false;
        l.tx_centre_hz = 0;
    }
    s.feeds.spots->listed(l);
}

void worker_main(State& s) {
    block_ending_signals();
    pthread_setname_np(pthread_self(), "vk-skimmer");
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 10);
    std::unique_ptr<nearend::SkimBand> band;
    std::vector<float> block;
    std::vector<std::complex<float>> iq_block;
    double rate = 0;
    std::int64_t listed = 0, since = 0;
    std::uint64_t dropped = 0, noted = 0;  // samples lost before the skimmer; and as last shown
    double band_dial = 0;                  // the rig's dial the skimmer hears the band on, 0 unknown
    int band_sideband = 0;                 // the rig's sideband the skimmer took the mark from, 0 none
    for (;;) {
        {
            std::unique_lock<std::mutex> g(s.q_lock);
            s.q_cv.wait_for(g, std::chrono::milliseconds(200),
                            [&] { return !s.queue.empty() || !s.iq_queue.empty(); });
            block.swap(s.queue);
            s.queue.clear();
            iq_block.swap(s.iq_queue);
            s.iq_queue.clear();
            rate = s.rate;
            dropped = s.dropped;
        }
        const std::size_t samples = s.hears_iq ? iq_block.size() : block.size();
        if (samples == 0) continue;
        if (s.rig) {
            // The rig's dial moved: every station moved in the audio, and
            // the skimmer starts afresh on them.
            const nearend::AirFrequency air = s.rig->radio().air;
            if (air.known() && band_dial > 0 && air.dial_hz() != band_dial) {
                band.reset();
                listed = since = 0;
                std::lock_guard<std::mutex> g(s.c_lock);
                s.choice.dial_moved(air.sign() * (band_dial - air.dial_hz()));
                s.generation.fetch_add(1);
            }
            if (air.known()) band_dial = air.dial_hz();
            // Its sideband changed: the mark is the other tone now.
            if (band && band_sideband != 0 && air.known() && air.sign() != band_sideband) band.reset(), listed = since = 0;
        }
        if (!band) {
            // An I/Q band's frequencies are the air's in order: the mark is
            // the upper one, whatever the receiver's tones.
            modem::SkimConfig c = s.hears_iq ? modem::SkimConfig::iq_band(rate) : modem::SkimConfig{};
            c.sample_rate = rate;
            c.shift_hz = s.shift_hz;
            // Where the rig tells its sideband, the band's mark is the tone
            // it puts the higher radio frequency on; else each channel is
            // read both ways (the operator's tones need not key the sense
            // the band's stations do).
            if (!s.hears_iq) {
                const nearend::AirFrequency air = s.rig ? s.rig->radio().air : nearend::AirFrequency{};
                c.mark = !air.known() ? modem::MarkSense::either
                         : air.mark_upper() ? modem::MarkSense::upper
                                            : modem::MarkSense::lower;
                band_sideband = air.sign();
            }
            band = std::make_unique<nearend::SkimBand>(c);
            band->keep_gone_for(0);  // the map shows live channels only, for as long as the program runs
        }
        if (dropped != noted) {
            noted = dropped;
            std::lock_guard<std::mutex> g(s.c_lock);
            s.choice.dropped(static_cast<double>(dropped) / rate, band->audio_us() / 1e6);
            s.generation.fetch_add(1);
        }
        // In pieces of a tenth of a second, so that the list keeps its pace
        // after a backlog.
        const std::size_t piece = static_cast<std::size_t>(rate / 10);
        for (std::size_t at = 0; at < samples; at += piece) {
            const std::size_t n = std::min(piece, samples - at);
            if (s.hears_iq) band->push_iq(iq_block.data() + at, n);
            else band->push(block.data() + at, n);
            since += static_cast<std::int64_t>(n);
            if (since - listed >= static_cast<std::int64_t>(kListEverySeconds * rate)) {
                listed = since;
                auto stations = band->band_map();
                const nearend::RadioView radio = s.radio();
                if (s.feeds.log) {
                    s.feeds.log->refresh();  // a contact logged since is marked at once
                    nearend::mark_worked(stations, *s.feeds.log, radio.air, s.shift_hz);
                }
                if (s.feeds.spots) hand_on(s, stations, radio);
                std::lock_guard<std::mutex> g(s.c_lock);
                s.choice.update(std::move(stations), band->audio_us() / 1e6);
                s.generation.fetch_add(1);
            }
        }
        block.clear();
        iq_block.clear();
    }
}

void start_running(State& s) {
    if (s.running.exchange(true)) return;
    {
        std::lock_guard<std::mutex> g(s.c_lock);
        s.choice.running();
    }
    s.worker = std::thread(worker_main, std::ref(s));
    s.worker.detach();
    s.generation.fetch_add(1);
}

// Every band map's state, to the process's end.
State* keep(State* s) {
    static std::mutex m;
    static auto* kept = new std::vector<State*>;  // never destroyed, as what it holds
    std::lock_guard<std::mutex> g(m);
    kept->push_back(s);
    return s;
}

}  // namespace

// Never destroyed: see the constructor's note in band_map.h. Kept where the
// leak checker sees it too: a program that ends before the skimmer's thread
// starts (a bad option, no terminal) still holds it to its end.
BandMap::BandMap(modem::TuningPoint* point, bool from_start, Rig* rig, Say say, nearend::ChannelDial* channel,
                 BandMapFeeds feeds)
    : s_(keep(new State)), point_(point), rig_(rig), say_(std::move(say)), channel_(channel) {
    if (!point) return;
    State& s = *s_;
    s.rig = rig;
    s.hears_iq = channel != nullptr;
    s.channel = channel;
    s.feeds = std::move(feeds);
    s.point = point;
    s.shift_hz = point->tuned().shift();
    s.available.store(true);
    if (from_start) start_running(s);
}

nearend::AudioListener* BandMap::listener() { return point_ && !channel_ ? s_ : nullptr; }

nearend::IqListener* BandMap::iq_listener() { return point_ && channel_ ? s_ : nullptr; }

bool BandMap::available() const { return s_->available.load(); }

bool BandMap::take_keys(std::vector<unsigned char>& keys) {
    State& s = *s_;
    if (!s.available.load()) return false;
    // A callsign take leaves its keystrokes in the key's place.
    return take_host_keys(keys, nearend::is_band_map_scan, [&s, this](int scan, std::vector<unsigned char>& rest) {
        if (scan == nearend::band_scan::Qsy) return qsy();
        bool open = s.open.load();
        {
            std::lock_guard<std::mutex> g(s.c_lock);
            s.choice.press(scan, point_, open, rest, s.transmitting.load(), channel_);
        }
        s.open.store(open);
        if (open) start_running(s);
        s.generation.fetch_add(1);
    });
}

// The QSY key: the rig's dial moved so that the highlighted station lands
// on the configured tones, and the receiver back on them, where the
// station will be; or the reason why not, for the operator.
void BandMap::qsy() {
    State& s = *s_;
    if (channel_) {
        // On an I/Q band the main receiver's channel moves, at once.
        std::string why;
        {
            std::lock_guard<std::mutex> g(s.c_lock);
            why = s.choice.qsy_channel(*channel_, point_);
        }
        if (why.empty()) point_->home();
        else if (say_) say_(why);
        s.generation.fetch_add(1);
        return;
    }
    nearend::BandMapChoice::Qsy q;
    {
        std::lock_guard<std::mutex> g(s.c_lock);
        q = s.choice.qsy(rig_ ? rig_->radio() : nearend::RadioView{}, point_, s.transmitting.load());
    }
    std::string why = q.refused;
    if (q.dial_hz > 0 && rig_->tune(q.dial_hz, why)) {
        point_->home();
    } else if (say_) {
        say_(why);
    }
    s.generation.fetch_add(1);
}

bool BandMap::open() const { return s_->open.load(); }

void BandMap::keyed(std::int64_t, int mcr, int) {
    const bool on = (mcr & 2) != 0;
    s_->transmitting.store(on);
    if (on) s_->keyed_lately.store(true);
}

nearend::BandMapPicture BandMap::picture() const {
    State& s = *s_;
    nearend::BandMapPicture pic;
    {
        std::lock_guard<std::mutex> g(s.c_lock);
        pic = s.choice.picture(point_, channel_);
    }
    pic.radio = s.radio();
    pic.shift_hz = s.shift_hz;
    pic.log = s.feeds.log != nullptr;
    return pic;
}

std::uint64_t BandMap::generation() const { return s_->generation.load(); }

}  // namespace host
