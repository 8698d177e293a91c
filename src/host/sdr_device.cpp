// The SoapySDR receiver (sdr_device.h): the device opened, tuned and set
// up, its stream read, and the modules' habits kept from the line.
// In: the device arguments, centre, rate and gain
// Out: an open device and its complex samples
// Called by: the SDR line (host/sdr_line.cpp) and the terminal program's
//   --list-sdr (tools/vesnokat/main.cpp)
//
// Two habits of the device modules are handled here, so that the line
// sees a stream that either delivers or fails:
// - SoapySDR's own messages go through its log handler, kept for the
//   message a failed open gives, never written on the terminal; the audio
//   module's sound library writes a line on standard error when its stream
//   starts, which is sent to /dev/null while the stream is started (before
//   the terminal is taken);
// - the audio module does not report a lost sound server: its stream goes
//   on handing out the last buffer as fast as it is read. A stream that
//   delivers far more than its rate is taken for a failed one.
#include "host/sdr_device.h"

#include <fcntl.h>
#include <unistd.h>

#include <SoapySDR/Device.hpp>
#include <SoapySDR/Errors.hpp>
#include <SoapySDR/Formats.hpp>
#include <SoapySDR/Logger.hpp>
#include <SoapySDR/Types.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <vector>

#include "host/timing.h"

namespace host {

namespace {

// The last messages of the device modules, for a failed open's message.
std::mutex log_mu;
std::string log_text;

void keep_log(const SoapySDRLogLevel level, const char* message) {
    if (level > SOAPY_SDR_WARNING) return;
    std::lock_guard<std::mutex> g(log_mu);
    log_text = message ? message : "";
}

void quiet_soapy() {
    static bool once = [] {
        SoapySDR::registerLogHandler(keep_log);
        SoapySDR::setLogLevel(SOAPY_SDR_WARNING);
        return true;
    }();
    (void)once;
}

std::string last_log() {
    std::lock_guard<std::mutex> g(log_mu);
    std::string s;
    s.swap(log_text);
    return s;
}

// Standard error sent to /dev/null for the life of this object.
class QuietStderr {
public:
    QuietStderr() {
        std::fflush(stderr);
        saved_ = ::dup(2);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) ::dup2(null, 2);
        if (null >= 0) ::close(null);
    }
    ~QuietStderr() {
        if (saved_ < 0) return;
        ::dup2(saved_, 2);
        ::close(saved_);
    }

private:
    int saved_ = -1;
};

std::string hz_list(const SoapySDR::RangeList& ranges) {
    std::string s;
    for (const SoapySDR::Range& r : ranges) {
        if (!s.empty()) s += ", ";
        char b[64];
        if (r.maximum() - r.minimum() < 1) std::snprintf(b, sizeof b, "%.0f", r.minimum());
        else std::snprintf(b, sizeof b, "%.0f to %.0f", r.minimum(), r.maximum());
        s += b;
    }
    return s;
}

bool in_ranges(const SoapySDR::RangeList& ranges, double x) {
    for (const SoapySDR::Range& r : ranges)
        if (x >= r.minimum() - 1 && x <= r.maximum() + 1) return true;
    return false;
}

// A stream that hands out this many times its rate, over a second, is
// repeating itself, not receiving.
constexpr double kRunawayFactor = 3;
constexpr std::int64_t kRunawayWindowUs = 1000000;

class SoapyDevice : public SdrDevice {
public:
    SoapyDevice(SoapySDR::Device* d, std::string label) : d_(d), label_(std::move(label)) {}
    ~SoapyDevice() override {
        if (!d_) return;
        QuietStderr quiet;
        if (stream_) {
            if (active_) d_->deactivateStream(stream_);
            d_->closeStream(stream_);
        }
        SoapySDR::Device::unmake(d_);
    }

    double rate() const override { return rate_; }
    double centre_hz() const override { return centre_; }
    std::string label() const override { return label_; }
    std::size_t block() const override { return block_; }

