// The band map's painter: its eight rows of text, each in its attribute.
// In: the band map's picture (the stations the skimmer lists, the
//   highlighted one) and where the map stands
// Out: the rows on the terminal
// Called by: the drawing thread (draw, host/draw_thread.cpp) while the band
//   map is open
#include "platform/cp866.h"
#include "host/terminal_parts.h"

namespace host::term {

void paint_band_map(const nearend::BandMapPicture& picture, int top, int c0, int from, int to) {
    const auto rows = nearend::band_map_rows(picture);
    attr_t blank_a;
    int blank_p;
    attr_of(0x07, blank_a, blank_p);
    for (int r = 0; r < nearend::kBandRows && r < static_cast<int>(rows.size()); ++r) {
        attr_t a;
        int p;
        attr_of(rows[r].attr, a, p);
        std::size_t i = 0;
        for (int x = from; x < to; ++x) {
            const int c = x - c0;
            if (c < 0 || i >= rows[r].utf8.size()) {
                put_cell(top + r, x, U' ', blank_a, blank_p);
                continue;
            }
            put_cell(top + r, x, pf::utf8_next(rows[r].utf8, i), a, p);
        }
    }
}

}  // namespace host::term
