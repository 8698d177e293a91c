// The demo line: a built-in far station that keys RTTY traffic in real
// time onto the receive line, so that a new user sees text arrive without a
// modem. Every 20 to 40 s it calls CQ under one of several made-up
// callsigns, and now and then sends a short QSO text to another station.
// It keys 45.45 baud with mark = CTS on, and takes the program's own
// keying without a word (it does not answer).
#pragma once
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/farstation.h"
#include "platform/host/host_line.h"
#include "platform/line_model.h"

namespace host {

class DemoModel : public pf::LineModel {
public:
    // The first transmission starts at first_us; the seed picks the texts and the pauses.
    DemoModel(std::uint64_t seed, std::int64_t first_us);

    int cts(std::int64_t t_us) override;
    std::int64_t next_change(std::int64_t t_us) override;
    void mcr(std::int64_t t_us, int value, int skorost) override { transmitting_ = (value & 2) != 0; }

    // The text (CP866) of the transmission keyed last, and its time span.
    const std::string& text() const { return text_; }
    std::int64_t started() const { return started_; }
    std::int64_t ends() const { return ends_; }
    // How long the far station waits after a transmission before the next.
    static constexpr std::int64_t kMinPauseUs = 20000000, kMaxPauseUs = 40000000;
    // While the program transmits, a due transmission waits this long.
    static constexpr std::int64_t kBusyRetryUs = 3000000;

    // A text of the far station: a CQ call, or a QSO text when qso is set.
    std::string compose(bool qso);

private:
    void begin(std::int64_t t_us);

    std::mt19937_64 rng_;
    std::int64_t next_start_;
    std::vector<pf::LevelChange> ch_;
    std::size_t pos_ = 0;
    int level_ = 1;
    bool transmitting_ = false;
    std::string text_;
    std::int64_t started_ = -1, ends_ = -1;
};

// What the command line sets for the demo line: a seed (--seed) and the
// signal quality (--demo-snr: heard through the sound-card modem at an SNR).
struct DemoSettings {
    bool seeded = false;
    std::uint64_t seed = 0;
    bool noisy = false;
    double snr_db = 0;
};
DemoSettings& demo_settings();

// The demo line as the host's modem line, on the steady clock. spec is
// "" or a seed number.
std::unique_ptr<HostLine> make_demo_line(const std::string& arg, std::string& error);

}  // namespace host
