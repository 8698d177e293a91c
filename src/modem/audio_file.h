// Audio files through libsndfile: a file's name in, its samples out (WAV,
// FLAC or whatever else it reads, any rate, channels mixed to one), and back.
// Used by the host's sound lines, the simulator's audio line, modem_cer, tests.
#pragma once
#include <string>
#include <vector>

namespace modem {

struct Audio {
    double sample_rate = 0;
    std::vector<float> samples;
};

// Reads a whole file; false with a message naming the file.
bool read_audio(const std::string& path, Audio& out, std::string& error);
// Writes mono 16-bit PCM: FLAC when the name ends in .flac, else WAV.
bool write_audio(const std::string& path, const Audio& a, std::string& error);

// An audio file written as it goes: its header is kept up to date after
// every write, so that the file is whole even when the program ends
// without closing it.
class AudioWriter {
public:
    ~AudioWriter();
    bool open(const std::string& path, double sample_rate, std::string& error);
    void write(const std::vector<float>& samples);

private:
    void* f_ = nullptr;
};

}  // namespace modem