    bool setup(const SdrSettings& s, const SoapySDR::Kwargs& args, std::string& error) {
        auto refuse = [&](const std::string& what) {
            error = "the SDR device " + label_ + " " + what;
            return false;
        };
        try {
            if (d_->getNumChannels(SOAPY_SDR_RX) == 0) return refuse("has no receive channel");
            const SoapySDR::RangeList rates = d_->getSampleRateRange(SOAPY_SDR_RX, 0);
            if (!rates.empty() && !in_ranges(rates, s.rate))
                return refuse("cannot run at " + std::to_string(static_cast<long>(s.rate)) +
                              " samples a second (it runs at " + hz_list(rates) + ")");
            d_->setSampleRate(SOAPY_SDR_RX, 0, s.rate);
            rate_ = d_->getSampleRate(SOAPY_SDR_RX, 0);
            if (!(rate_ > 0)) rate_ = s.rate;
            const SoapySDR::RangeList freqs = d_->getFrequencyRange(SOAPY_SDR_RX, 0);
            if (!freqs.empty() && !in_ranges(freqs, s.centre_hz))
                return refuse("cannot tune to " + std::to_string(static_cast<long>(s.centre_hz / 1000)) +
                              " kHz (it tunes " + hz_list(freqs) + " Hz)");
            d_->setFrequency(SOAPY_SDR_RX, 0, s.centre_hz);
            centre_ = d_->getFrequency(SOAPY_SDR_RX, 0);
            if (!(centre_ > 0)) centre_ = s.centre_hz;
            if (s.gain_set) {
                if (d_->hasGainMode(SOAPY_SDR_RX, 0)) d_->setGainMode(SOAPY_SDR_RX, 0, false);
                d_->setGain(SOAPY_SDR_RX, 0, s.gain_db);
            } else if (d_->hasGainMode(SOAPY_SDR_RX, 0)) {
                d_->setGainMode(SOAPY_SDR_RX, 0, true);
            }
            // The stream arguments the module knows, from the device
            // arguments; a sound card's two channels as I and Q.
            SoapySDR::Kwargs stream_args;
            for (const SoapySDR::ArgInfo& a : d_->getStreamArgsInfo(SOAPY_SDR_RX, 0)) {
                if (auto it = args.find(a.key); it != args.end()) stream_args[a.key] = it->second;
                else if (a.key == "chan" &&
                         std::find(a.options.begin(), a.options.end(), "stereo_iq") != a.options.end())
                    stream_args[a.key] = "stereo_iq";
            }
            stream_ = d_->setupStream(SOAPY_SDR_RX, SOAPY_SDR_CF32, {0}, stream_args);
            if (!stream_) return refuse("gives no stream of complex samples");
            block_ = std::clamp<std::size_t>(d_->getStreamMTU(stream_), 256, 1 << 16);
        } catch (const std::exception& e) {
            return refuse(std::string("refuses its settings: ") + e.what());
        }
        return true;
    }

    bool start(std::string& error) override {
        QuietStderr quiet;
        int e = 0;
        try {
            e = d_->activateStream(stream_);
        } catch (const std::exception& x) {
            error = "the SDR device " + label_ + " cannot start its stream: " + x.what();
            return false;
        }
        if (e != 0) {
            error = "the SDR device " + label_ + " cannot start its stream: " + SoapySDR::errToStr(e);
            return false;
        }
        active_ = true;
        // A first short wait, for what the module says as its stream starts.
        std::vector<std::complex<float>> scratch(block_);
        void* bufs[] = {scratch.data()};
        int flags = 0;
        long long t = 0;
        d_->readStream(stream_, bufs, scratch.size(), flags, t, 300000);
        window_at_ = steady_us();
        return true;
    }

