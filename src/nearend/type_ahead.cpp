// The keyboard buffer with type-ahead (type_ahead.h): which keys are held
// for the keyer, which reach the system at once, and when keyboard
// transmission begins and ends.
// In: typed keys, the system's reads, the modem-control writes
// Out: the bytes for the system, the keys held and their generation
// Called by: host/key_routing.cpp, tools/sim/backend.cpp
#include "nearend/type_ahead.h"

namespace nearend {

namespace {

constexpr unsigned char kBackspace = 8, kEnter = 13, kEsc = 27;

// What the keyer keys from a typed word: the blank, ASCII letters, figures
// and punctuation, and the CP866 letters.
bool text_byte(unsigned char b) { return (b >= 32 && b <= 126) || (b >= 0x80 && b <= 0xAF) || (b >= 0xE0 && b <= 0xF1); }

}  // namespace

void TypeAhead::hold(unsigned char first, int second) {
    if (second >= 0) return;  // an extended key: the system's poll would read it and drop it
    if (first == kBackspace) {
        if (!held_.empty() && static_cast<unsigned char>(held_.back()) != kEnter) held_.pop_back();
    } else if (!ended_ && (first == kEnter || text_byte(first))) {
        held_ += static_cast<char>(first);
        ended_ = first == kEnter;
    }
    // Anything else the system's poll would read and drop.
    ++generation_;
}

void TypeAhead::typed(const unsigned char* bytes, std::size_t n, bool waiting) {
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char b = bytes[i];
        const int second = b == 0 && i + 1 < n ? bytes[i + 1] : -1;
        // What the system is waiting for goes to it; so does Esc, at once.
        const bool to_system = !holding_ || b == kEsc || (waiting && queue_.empty() && held_.empty());
        if (to_system) {
            queue_.push_back(b);
            if (second >= 0) queue_.push_back(static_cast<unsigned char>(second));
        } else {
            hold(b, second);
        }
        if (second >= 0) ++i;
    }
}

bool TypeAhead::take(int& byte) {
    if (!queue_.empty()) {
        byte = queue_.front();
        queue_.pop_front();
    } else if (!held_.empty()) {
        byte = static_cast<unsigned char>(held_.front());
        held_.erase(0, 1);
        ++generation_;
    } else {
        return false;
    }
    if (ext_) {
        ext_ = false;
        armed_ = !rts_ && byte == kAltF8Scan;
    } else {
        ext_ = byte == 0;
        armed_ = false;
        if (holding_ && byte == kEnter) ended_ = true;
    }
    return true;
}

void TypeAhead::keyed(int mcr) {
    const bool rts = (mcr & 2) != 0;
    if (rts && !rts_ && armed_ && on_) {
        holding_ = true;
        ended_ = false;
        ++generation_;
        // Keys typed ahead of the opening are held too, Esc left to the system.
        std::deque<unsigned char> typed;
        typed.swap(queue_);
        for (std::size_t i = 0; i < typed.size(); ++i) {
            const unsigned char b = typed[i];
            const int second = b == 0 && i + 1 < typed.size() ? typed[i + 1] : -1;
            if (b == kEsc) queue_.push_back(b);
            else hold(b, second);
            if (second >= 0) ++i;
        }
    } else if (!rts && rts_ && holding_) {
        holding_ = false;
        queue_.insert(queue_.begin(), held_.begin(), held_.end());
        held_.clear();
        ++generation_;
    }
    if (rts != rts_) armed_ = false;
    rts_ = rts;
}

}  // namespace nearend
