// The drawing thread: a frame on the terminal whenever something it shows
// has changed, each region by its painter where the layout puts it.
// In: the cell grid (platform/video.h) and the moves of the host's
//   pictures (the hearing's live log and notices, the tuning point, the
//   band map, the type-ahead of keyboard transmission), the size and
//   continue signals, the bell
// Out: a frame on the terminal, at most every Terminal::kFrameUs
// Called by: Terminal::start (host/terminal.cpp), which starts it
//   (draw_main), and Terminal::stop, which ends it; the keyboard thread
//   wakes it (wake_drawing), Terminal::bell rings the bell (ring_bell)
//
// Nothing here makes the system thread wait but the grid's lock for one
// copy.
#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <unistd.h>

#include "host/band_map.h"
#include "host/hearing.h"
#include "host/key_routing.h"
#include "host/terminal.h"
#include "host/rig.h"
#include "host/terminal_parts.h"
#include "host/timing.h"
#include "host/tuning.h"

namespace host::term {

namespace {

int wake[2] = {-1, -1};
std::atomic<bool> resized{false};
std::atomic<bool> continued{false};
std::atomic<bool> bell{false};

void on_winch(int) {
    resized.store(true);
    wake_drawing();
}

// Continued after a stop: the shell may have had the terminal meanwhile.
void on_cont(int) {
    continued.store(true);
    resized.store(true);
    wake_drawing();
}

// The rig as the panels show it; nothing without one.
nearend::RadioView radio_of(const TerminalPanels& p) {
    return p.rig ? p.rig->radio() : p.channel ? p.channel->channel_radio() : nearend::RadioView{};
}

Panels panels_now(const TerminalPanels& p) { return {p.tuning.point() != nullptr, p.tuning.toggled(), p.band_map.open()}; }

// One frame: the grid, the host's panels where the layout puts them, the
// live log or a notice, the type-ahead, the cursor; `full` paints the margin too.
void draw(const Frame& f, bool full, const std::string& notice, const std::string& ahead, const TerminalPanels& p) {
    int rows = LINES, cols = COLS;
    if (rows < pf::kRows || cols < pf::kCols) {
        paint_too_small(rows, cols);
        return;
    }
    const Layout l = layout_for(rows, cols, panels_now(p));
    const int r0 = l.r0, c0 = l.c0;
    const int below_grid = r0 + pf::kRows + 1;
    const int margin_rows = l.tuning_top >= below_grid ? l.tuning_top
                            : l.band_top >= below_grid ? l.band_top
                            : l.live_top >= 0          ? l.live_top
                                                       : rows;
    if (full && (rows > pf::kRows || cols > pf::kCols)) paint_margin(f.border, r0, c0, margin_rows, cols);
    paint_grid(f, r0, c0);
    // Over the grid the window covers only the grid's columns.
    if (l.tuning_top >= below_grid)
        paint_tuning(p.tuning.point()->picture(), radio_of(p), l.tuning_top, c0, 0, cols);
    else if (l.tuning_top >= 0)
        paint_tuning(p.tuning.point()->picture(), radio_of(p), l.tuning_top, c0, c0, c0 + pf::kCols);
    if (l.band_top >= below_grid)
        paint_band_map(p.band_map.picture(), l.band_top, c0, 0, cols);
    else if (l.band_top >= 0)
        paint_band_map(p.band_map.picture(), l.band_top, c0, c0, c0 + pf::kCols);
    if (l.live_top >= 0) {
        paint_live_log(p.hearing, l.live_top, rows, cols, notice);
    } else if (!notice.empty()) {
        // No room of its own: the message stands over the last rows for a while.
        std::vector<std::string> r = notice_rows(notice, cols);
        int y = rows - static_cast<int>(r.size());
        for (const std::string& row : r)
            if (y >= 0) put_row(y++, cols, row, 0x4F);
            else ++y;
    }
    if (!ahead.empty()) {
        if (l.ahead_over_grid) paint_type_ahead(ahead, l.ahead_row, c0, pf::kCols);
        else paint_type_ahead(ahead, l.ahead_row, 0, cols);
    }
    if (f.hidden) {
        curs_set(0);
    } else {
        curs_set(1);
        wmove(stdscr, r0 + f.cur_row, c0 + f.cur_col);
    }
    wnoutrefresh(stdscr);
    doupdate();
}

}  // namespace

bool open_draw_wake() { return ::pipe2(wake, O_NONBLOCK | O_CLOEXEC) == 0; }

void watch_resize_signals() {
    struct sigaction sa{};
    sa.sa_handler = on_winch;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &sa, nullptr);
    sa.sa_handler = on_cont;
    sigaction(SIGCONT, &sa, nullptr);
    // Take the size as it is now: it may have changed since the terminal was set up.
    resized.store(true);
}

