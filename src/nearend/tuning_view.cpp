// The tuning display's rows from a picture (tuning_view.h): the header
// line, spectrum bars in eighth blocks, the tone markers on the scale, and
// the waterfall in colour half blocks or in shades.
// In: a tuning picture, the colours, the rig's view
// Out: the rows of cells, or their text
// Called by: host/paint_tuning.cpp, tools/sim/backend.cpp,
//   bench/tuning_display
#include "nearend/tuning_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace nearend {

namespace {

constexpr double kBarFloorDb = 3;  // the bars start this far under the band's noise
constexpr double kBarMinSpanDb = 30;  // and reach the top at the strongest column, or this far up
constexpr double kFallSpanDb = 30;  // the waterfall's colours span this much over the noise

void put_text(std::vector<ViewCell>& row, int at, const std::string& utf8, std::uint8_t attr) {
    for (std::size_t i = 0; i < utf8.size() && at < static_cast<int>(row.size()); ++at) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        char32_t cp = c;
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : 3;
        if (extra) cp = c & (0x3F >> extra);
        for (int k = 0; k < extra && i + 1 + k < utf8.size(); ++k) cp = (cp << 6) | (utf8[i + 1 + k] & 0x3F);
        i += 1 + extra;
        if (at >= 0) row[static_cast<std::size_t>(at)] = {cp, attr};
    }
}

std::string pair_text(modem::Tones t) {
    char b[40];
    std::snprintf(b, sizeof b, "%.0f/%.0f", t.mark, t.space);
    return b;
}

bool same(modem::Tones a, modem::Tones b) { return std::fabs(a.mark - b.mark) < 0.5 && std::fabs(a.space - b.space) < 0.5; }

// Waterfall colours, weakest first (PC colour numbers).
constexpr int kRamp[8] = {0, 1, 9, 3, 11, 10, 14, 15};

int fall_level(double db, double floor_db, int levels) {
    const double x = (db - floor_db) / kFallSpanDb;
    return std::clamp(static_cast<int>(std::floor(x * levels)), 0, levels - 1);
}

}  // namespace

int view_column(const modem::TuningPicture& p, double hz) {
    const double w = (p.hi_hz - p.lo_hz) / modem::TuningPicture::kColumns;
    const int c = static_cast<int>(std::floor((hz - p.lo_hz) / w));
    return c >= 0 && c < modem::TuningPicture::kColumns ? c : -1;
}

