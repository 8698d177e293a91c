// The I/Q reader and writer (see iq_file.h).
// In: a WAV file or a raw stream; samples to write
// Out: complex samples; a two-channel WAV
// Called by: tools/skim/main.cpp, bench/sdr_line.cpp and the tests
#include "modem/iq_file.h"

#include <sndfile.h>

#include <cerrno>
#include <cmath>
#include <cstring>

namespace modem {

namespace {
float finite(float x) { return std::isfinite(x) ? x : 0.0f; }
}  // namespace

bool raw_iq_format(const std::string& name, RawIq& out) {
    if (name == "s16") return out = RawIq::s16, true;
    if (name == "u8") return out = RawIq::u8, true;
    if (name == "f32") return out = RawIq::f32, true;
    return false;
}

IqReader::~IqReader() {
    if (sf_) sf_close(static_cast<SNDFILE*>(sf_));
}

bool IqReader::open_wav(const std::string& path, std::string& error) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) {
        error = "cannot read the I/Q recording " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    if (info.channels != 2 || info.samplerate < 1) {
        sf_close(f);
        error = path + " is no I/Q recording: it has " + std::to_string(info.channels) +
                " channel" + (info.channels == 1 ? "" : "s") + " (an I/Q recording has two, I and Q)";
        return false;
    }
    sf_ = f;
    name_ = path;
    rate_ = info.samplerate;
    frames_ = info.frames;
    return true;
}

void IqReader::open_raw(std::FILE* f, RawIq format, double sample_rate) {
    raw_ = f;
    format_ = format;
    rate_ = sample_rate;
    frames_ = -1;
    name_ = "the I/Q stream";
}

std::size_t IqReader::read(std::complex<float>* x, std::size_t n) {
    if (sf_) {
        buf_.resize(2 * n);
        const sf_count_t got = sf_readf_float(static_cast<SNDFILE*>(sf_), buf_.data(), static_cast<sf_count_t>(n));
        if (got < 0 || sf_error(static_cast<SNDFILE*>(sf_)) != SF_ERR_NO_ERROR) {
            error_ = "cannot read " + name_ + ": " + sf_strerror(static_cast<SNDFILE*>(sf_));
            return 0;
        }
        for (sf_count_t k = 0; k < got; ++k) x[k] = {finite(buf_[2 * k]), finite(buf_[2 * k + 1])};
        return static_cast<std::size_t>(got);
    }
    if (!raw_) return 0;
    const std::size_t each = format_ == RawIq::u8 ? 1 : format_ == RawIq::s16 ? 2 : 4;
    bytes_.resize(2 * each * n);
    // A pipe gives what it has: read on to whole samples or the end.
    std::size_t have = 0;
    while (have < bytes_.size()) {
        const std::size_t got = std::fread(bytes_.data() + have, 1, bytes_.size() - have, raw_);
        have += got;
        if (got == 0) break;
        if (have % (2 * each) == 0) break;
    }
    if (have < bytes_.size() && std::ferror(raw_)) {
        error_ = std::string("cannot read ") + name_ + ": " + std::strerror(errno);
        return 0;
    }
    const std::size_t m = have / (2 * each);
    const unsigned char* b = bytes_.data();
    for (std::size_t k = 0; k < m; ++k) {
        float v[2];
        for (int j = 0; j < 2; ++j) {
            const unsigned char* p = b + (2 * k + j) * each;
            if (format_ == RawIq::u8) {
                v[j] = (p[0] - 127.5f) / 128.0f;
            } else if (format_ == RawIq::s16) {
                const std::int16_t s = static_cast<std::int16_t>(p[0] | (p[1] << 8));
                v[j] = s / 32768.0f;
            } else {
                float f;
                std::memcpy(&f, p, 4);
                v[j] = finite(f);
            }
        }
        x[k] = {v[0], v[1]};
    }
    return m;
}

bool write_iq_wav(const std::string& path, double sample_rate, const std::vector<std::complex<float>>& x,
                  bool float_samples, std::string& error) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(std::lround(sample_rate));
    info.channels = 2;
    info.format = SF_FORMAT_WAV | (float_samples ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_16);
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) {
        error = "cannot write " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    sf_command(f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const sf_count_t n = static_cast<sf_count_t>(x.size());
    const sf_count_t done = sf_writef_float(f, reinterpret_cast<const float*>(x.data()), n);
    const bool ok = done == n;
    if (!ok) error = "cannot write " + path + ": " + sf_strerror(f);
    if (sf_close(f) != 0 && ok) {
        error = "cannot write " + path;
        return false;
    }
    return ok;
}

}  // namespace modem
