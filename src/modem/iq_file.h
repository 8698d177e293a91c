// I/Q recordings and streams, as software-defined receivers make them
// (IqReader, write_iq_wav).
// In: a two-channel WAV (in-phase then quadrature, 16-bit or float,
//   through libsndfile) or raw interleaved samples on a stream (signed
//   16-bit, the unsigned 8-bit of the RTL dongles, 32-bit float); or
//   samples to write
// Out: complex samples, read a block at a time; or the two-channel WAV
//   written
// Called by: vesnokat-skim --iq and --iq-raw (tools/skim/main.cpp);
//   bench/sdr_line and the tests (tests/tools/skim_tool_test.cpp,
//   tests/host/serial/sdr_line_test.cpp) write their bands with it
#pragma once
#include <complex>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace modem {

enum class RawIq { s16, u8, f32 };

// "s16", "u8" or "f32"; false for any other name.
bool raw_iq_format(const std::string& name, RawIq& out);

class IqReader {
public:
    IqReader() = default;
    ~IqReader();
    IqReader(const IqReader&) = delete;
    IqReader& operator=(const IqReader&) = delete;

    // A two-channel audio file; false with a message naming the file (one
    // channel, or more than two, is no I/Q recording).
    bool open_wav(const std::string& path, std::string& error);
    // Raw samples from a stream opened by the caller (standard input), at
    // the rate given; the reader does not close it.
    void open_raw(std::FILE* f, RawIq format, double sample_rate);

    double sample_rate() const { return rate_; }
    // The recording's length in samples; -1 for a stream.
    std::int64_t frames() const { return frames_; }
    // Up to n samples into x, at most a scale of about +-1; 0 at the end or
    // on an error (error() then says which). NaN and infinite samples read
    // as 0; a last sample cut in half is dropped.
    std::size_t read(std::complex<float>* x, std::size_t n);
    const std::string& error() const { return error_; }

private:
    void* sf_ = nullptr;
    std::FILE* raw_ = nullptr;
    RawIq format_ = RawIq::f32;
    double rate_ = 0;
    std::int64_t frames_ = -1;
    std::string name_, error_;
    std::vector<unsigned char> bytes_;
    std::vector<float> buf_;
};

// Writes a two-channel WAV of the samples, 32-bit float or (float_samples
// false) 16-bit PCM clipped to +-1; false with a message.
bool write_iq_wav(const std::string& path, double sample_rate, const std::vector<std::complex<float>>& x,
                  bool float_samples, std::string& error);

}  // namespace modem
