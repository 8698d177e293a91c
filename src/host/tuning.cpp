// The host's tuning point and its keys (tuning.h): made once before the
// line, read by the line's threads, the keyboard thread and the drawing
// thread.
#include "host/tuning.h"

#include <atomic>
#include <memory>

#include "nearend/audio_receiver.h"
#include "host/host_keys.h"
#include "nearend/tuning_keys.h"

namespace host {

namespace {
std::unique_ptr<modem::TuningPoint> the_point;
std::atomic<bool> the_toggle{false};
std::atomic<std::uint64_t> the_keys{0};
}  // namespace

void Tuning::start_for(const std::string& line, const LineOptions& o) {
    auto kind = line.substr(0, line.find(':'));
    modem::Tones t{o.sound.rx.mark_hz, o.sound.rx.space_hz};
    bool afc = o.sound.rx.afc;
    if (kind == "demo" && o.demo.noisy) {
        const modem::RxConfig usual;  // the noisy line's receiver keeps the usual tones
        t = {usual.mark_hz, usual.space_hz};
        afc = usual.afc;
    } else if (kind != "audio" && kind != "wav") {
        return;
    }
    the_point = std::make_unique<modem::TuningPoint>(t, o.sound.split, afc);
    nearend::AudioReceiver::tune_new_receivers(the_point.get());
}

modem::TuningPoint* Tuning::point() { return the_point.get(); }

bool Tuning::take_keys(std::vector<unsigned char>& keys) {
    if (!the_point) return false;
    return take_host_keys(keys, nearend::is_tuning_scan, [](int scan, std::vector<unsigned char>&) {
        bool window = the_toggle.load();
        nearend::press_tuning_key(scan, *the_point, window);
        the_toggle.store(window);
        the_keys.fetch_add(1);
    });
}

bool Tuning::toggled() { return the_toggle.load(); }

std::uint64_t Tuning::generation() {
    return the_keys.load() + (the_point ? the_point->generation() : 0);
}

}  // namespace host
