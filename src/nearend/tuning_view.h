// The tuning display's picture as rows of cells.
// In: a modem::TuningPicture, the colours the caller has, and the rig's
//   view of the frequencies (RadioView)
// Out: eight rows of 80 cells, each a character and a PC attribute byte,
//   or the same as UTF-8 text
// Called by: the terminal's drawing (host/paint_tuning.cpp,
//   host/panel_layout.cpp for its rows), the simulator's --tuning text
//   (tools/sim/backend.cpp), bench/tuning_display
//
// Knows no terminal: the caller says which colours it has.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "modem/spectrum.h"
#include "nearend/radio_frequency.h"

namespace nearend {

struct ViewCell {
    char32_t ch = U' ';
    std::uint8_t attr = 0x07;
};

enum class ViewColours {
    plain,       // characters alone: the waterfall in shades, a line a row
    bright_bg,   // 16 backgrounds (the attribute's blink bit brightens it): two lines a row
    dark_bg,     // 8 backgrounds: the same with the lower line's colour darkened
};

// Rows: the header (tones, AFC, contrast; with a rig its dial and mode and
// the frequency on the air of the mark the receiver listens on, or "rig: no
// answer"), three of spectrum, the markers over the frequency scale, three
// of waterfall, newest on top.
constexpr int kViewRows = 8;
std::vector<std::vector<ViewCell>> tuning_view(const modem::TuningPicture& p, ViewColours colours,
                                               const RadioView& radio = {});
// The column of a frequency, -1 outside the display.
int view_column(const modem::TuningPicture& p, double hz);
// The picture as text, one UTF-8 line a row.
std::string tuning_text(const modem::TuningPicture& p, const RadioView& radio = {});

}  // namespace nearend
