// Where in a wide I/Q stream the main receiver listens (ChannelDial): the
// dial of its narrow channel (modem::NarrowChannel), as an offset from the
// stream's centre.
// In: the band map's tune and QSY keys (the keyboard thread, or the
//   simulator's one thread); the centre as the device tuned it
// Out: the offset, read by the thread that feeds the channel (the SDR
//   line's reader), and the radio frequencies of what the channel hears
//   and of the band
// Called by: the terminal program's main (tools/vesnokat/main.cpp), which
//   makes it for a line that hears I/Q and gives it to the band map
//   (host/band_map.h, nearend/band_map_choice.h), to the terminal and,
//   through the line's hooks (host/line_hooks.h), to the SDR line
//   (host/sdr_line.cpp), which keeps its own where none is given
#pragma once
#include <atomic>
#include <cstdint>

#include "nearend/radio_frequency.h"

namespace nearend {

class ChannelDial {
public:
    // centre_hz: the stream's centre on the air (--centre), 0 unknown. The
    // receiver's tones choose the sideband: amateur RTTY keys the mark on
    // the higher radio frequency, so a mark below the space in the audio
    // (2125/2295, the usual pair) asks for the lower sideband.
    // The channel starts with the middle of the tones on the centre.
    ChannelDial(double centre_hz, double mark_hz, double space_hz)
        : lower_(mark_hz < space_hz), centre_hz_(centre_hz) {
        put(0, (mark_hz + space_hz) / 2);
    }

    // The channel hears the lower sideband: audio at a is the offset dial - a.
    bool lower() const { return lower_; }
    // The channel's dial moved so that audio at audio_hz hears the I/Q
    // offset offset_hz.
    void put(double offset_hz, double audio_hz) { set(lower_ ? offset_hz + audio_hz : offset_hz - audio_hz); }
    // The I/Q offset that audio at audio_hz hears now.
    double offset_of(double audio_hz) const { return lower_ ? offset() - audio_hz : offset() + audio_hz; }
    void set(double dial_offset_hz) {
        offset_.store(dial_offset_hz, std::memory_order_relaxed);
        generation_.fetch_add(1, std::memory_order_release);
    }
    double offset() const { return offset_.load(std::memory_order_relaxed); }
    // Moves at every set, for the reader to see a new dial cheaply.
    std::uint64_t generation() const { return generation_.load(std::memory_order_acquire); }

    double centre_hz() const { return centre_hz_.load(std::memory_order_relaxed); }
    // The centre as the device tuned it (a device may round what it was asked).
    void set_centre(double hz) { centre_hz_.store(hz, std::memory_order_relaxed); }
    // The channel as a receiver on the air: its dial at the centre plus
    // the offset, on its sideband (unknown without a centre).
    Dial dial() const {
        const double c = centre_hz();
        return c > 0 ? Dial{c + offset(), lower_ ? "LSB" : "USB"} : Dial{};
    }
    // What the panels show of the radio: the channel as a receiver's dial
    // (the tuning display, the save file's frequencies), and the band as
    // the band map lists it, every station's offset from the centre.
    RadioView channel_radio() const { return view(dial()); }
    RadioView band_radio() const {
        const double c = centre_hz();
        return view(c > 0 ? Dial{c, "IQ"} : Dial{});
    }

private:
    static RadioView view(const Dial& d) { return {{true, d.known(), d}, AirFrequency(d, 0)}; }

    const bool lower_;
    std::atomic<double> offset_{0};
    std::atomic<std::uint64_t> generation_{0};
    std::atomic<double> centre_hz_;
};

}  // namespace nearend
