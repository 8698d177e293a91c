// Audio file reading and writing (audio_file.h) through libsndfile.
// In: a file's name, samples to write
// Out: the file's samples read (NaN and infinities as silence), or the
//   file written, its header kept whole after each write of AudioWriter
// Called by: the wav line, the simulator's audio line, tools/skim, the
//   benchmarks and the tests (audio_file.h has the list)
#include "modem/audio_file.h"

#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace modem {

bool read_audio(const std::string& path, Audio& out, std::string& error) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) {
        error = "cannot read the audio file " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    if (info.channels < 1 || info.samplerate < 1) {
        sf_close(f);
        error = "the audio file " + path + " holds no audio";
        return false;
    }
    out.sample_rate = info.samplerate;
    out.samples.clear();
    std::vector<float> buf(4096 * static_cast<std::size_t>(info.channels));
    sf_count_t frames;
    while ((frames = sf_readf_float(f, buf.data(), 4096)) > 0) {
        for (sf_count_t i = 0; i < frames; ++i) {
            float s = 0;
            // A float file may hold NaN or infinite samples: they are
            // silence, or one of them would stay in every filter for good.
            for (int c = 0; c < info.channels; ++c)
                if (float x = buf[i * info.channels + c]; std::isfinite(x)) s += x;
            out.samples.push_back(s / info.channels);
        }
    }
    sf_close(f);
    return true;
}

namespace {

// 16-bit mono, FLAC by the name and WAV otherwise; samples beyond full
// scale are clipped rather than wrapped. nullptr with a message.
SNDFILE* open_for_writing(const std::string& path, double sample_rate, std::string& error) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(sample_rate);
    info.channels = 1;
    bool flac = path.size() >= 5 && path.compare(path.size() - 5, 5, ".flac") == 0;
    info.format = (flac ? SF_FORMAT_FLAC : SF_FORMAT_WAV) | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) {
        error = "cannot write the audio file " + path + ": " + sf_strerror(nullptr);
        return nullptr;
    }
    sf_command(f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    return f;
}

// Writes n frames. On a short write the file is cut back to the frames
// that are whole on the disk, its header counting them (where the format
// can be cut: a FLAC file keeps its whole frames and an open length), and
// error says what happened.
bool write_frames(SNDFILE* f, const std::string& path, double rate, const float* x, sf_count_t n,
                  long long& frames, std::string& error) {
    sf_count_t done = sf_writef_float(f, x, n);
    if (done < 0) done = 0;
    frames += done;
    if (done == n && sf_error(f) == SF_ERR_NO_ERROR) return true;
    std::string why = sf_strerror(f);
    if (why.rfind("System error : ", 0) == 0) why.erase(0, 15);
    while (!why.empty() && why.back() == '.') why.pop_back();
    sf_count_t keep = frames;
    sf_command(f, SFC_FILE_TRUNCATE, &keep, sizeof keep);
    char held[64];
    std::snprintf(held, sizeof held, "%.1f s", rate > 0 ? static_cast<double>(frames) / rate : 0.0);
    error = "cannot write the audio file " + path + ": " + why + "; it holds its first " + held;
    return false;
}

}  // namespace

bool write_audio(const std::string& path, const Audio& a, std::string& error) {
    SNDFILE* f = open_for_writing(path, a.sample_rate, error);
    if (!f) return false;
    long long frames = 0;
    bool ok = write_frames(f, path, a.sample_rate, a.samples.data(), static_cast<sf_count_t>(a.samples.size()),
                           frames, error);
    if (sf_close(f) != 0 && ok) {
        ok = false;
        error = "could not write the whole audio file " + path;
    }
    return ok;
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa{}, sb{};
    return !a.empty() && !b.empty() && ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

AudioWriter::~AudioWriter() {
    if (f_) sf_close(static_cast<SNDFILE*>(f_));
}

bool AudioWriter::open(const std::string& path, double sample_rate, std::string& error) {
    SNDFILE* f = open_for_writing(path, sample_rate, error);
    if (!f) return false;
    // The header follows every write, so that the file is whole at any end.
    sf_command(f, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
    f_ = f;
    path_ = path;
    rate_ = sample_rate;
    return true;
}

bool AudioWriter::write(const std::vector<float>& samples) {
    if (!error_.empty()) return false;
    if (!f_ || samples.empty()) return true;
    return write_frames(static_cast<SNDFILE*>(f_), path_, rate_, samples.data(),
                        static_cast<sf_count_t>(samples.size()), frames_, error_);
}

}  // namespace modem
