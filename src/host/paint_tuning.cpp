// The tuning display's painter: the view's eight rows in the colours this
// terminal's palette can show.
// In: the tuning point's picture (spectrum, markers, waterfall), the rig's
//   dial and where the display stands
// Out: the rows on the terminal
// Called by: the drawing thread (draw, host/draw_thread.cpp) when the
//   layout gives the display rows
#include "nearend/tuning_view.h"
#include "host/terminal_parts.h"

namespace host::term {

void paint_tuning(const modem::TuningPicture& picture, const nearend::RadioView& radio, int top, int c0, int from,
                  int to) {
    const nearend::ViewColours colours = palette() == Palette::bright_bg ? nearend::ViewColours::bright_bg
                                       : palette() == Palette::mono     ? nearend::ViewColours::plain
                                                                        : nearend::ViewColours::dark_bg;
    const auto rows = nearend::tuning_view(picture, colours, radio);
    attr_t blank_a;
    int blank_p;
    attr_of(0x07, blank_a, blank_p);
    for (int r = 0; r < nearend::kViewRows; ++r) {
        for (int x = from; x < to; ++x) {
            const int c = x - c0;
            if (c < 0 || c >= static_cast<int>(rows[r].size())) {
                put_cell(top + r, x, U' ', blank_a, blank_p);
                continue;
            }
            attr_t a;
            int p;
            attr_of(rows[r][c].attr, a, p);
            put_cell(top + r, x, rows[r][c].ch, a, p);
        }
    }
}

}  // namespace host::term