    long read(std::complex<float>* x, std::size_t n, long timeout_us, bool& lost, std::string& why) override {
        void* bufs[] = {x};
        int flags = 0;
        long long t = 0;
        int r;
        try {
            r = d_->readStream(stream_, bufs, n, flags, t, timeout_us);
        } catch (const std::exception& e) {
            why = "the SDR device " + label_ + " failed: " + e.what();
            return -1;
        }
        if (r == SOAPY_SDR_TIMEOUT) return 0;
        if (r == SOAPY_SDR_OVERFLOW) {
            lost = true;
            return 0;
        }
        if (r < 0) {
            const std::string log = last_log();
            why = "the SDR device " + label_ + " failed: " + SoapySDR::errToStr(r) + (log.empty() ? "" : " (" + log + ")");
            return -1;
        }
        const std::int64_t now = steady_us();
        window_n_ += r;
        if (now - window_at_ >= kRunawayWindowUs) {
            if (window_n_ > kRunawayFactor * rate_ * (now - window_at_) / 1e6) {
                why = "the SDR device " + label_ + " lost its source: it hands out " +
                      std::to_string(static_cast<long>(window_n_ * 1e6 / (now - window_at_))) +
                      " samples a second at a rate of " + std::to_string(static_cast<long>(rate_));
                return -1;
            }
            window_at_ = now;
            window_n_ = 0;
        }
        return r;
    }

    void stop() override {
        if (!active_) return;
        QuietStderr quiet;
        d_->deactivateStream(stream_);
        active_ = false;
    }

private:
    SoapySDR::Device* d_;
    std::string label_;
    SoapySDR::Stream* stream_ = nullptr;
    bool active_ = false;
    double rate_ = 0, centre_ = 0;
    std::size_t block_ = 4096;
    std::int64_t window_at_ = 0;
    double window_n_ = 0;
};

std::string describe(const SoapySDR::Kwargs& k) {
    for (const char* key : {"label", "product", "driver"})
        if (auto it = k.find(key); it != k.end() && !it->second.empty()) return it->second;
    return SoapySDR::KwargsToString(k);
}

}  // namespace

std::unique_ptr<SdrDevice> open_sdr(const SdrSettings& s, std::string& error) {
    quiet_soapy();
    const std::string shown = "\"" + s.args + "\"";
    SoapySDR::Kwargs args = SoapySDR::KwargsFromString(s.args);
    SoapySDR::Device* d = nullptr;
    {
        QuietStderr quiet;
        try {
            d = SoapySDR::Device::make(args);
        } catch (const std::exception& e) {
            const std::string log = last_log();
            error = "cannot open the SDR device " + shown + ": " + e.what() + (log.empty() ? "" : " (" + log + ")") +
                    " (vesnokat --list-sdr lists what SoapySDR finds)";
            return nullptr;
        }
    }
    if (!d) {
        error = "cannot open the SDR device " + shown + " (vesnokat --list-sdr lists what SoapySDR finds)";
        return nullptr;
    }
    std::string label = shown;
    try {
        label = shown + " (" + d->getHardwareKey() + ")";
    } catch (const std::exception&) {
    }
    auto dev = std::make_unique<SoapyDevice>(d, label);
    if (!dev->setup(s, args, error)) return nullptr;
    return dev;
}

std::string sdr_devices() {
    quiet_soapy();
    SoapySDR::KwargsList found;
    {
        QuietStderr quiet;
        try {
            found = SoapySDR::Device::enumerate();
        } catch (const std::exception&) {
        }
    }
    std::string s = "SDR devices for --sdr DEVICE-ARGS (SoapySDR's key=value arguments):\n";
    if (found.empty()) s += "  none found (a device module for the receiver must be installed: soapysdr-module-*)\n";
    for (const SoapySDR::Kwargs& k : found) {
        std::string args;
        for (const char* key : {"driver", "device_id", "serial"})
            if (auto it = k.find(key); it != k.end())
                args += (args.empty() ? "" : ",") + std::string(key) + "=" + it->second;
        std::string head = "  " + args;
        head += head.size() < 30 ? std::string(30 - head.size(), ' ') : "\n" + std::string(30, ' ');
        s += head + describe(k) + "\n";
    }
    return s;
}

}  // namespace host
