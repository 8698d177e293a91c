// Where the grid and the host's panels stand on terminals of every height:
// the tuning display and the band map below the grid when the spare rows
// hold them, as windows over the grid's lowest rows when they do not, and
// the live log in what remains.
#include <gtest/gtest.h>

#include "host/terminal_parts.h"

namespace {

using host::term::Layout;
using host::term::Panels;

TEST(PanelLayout, PanelsStandBelowTheGridOrOverIt) {
    struct Case {
        int cols, rows;
        Panels panels;  // tuning, window key, band map
        Layout want;    // r0, c0, live, tuning, band
    };
    const Case cases[] = {
        // A line without audio: the grid in the middle, the live log once
        // the spare rows hold its header and four lines.
        {80, 25, {}, {0, 0, -1, -1, -1}},
        {80, 31, {}, {3, 0, -1, -1, -1}},
        {80, 32, {}, {1, 0, 27, -1, -1}},
        {100, 45, {}, {1, 10, 27, -1, -1}},
        // The tuning display below the grid, the live log below it; the
        // window key hides it and the live log moves up.
        {80, 40, {true, false, false}, {1, 0, 35, 27, -1}},
        {80, 40, {true, true, false}, {1, 0, 27, -1, -1}},
        {80, 35, {true, false, false}, {1, 0, -1, 27, -1}},
        // Too few spare rows for the display: the window key opens it over
        // the grid's lowest rows.
        {80, 34, {true, false, false}, {1, 0, 27, -1, -1}},
        {80, 34, {true, true, false}, {1, 0, 27, 18, -1}},
        {80, 25, {true, true, false}, {0, 0, -1, 17, -1}},
        // The band map below the tuning display when it has the rows, else
        // over the grid; on a short terminal the tuning window stands above it.
        {80, 48, {true, false, true}, {1, 0, 43, 27, 35}},
        {80, 40, {true, false, true}, {1, 0, 35, 27, 18}},
        {80, 40, {true, true, true}, {1, 0, 35, -1, 27}},
        {80, 25, {true, false, true}, {0, 0, -1, -1, 17}},
        {80, 25, {true, true, true}, {0, 0, -1, 9, 17}},
    };
    for (const Case& c : cases) {
        const Layout l = host::term::layout_for(c.rows, c.cols, c.panels);
        SCOPED_TRACE(testing::Message() << c.cols << "x" << c.rows << " tuning " << c.panels.tuning << " window "
                                        << c.panels.tuning_toggled << " band map " << c.panels.band_open);
        EXPECT_EQ(l.r0, c.want.r0);
        EXPECT_EQ(l.c0, c.want.c0);
        EXPECT_EQ(l.live_top, c.want.live_top);
        EXPECT_EQ(l.tuning_top, c.want.tuning_top);
        EXPECT_EQ(l.band_top, c.want.band_top);
    }
}

}  // namespace