void wake_drawing() noexcept {
    if (wake[1] >= 0) {
        char c = 'w';
        ssize_t r = ::write(wake[1], &c, 1);
        (void)r;
    }
}

void ring_bell() {
    bell.store(true);
    wake_drawing();
}

// Copies the grid when it has changed, at most once a frame.
void draw_main(const std::atomic<bool>& stop, const TerminalPanels& p) {
    Frame f{};
    std::uint64_t shown_gen = ~std::uint64_t{0};
    std::uint64_t shown_heard = ~std::uint64_t{0};
    std::string shown_notice;
    std::uint64_t shown_ahead_gen = ~std::uint64_t{0};
    std::string ahead;
    int shown_border = -1;
    int shown_toggle = 0;
    bool force = true;
    std::int64_t last_frame = 0;

    while (!stop.load()) {
        std::int64_t now = steady_us();
        std::uint64_t gen;
        {
            std::lock_guard<std::mutex> g(pf::video().lock);
            gen = pf::video().generation;
        }
        // A new spectrum is worth a frame only where the display shows.
        const bool tuning_shown = p.tuning.point() && layout_for(LINES, COLS, panels_now(p)).tuning_top >= 0;
        const bool rig_shown = p.rig && (tuning_shown || p.band_map.open());
        const std::uint64_t heard = p.hearing.generation() + (tuning_shown ? p.tuning.generation() : 0) +
                                    (p.band_map.open() ? p.band_map.generation() : 0) +
                                    (rig_shown ? p.rig->generation() : 0);
        std::string notice = p.hearing.notice(now);
        const std::uint64_t ahead_gen = type_ahead_generation();
        bool due = gen != shown_gen || force || resized.load() || bell.load() || heard != shown_heard ||
                   notice != shown_notice || ahead_gen != shown_ahead_gen;
        std::int64_t wait_us = due ? std::max<std::int64_t>(0, last_frame + Terminal::kFrameUs - now) : Terminal::kFrameUs;
        if (wait_us > 0) {
            pollfd pfd = {wake[0], POLLIN, 0};
            if (::poll(&pfd, 1, static_cast<int>((wait_us + 999) / 1000)) > 0) {
                char buf[64];
                while (::read(wake[0], buf, sizeof buf) > 0) {
                }
            }
            continue;  // look again: the grid may have changed meanwhile
        }
        now = steady_us();
        if (continued.exchange(false)) tty_resume();  // our modes back
        if (resized.exchange(false)) {
            tty_take_size();
            force = true;
        }
        if (bell.exchange(false)) beep();
        {
            pf::Video& v = pf::video();
            std::lock_guard<std::mutex> g(v.lock);
            std::memcpy(f.vram, v.vram, sizeof f.vram);
            f.cur_row = v.cur_row;
            f.cur_col = v.cur_col;
            f.hidden = (v.cursor_start & 0x20) != 0;
            f.border = v.border;
            shown_gen = v.generation;
        }
        // A message that goes leaves margin cells to paint back.
        // So does the tuning display that the window key hides, and the band map.
        // And the type-ahead's row when it empties.
        const int toggle = (p.tuning.toggled() ? 1 : 0) + (p.band_map.open() ? 2 : 0);
        const bool had_ahead = !ahead.empty();
        ahead = type_ahead_text(shown_ahead_gen);
        bool full = force || f.border != shown_border || (!shown_notice.empty() && notice.empty()) ||
                    toggle != shown_toggle || (had_ahead && ahead.empty());
        shown_toggle = toggle;
        draw(f, full, notice, ahead, p);
        shown_border = f.border;
        shown_heard = heard;
        shown_notice = notice;
        force = false;
        last_frame = now;
    }
    tty_end();
}

}  // namespace host::term
