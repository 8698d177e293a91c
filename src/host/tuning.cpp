// The host's tuning keys (tuning.h): taken on the keyboard thread, read by
// the drawing thread.
// In: the keyboard thread's PC bytes
// Out: the bytes without the tuning keys, their moves of the point
// Called by: the key routing (host/key_routing.cpp); the drawing thread
//   reads generation() and toggled()
#include "host/tuning.h"

#include "host/host_keys.h"
#include "nearend/tuning_keys.h"

namespace host {

bool Tuning::take_keys(std::vector<unsigned char>& keys) {
    if (!point_) return false;
    return take_host_keys(keys, nearend::is_tuning_scan, [this](int scan, std::vector<unsigned char>&) {
        bool window = toggle_.load();
        nearend::press_tuning_key(scan, *point_, window);
        toggle_.store(window);
        keys_.fetch_add(1);
    });
}

std::uint64_t Tuning::generation() const { return keys_.load() + (point_ ? point_->generation() : 0); }

}  // namespace host
