// Which stations the skimmer spots, as skimmer networks rule it
// (SpotRules).
// In: each list of the band map's stations as the skimmer makes it (every
//   half second; a SpotListing), with the band time, the clock, the radio
//   frequencies of the audio and whether the program keys
// Out: the spots to send, each once
// Called by: the terminal's spot node (host/spot_node.*), to which the band
//   map (host/band_map.cpp) hands each listing, and vesnokat-skim
//   --spots-out (tools/skim/main.cpp); the tests feed it lists
//
// Pure logic. The rules:
//  - a station is spotted only with the callsign its channel's vote has
//    chosen (never a word the vote has not chosen), of the callsign's shape
//    the band map uses (callsign_shaped), with its speed decided and keyed
//    now, on a radio frequency inside an amateur band: without a known dial
//    nothing is spotted;
//  - one spot per callsign and band stands at a time. Within ten minutes of
//    a spot the callsign is spotted again on that band only when it has
//    moved: none of its channels is left within 0.3 kHz of the spotted
//    frequency and one is heard further away. After ten minutes it is
//    spotted again wherever it is. Two channels with one callsign on one
//    band (a station and the copy of it that a misread gave another
//    channel) make one spot, the stronger one's;
//  - nothing from the program's own transmissions: never its own callsign
//    (nor a portable form of it), nothing while the transmitter is on and
//    for three seconds after (what the receivers still bring out then may
//    be the program's own keying), and never a channel heard on the
//    transmit tones while the program keyed, for as long as that channel
//    lives.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "nearend/radio_frequency.h"
#include "nearend/skim_text.h"
#include "nearend/worked_before.h"

namespace nearend {

struct Spot {
    double hz = 0;         // the station's frequency on the air (its mark's)
    std::string call;      // capitals
    std::string band;      // ADIF's name: "20m"
    int contrast_db = 0;   // the keyed tone over the noise
    int baud = 0;          // the speed as operators say it: 45 for 45.45 Bd
    bool cq = false;       // the station calls CQ
    std::int64_t utc_s = 0;  // when it was made, seconds since 1970 (UTC)
    Worked worked = Worked::unknown;  // for the loggers: whether it is in our log
};

// One list of the band map's stations and what was known when it was made.
struct SpotListing {
    std::vector<SkimStation> stations;
    // When the list was made: a recording's band time, the steady clock on
    // the air (the skimmer's band time starts again when the dial moves).
    std::int64_t band_us = 0;
    std::int64_t utc_s = 0;     // the clock then, seconds since 1970 (UTC)
    AirFrequency air;           // the radio frequencies of the audio; none: no spots
    double shift_hz = 170;      // the stations' shift, for their mark's frequency
    bool transmitting = false;  // the program's transmitter is on
    double tx_centre_hz = 0;    // the middle of the transmit tones in audio, 0 not known
};

class SpotRules {
public:
    static constexpr std::int64_t kRespotUs = 600'000'000;        // ten minutes
    static constexpr double kMovedHz = 300;                       // a move that is spotted again
    static constexpr std::int64_t kAfterTransmitUs = 3'000'000;  // quiet after the transmitter goes off
    static constexpr double kOnTransmitHz = 100;                 // a channel this near the transmit tones

    // own_call: the station's callsign (VESNOKAT.CFG), never spotted.
    explicit SpotRules(const std::string& own_call);
    // The spots of this list, in the order of the list (by offset).
    std::vector<Spot> take(const SpotListing& l);

private:
    bool own(const std::string& call) const;

    struct Spotted {
        double hz;
        std::int64_t band_us;
    };
    std::string own_;                          // the main part of our callsign
    std::map<std::string, Spotted> spotted_;   // by callsign and band, for ten minutes
    std::set<int> barred_;                     // channels that heard our keying
    std::int64_t quiet_until_us_ = -1;
};

// Each station's worked-before mark from the log, on the band it is heard
// on (none known without the radio's frequencies): for the band map's rows
// and the spots to the loggers.
void mark_worked(std::vector<SkimStation>& stations, const WorkedLookup& log, const AirFrequency& air,
                 double shift_hz);

// The main part of a callsign with a prefix or suffix: the longest of its
// parts between '/' ("UA3TST" of "UA3TST/P", "OH0/UA3TST").
std::string main_call(const std::string& call);
// A speed as operators give it: 45 for 45.45 Bd, 50, 75.
int baud_word(double baud);

}  // namespace nearend
