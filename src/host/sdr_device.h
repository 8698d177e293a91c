// A software-defined receiver through SoapySDR (SdrDevice), opened by
// open_sdr; sdr_devices lists what SoapySDR finds.
// In: the device arguments (--sdr, SoapySDR's "key=value,..." form), the
//   centre frequency, the sample rate and the gain
// Out: the receiver's complex (I/Q) samples as they come, and what went
//   wrong in the operator's words
// Called by: the SDR line (sdr_line.cpp), which opens it; the terminal
//   program's main for --list-sdr (tools/vesnokat/main.cpp)
//
// No SoapySDR header is seen outside sdr_device.cpp. Every SoapySDR device
// module does: an SDR on USB or the network, or the audio module, which
// reads a sound card's two channels as I and Q (its stream is opened with
// chan=stereo_iq unless the arguments say otherwise; chan=stereo_qi swaps
// them).
#pragma once
#include <complex>
#include <cstddef>
#include <memory>
#include <string>

namespace host {

struct SdrSettings {
    std::string args;      // SoapySDR device arguments; stream arguments may stand among them
    double centre_hz = 0;  // the frequency the receiver is tuned to
    double rate = 48000;   // samples a second
    bool gain_set = false; // a gain given: automatic gain off
    double gain_db = 0;
};

class SdrDevice {
public:
    virtual ~SdrDevice() = default;
    // What the device runs at, as it answered (a device may round).
    virtual double rate() const = 0;
    virtual double centre_hz() const = 0;
    // The device's name as its module gives it, for messages.
    virtual std::string label() const = 0;
    // Starts the stream.
    virtual bool start(std::string& error) = 0;
    // Up to n samples, waiting at most timeout_us: how many came (0: none
    // in time), or -1 with the reason when the stream failed. `lost` is set
    // when the device says samples were dropped before these (an overflow).
    virtual long read(std::complex<float>* x, std::size_t n, long timeout_us, bool& lost, std::string& why) = 0;
    // Stops the stream at once (a failed one too), so that its module
    // stops working on it while the program ends.
    virtual void stop() = 0;
    // The stream's natural block, in samples.
    virtual std::size_t block() const = 0;
};

// The device opened, tuned and set up, its stream not yet started; nullptr
// with a message naming the device and what it refused.
std::unique_ptr<SdrDevice> open_sdr(const SdrSettings& s, std::string& error);
// The devices SoapySDR finds, one per line, for --list-sdr.
std::string sdr_devices();

}  // namespace host
