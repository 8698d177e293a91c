// The layout of the panels (layout_for): where the 80x25 grid and the
// host's panels stand on a terminal of a size.
// In: the terminal's size and which of the host's panels are open
// Out: where the 80x25 grid, the tuning display, the band map, the live log
//   and the type-ahead stand
// Called by: the drawing thread (host/draw_thread.cpp) for every frame,
//   and the layout's test
//
// With rows to spare below the grid and its margin the grid moves to the
// top, one margin row above it and one below, and the live log of the line
// takes the rest; otherwise the grid stands in the middle.
//
// On a line that hears audio the tuning display comes first in the spare
// rows, when there are enough of them and the window key has not hidden it,
// and the live log takes what remains below it; with too few spare rows the
// window key opens the display over the lower rows of the grid instead.
// The type-ahead of keyboard transmission takes the margin row under the
// grid, or over grid row 19 where there is none.
#include "nearend/band_map_view.h"
#include "nearend/tuning_view.h"
#include "host/terminal_parts.h"

namespace host::term {

namespace {

// The live log needs a header row and at least this many lines.
constexpr int kLiveMinLines = 4;

Layout layout_of(int rows, int cols, const Panels& panels) {
    Layout l;
    l.c0 = (cols - pf::kCols) / 2;
    const int spare = rows - (pf::kRows + 2);
    const bool tuning = panels.tuning;
    int below = pf::kRows + 2;  // the first spare row
    if (tuning && spare >= nearend::kViewRows) {
        l.r0 = 1;
        if (!panels.tuning_toggled) {
            l.tuning_top = below;
            below += nearend::kViewRows;
        }
        // The band map, when open, below the tuning display if it has the
        // rows; otherwise as a window over the grid's lowest rows.
        if (panels.band_open && rows - below >= nearend::kBandRows) {
            l.band_top = below;
            below += nearend::kBandRows;
        } else if (panels.band_open) {
            l.band_top = l.r0 + pf::kRows - nearend::kBandRows;
        }
        if (rows - below >= 1 + kLiveMinLines) l.live_top = below;
        return l;
    }
    if (spare >= 1 + kLiveMinLines) {
        l.r0 = 1;
        l.live_top = below;
    } else {
        l.r0 = (rows - pf::kRows) / 2;
    }
    // The window over the status row, the TX window and the hint row.
    if (tuning && panels.tuning_toggled) l.tuning_top = l.r0 + pf::kRows - nearend::kViewRows;
    // The band map takes the lowest rows; an open tuning window stands above it.
    if (panels.band_open) {
        l.band_top = l.r0 + pf::kRows - nearend::kBandRows;
        if (l.tuning_top >= 0) l.tuning_top = l.band_top - nearend::kViewRows;
    }
    return l;
}

// The type-ahead under the grid, in the margin row, or over grid row 19,
// which keyboard transmission leaves blank (it types and keys on row 18).
Layout with_type_ahead(Layout l, int rows) {
    l.ahead_over_grid = l.r0 + pf::kRows >= rows;
    l.ahead_row = l.ahead_over_grid ? l.r0 + 19 : l.r0 + pf::kRows;
    return l;
}

}  // namespace

Layout layout_for(int rows, int cols, const Panels& panels) { return with_type_ahead(layout_of(rows, cols, panels), rows); }

}  // namespace host::term
