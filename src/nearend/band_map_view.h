// The band map as the operator sees it: its picture (BandMapPicture) and
// its rows.
// In: the stations the skimmer lists, the highlighted one, where the main
//   receiver listens, the rig's dial and the log's marks
// Out: eight rows of 80 characters (UTF-8) with a PC attribute each, or the
//   same as text
// Called by: the terminal's painter (host/paint_band_map.cpp) and layout
//   (host/panel_layout.cpp, its rows), the simulator's --band-map text
//   (tools/sim/band_map_sim.cpp); the picture is made by
//   nearend/band_map_choice.h
#pragma once
#include <string>
#include <vector>

#include "nearend/radio_frequency.h"
#include "nearend/skim_text.h"

namespace nearend {

inline constexpr int kBandRows = 8;
inline constexpr int kBandStationRows = kBandRows - 2;  // below the header and the column names

struct BandMapPicture {
    bool running = false;    // the skimmer hears the band
    double heard_s = 0;      // audio heard so far
    std::vector<SkimStation> stations;  // by offset
    int highlight = -1;      // index into stations, -1 for none
    double rx_centre_hz = 0; // the middle of the main receiver's tones (on an I/Q band, its offset)
    bool rx_known = false;   // and whether there is a main receiver to mark
    // The stations' offsets are from an I/Q band's centre, either sign, up
    // to half its rate.
    bool iq = false;
    // Audio the skimmer could not keep up with (the machine too busy), and
    // whether some was lost lately: the header says so while it is recent.
    double dropped_s = 0;
    bool dropping = false;
    // With a rig: its dial, and each station's frequency on the air (its
    // mark's, for stations of the skimmer's shift) beside its offset.
    RadioView radio;
    double shift_hz = 170;
    // The log is asked (worked_before.h): a column says of each station
    // whether it is new, worked before or worked on this band.
    bool log = false;
};

struct BandMapRow {
    std::string utf8;  // 80 code points
    int attr;
};

std::vector<BandMapRow> band_map_rows(const BandMapPicture& p);
// The rows as text, trailing blanks cut, one line each.
std::string band_map_text(const BandMapPicture& p);

}  // namespace nearend
