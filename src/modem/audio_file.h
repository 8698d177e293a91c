// Audio files through libsndfile: a whole file read or written, and a file
// written as it goes (AudioWriter).
// In: a file's name (WAV, FLAC or whatever else libsndfile reads, any rate,
//   channels mixed to one), or samples to write
// Out: the file's samples and rate, or a mono 16-bit WAV or FLAC file
// Called by: host/wav_line.cpp (the wav line and its --tx-wav), the
//   simulator's audio line, skimmer output and start-up (tools/sim/),
//   tools/skim, the tone check for a file (tools/common/modem_options.h),
//   the benchmarks and tests; modem::Audio is carried by
//   nearend/audio_receiver.h and host/sound_line.h
#pragma once
#include <string>
#include <vector>

namespace modem {

struct Audio {
    double sample_rate = 0;
    std::vector<float> samples;
};

// Reads a whole file; false with a message naming the file. NaN and
// infinite samples read as silence.
bool read_audio(const std::string& path, Audio& out, std::string& error);
// Writes mono 16-bit PCM: FLAC when the name ends in .flac, else WAV. A
// disk that takes only part of it leaves a file that holds that part and
// says so (a WAV's header counts what is there); false with a message.
bool write_audio(const std::string& path, const Audio& a, std::string& error);

// Whether both names lead to one existing file (a link, another spelling),
// so that a file to write can be refused where it is the one being read.
bool same_file(const std::string& a, const std::string& b);

// An audio file written as it goes: its header is kept up to date after
// every write, so that the file is whole even when the program ends
// without closing it.
class AudioWriter {
public:
    ~AudioWriter();
    bool open(const std::string& path, double sample_rate, std::string& error);
    // False once a write has failed (a full disk): the file then keeps what
    // it took before, whole, error() says why, and nothing more is written.
    bool write(const std::vector<float>& samples);
    const std::string& error() const { return error_; }

private:
    void* f_ = nullptr;
    std::string path_, error_;
    long long frames_ = 0;
    double rate_ = 0;
};

}  // namespace modem
