// The kept rows of the matched filters (soft_values.h): a ring of rows that
// grows when full.
// In: rows from the front end, the rows no longer needed
// Out: the carrying pair's values at a window end index
// Called by: modem/front_end.cpp and the receiver's parts that read it
#include "modem/soft_values.h"

#include <algorithm>

namespace modem {

void SoftValues::reset(const ElementTiming& timing, std::size_t pairs, std::int64_t first, int carrier) {
    timing_ = timing;
    pairs_ = pairs;
    stride_ = 6 * pairs;
    cap_ = 4096;
    data_.assign(cap_ * stride_, 0.0f);
    head_ = size_ = 0;
    base_ = first;
    carrier_ = carrier;
}

float* SoftValues::push() {
    if (size_ == cap_) {
        // Grow, the rows in order from the start.
        std::vector<float> d(2 * cap_ * stride_);
        for (std::size_t k = 0; k < size_; ++k)
            std::copy_n(row(k), stride_, &d[k * stride_]);
        data_.swap(d);
        cap_ *= 2;
        head_ = 0;
    }
    return &data_[((head_ + size_++) % cap_) * stride_];
}

bool SoftValues::amplitudes(std::int64_t e, Amplitudes& a) const {
    if (!kept(e)) return false;
    const float* r = row(static_cast<std::size_t>(e - base_));
    a = {r[2 * carrier_], r[2 * carrier_ + 1]};
    return true;
}

bool SoftValues::phasors(std::int64_t e, std::complex<float>& mark, std::complex<float>& space) const {
    if (!kept(e)) return false;
    const float* r = row(static_cast<std::size_t>(e - base_)) + 2 * pairs_ + 4 * carrier_;
    mark = {r[0], r[1]}, space = {r[2], r[3]};
    return true;
}

void SoftValues::drop_before(std::int64_t e) {
    while (base_ < e && size_ > 0) {
        head_ = head_ + 1 == cap_ ? 0 : head_ + 1;
        --size_;
        ++base_;
    }
}

}  // namespace modem
