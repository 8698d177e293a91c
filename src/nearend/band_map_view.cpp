// The band map's rows (band_map_view.h): a header with the keys, the column
// names, then the stations, scrolled so that the highlight stays in sight.
// In: the band map's picture
// Out: the rows, or their text
// Called by: host/paint_band_map.cpp, tools/sim/band_map_sim.cpp
#include "nearend/band_map_view.h"
#include "nearend/bands.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/cp866.h"

namespace nearend {

namespace {

constexpr int kWidth = 80;
// Within this of a station's middle the main receiver counts as on it.
constexpr double kOnStationHz = 25;

std::string fit(std::string s) {
    if (s.size() > static_cast<std::size_t>(kWidth)) s.resize(kWidth);
    s.append(kWidth - s.size(), ' ');
    return s;
}

// The skimmer's texts are CP866; the rows are UTF-8, cut at 80 code points.
std::string row_of(const std::string& ascii_head, const std::string& cp866_tail) {
    std::string out = ascii_head;
    int n = static_cast<int>(ascii_head.size());
    for (unsigned char c : cp866_tail) {
        if (n >= kWidth) break;
        out += c < 0x20 ? std::string(" ") : pf::cp866_char_utf8(c);
        ++n;
    }
    if (n > kWidth) return fit(ascii_head);
    return out + std::string(kWidth - n, ' ');
}

}  // namespace

std::vector<BandMapRow> band_map_rows(const BandMapPicture& p) {
    std::vector<BandMapRow> rows;
    char line[160];
    const int n = static_cast<int>(p.stations.size());
    const bool rig = p.radio.rig.rig;
    const bool on_air = rig && p.radio.air.known();
    // With a rig the title names the band and the dial, and the keys' words get fewer.
    std::string title = " Band map";
    if (rig && !p.radio.rig.answering) {
        title += "  rig: no answer";
    } else if (rig) {
        const std::string band = band_title_of_hz(p.radio.rig.dial.hz);
        title += (band.empty() ? "" : " " + band) + "  " + khz_text(p.radio.rig.dial.hz) + " " + p.radio.rig.dial.mode;
    }
    if (p.dropping) {
        // The list misses what the skimmer did not hear: the operator is told.
        std::snprintf(line, sizeof line, "%s  %d station%s  %.0f s heard  %.0f s of audio lost: the machine is too busy",
                      title.c_str(), n, n == 1 ? "" : "s", p.heard_s, std::max(1.0, std::round(p.dropped_s)));
        rows.push_back({fit(line), 0x4E});
    } else if (rig) {
        std::snprintf(line, sizeof line, "%s  %d station%s  %.0f s   S-F8 tune  S-F9 call  S-F10 QSY", title.c_str(), n,
                      n == 1 ? "" : "s", p.heard_s);
        rows.push_back({fit(line), 0x1F});
    } else {
        std::snprintf(line, sizeof line, "%s  %d station%s  %.0f s heard   Alt-Up/Dn pick  S-F8 tune  S-F9 call",
                      title.c_str(), n, n == 1 ? "" : "s", p.heard_s);
        rows.push_back({fit(line), 0x1F});
    }
    // An I/Q band's offsets take a column one wider: -48000.
    std::string names = std::string(p.iq ? " " : "") + (rig ? "   Offset       kHz  Callsign    CQ  " : "   Offset  Callsign    CQ  ");
    if (p.log) names += "Log  ";
    rows.push_back({fit(names + "Contrast    Age  Last words"), 0x0B});
    int first = 0;
    if (p.highlight >= kBandStationRows) first = p.highlight - kBandStationRows + 1;
    for (int r = 0; r < kBandStationRows; ++r) {
        const int i = first + r;
        if (i >= n) {
            std::string empty;
            if (r == 0) empty = p.running ? "   no station heard yet" : "   the skimmer starts with the band map";
            rows.push_back({fit(empty), 0x07});
            continue;
        }
        const SkimStation& s = p.stations[i];
        const bool here = p.rx_known && std::fabs(s.offset_hz - p.rx_centre_hz) <= kOnStationHz;
        // A station that has stopped keying has no contrast to show.
        char contrast[16] = "    -";
        if (s.contrast_db > -90) std::snprintf(contrast, sizeof contrast, "%5.0f", s.contrast_db);
        std::string rf;
        if (rig) rf = on_air ? khz_text(p.radio.air.station(s.offset_hz, p.shift_hz)) : "";
        char rf_column[16] = "";
        if (rig) std::snprintf(rf_column, sizeof rf_column, "%8s  ", rf.c_str());
        char log_column[8] = "";
        if (p.log) std::snprintf(log_column, sizeof log_column, "%-3s  ", worked_word(s.worked));
        std::snprintf(line, sizeof line, "%c%c%*.0f Hz  %s%-10.10s  %-2s  %s%s dB  %4.0f s  ",
                      i == p.highlight ? '>' : ' ', here ? '*' : ' ', p.iq ? 6 : 5, s.offset_hz, rf_column,
                      s.callsign.empty() ? "?" : s.callsign.c_str(), s.cq ? "CQ" : "", log_column, contrast, s.age_s);
        rows.push_back({row_of(line, s.words), i == p.highlight ? 0x70 : here ? 0x0E : 0x07});
    }
    return rows;
}

std::string band_map_text(const BandMapPicture& p) {
    std::string out;
    for (const BandMapRow& r : band_map_rows(p)) {
        std::string s = r.utf8;
        while (!s.empty() && s.back() == ' ') s.pop_back();
        out += s + '\n';
    }
    return out;
}

}  // namespace nearend