std::vector<std::vector<ViewCell>> tuning_view(const modem::TuningPicture& p, ViewColours colours,
                                               const RadioView& radio) {
    const int w = modem::TuningPicture::kColumns;
    std::vector<std::vector<ViewCell>> rows(kViewRows, std::vector<ViewCell>(static_cast<std::size_t>(w)));

    // The header. With a rig the dial comes first and the words get fewer,
    // so that all of it stays within the 80 columns.
    for (auto& c : rows[0]) c = {U' ', 0x70};
    const bool rig = radio.rig.rig;
    std::string head;
    if (!rig) {
        head = " Tuning";
    } else if (!radio.rig.answering) {
        head = " rig: no answer";
    } else {
        head = " " + khz_text(radio.rig.dial.hz) + " " + radio.rig.dial.mode;
        if (radio.air.known()) head += "  mark " + khz_text(radio.air.mark_rf(p.listening.mark, p.listening.space));
    }
    head += "  RX " + pair_text(p.listening) + " Hz";
    char b[64];
    if (p.afc) {
        std::snprintf(b, sizeof b, rig ? " AFC %+.0f" : "  AFC %+.0f Hz", p.afc_hz);
        head += b;
    }
    if (p.heard) {
        std::snprintf(b, sizeof b, rig ? "  %.0f dB" : "  contrast %.0f dB", std::max(0.0, p.contrast_db));
        head += b;
    } else {
        head += rig ? "  no audio" : "  no audio yet";
    }
    head += "  TX " + pair_text(p.transmit) + (p.split ? " split" : "");
    put_text(rows[0], 0, head, 0x70);

    // The spectrum: three rows of eighth blocks.
    static constexpr char32_t kEighths[9] = {U' ', U'▁', U'▂', U'▃', U'▄', U'▅', U'▆', U'▇', U'█'};
    const int mark_col = view_column(p, p.listening.mark), space_col = view_column(p, p.listening.space);
    double top = p.floor_db + kBarMinSpanDb;
    for (float v : p.spectrum) top = std::max(top, double(v));
    const double step = (top - (p.floor_db - kBarFloorDb)) / 24;
    for (int c = 0; c < w; ++c) {
        int h = 0;
        if (p.heard && static_cast<std::size_t>(c) < p.spectrum.size())
            h = std::clamp(static_cast<int>(std::lround((p.spectrum[c] - (p.floor_db - kBarFloorDb)) / step)), 0, 24);
        const std::uint8_t attr = (c == mark_col || c == space_col) ? 0x0E : 0x0A;
        for (int r = 0; r < 3; ++r) {
            const int part = std::clamp(h - 8 * (2 - r), 0, 8);
            rows[1 + r][static_cast<std::size_t>(c)] = {kEighths[part], attr};
        }
    }

    // The scale, every 500 Hz, and the markers on it: M and S where the
    // receiver listens, m and s for the transmit tones where they differ.
    for (auto& c : rows[4]) c = {U'─', 0x08};
    for (double f = std::ceil(p.lo_hz / 500) * 500; f < p.hi_hz; f += 500) {
        const int c = view_column(p, f);
        if (c < 0) continue;
        const std::string label = std::to_string(static_cast<int>(f));
        put_text(rows[4], c - static_cast<int>(label.size()) / 2, label, 0x07);
    }
    auto mark = [&](double hz, char32_t ch, std::uint8_t attr) {
        if (int c = view_column(p, hz); c >= 0) rows[4][static_cast<std::size_t>(c)] = {ch, attr};
    };
    if (!same(p.transmit, p.listening)) {
        mark(p.transmit.mark, U'm', 0x0C);
        mark(p.transmit.space, U's', 0x0C);
    }
    mark(p.listening.mark, U'M', 0x0E);
    mark(p.listening.space, U'S', 0x0E);

    // The waterfall.
    auto line = [&](std::size_t k, int c) -> const float* {
        if (k >= p.waterfall.size() || static_cast<std::size_t>(c) >= p.waterfall[k].size()) return nullptr;
        return &p.waterfall[k][static_cast<std::size_t>(c)];
    };
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < w; ++c) {
            ViewCell& cell = rows[5 + r][static_cast<std::size_t>(c)];
            if (colours == ViewColours::plain) {
                static constexpr char32_t kShades[5] = {U' ', U'░', U'▒', U'▓', U'█'};
                const float* v = line(static_cast<std::size_t>(r), c);
                cell = {kShades[v ? fall_level(*v, p.floor_db, 5) : 0], 0x07};
                continue;
            }
            const float* up = line(static_cast<std::size_t>(2 * r), c);
            const float* down = line(static_cast<std::size_t>(2 * r + 1), c);
            const int fg = kRamp[up ? fall_level(*up, p.floor_db, 8) : 0];
            int bg = kRamp[down ? fall_level(*down, p.floor_db, 8) : 0];
            std::uint8_t attr = static_cast<std::uint8_t>(fg | ((bg & 7) << 4));
            if (colours == ViewColours::bright_bg && (bg & 8)) attr |= 0x80;
            cell = {U'▀', attr};
        }
    return rows;
}

std::string tuning_text(const modem::TuningPicture& p, const RadioView& radio) {
    std::string out;
    for (const auto& row : tuning_view(p, ViewColours::plain, radio)) {
        std::string line;
        for (const ViewCell& c : row) {
            char32_t cp = c.ch;
            if (cp < 0x80) {
                line += static_cast<char>(cp);
            } else if (cp < 0x800) {
                line += static_cast<char>(0xC0 | (cp >> 6));
                line += static_cast<char>(0x80 | (cp & 0x3F));
            } else {
                line += static_cast<char>(0xE0 | (cp >> 12));
                line += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                line += static_cast<char>(0x80 | (cp & 0x3F));
            }
        }
        out += line + "\n";
    }
    return out;
}

}  // namespace nearend
