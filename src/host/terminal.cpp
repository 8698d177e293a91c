// The terminal: drawing thread, colours, resize, keyboard queue. In: the
// cell grid (platform/video.h), the hearing's last lines and the terminal's
// bytes; out: the grid on the terminal, the live log of the line in the
// rows to spare below it, and PC key bytes for the host backend's kbhit
// and getch.
#include "host/terminal.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <ncurses.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/cp866.h"
#include "host/band_map.h"
#include "host/fatal.h"
#include "host/hearing.h"
#include "host/keydecode.h"
#include "host/timing.h"
#include "host/tuning.h"
#include "nearend/tuning_view.h"
#include "platform/video.h"

namespace host {

namespace {

// How the attribute byte becomes colours on this terminal.
enum class Palette {
    bright_bg,  // 16 foregrounds, 16 backgrounds: the blink bit brightens the background
    sixteen,    // 16 foregrounds, 8 backgrounds, blink as blink
    eight,      // 8 colours: bright foregrounds as bold, blink as blink
    mono,       // no colours: a background shows as reverse video
};

// PC colour order (blue, green, cyan, red, magenta, brown, grey) to curses order.
constexpr short kCursesOf[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

struct State {
    int in_fd = 0;
    int out_fd = -1;
    FILE* out = nullptr;
    SCREEN* screen = nullptr;
    termios saved{};
    bool saved_ok = false;
    char restore_seq[256];
    std::size_t restore_len = 0;
    std::atomic<bool> restored{false};

    Palette palette = Palette::mono;
    int wake[2] = {-1, -1};     // wakes the drawing thread
    int wake_in[2] = {-1, -1};  // wakes the keyboard thread
    std::thread helper, input;
    std::atomic<bool> stop{false};
    std::atomic<bool> helper_done{false};
    std::atomic<bool> resized{false};
    std::atomic<bool> continued{false};
    std::atomic<bool> bell{false};

    std::mutex kq_lock;
    std::condition_variable kq_cv;
    std::deque<unsigned char> keys;
    std::atomic<int> nkeys{0};
};

State st;

void wake_fd(int fd) noexcept {
    if (fd >= 0) {
        char c = 'w';
        ssize_t r = ::write(fd, &c, 1);
        (void)r;
    }
}
void wake_helper() noexcept { wake_fd(st.wake[1]); }

// Async-signal-safe: the terminal modes and the screen back as they were.
void restore_terminal() noexcept {
    if (st.restored.exchange(true)) return;
    int fd = st.out_fd >= 0 ? st.out_fd : 1;
    // Never block here: a stuck terminal (a dead SSH link with a full
    // buffer) must not keep the cleanups after this one, the transmitter's
    // release among them, from running. The flag is the shell's too, so it
    // goes back as it was.
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    std::size_t done = 0;
    while (done < st.restore_len) {
        ssize_t n = ::write(fd, st.restore_seq + done, st.restore_len - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags);
    if (st.saved_ok) ::tcsetattr(st.in_fd, TCSANOW, &st.saved);
}

void on_winch(int) {
    st.resized.store(true);
    wake_helper();
}

// Continued after a stop: the shell may have had the terminal meanwhile.
void on_cont(int) {
    st.continued.store(true);
    st.resized.store(true);
    wake_helper();
}

void add_cap(const char* name) {
    char* s = tigetstr(const_cast<char*>(name));
    if (!s || s == reinterpret_cast<char*>(-1)) return;
    std::size_t n = std::strlen(s);
    if (st.restore_len + n >= sizeof st.restore_seq) return;
    std::memcpy(st.restore_seq + st.restore_len, s, n);
    st.restore_len += n;
}

// Pair numbers: combination + 1 (pair 0 is the terminal's own default).
// A terminal with exactly as many pairs as combinations lacks one: the last
// combination (its foreground on a background of the same colour, text
// that cannot be seen anyway) borrows the pair of black on that background.
int ncombos = 0, nfg = 0;
int pair_for(int fg, int bg) {
    int p = 1 + fg + nfg * bg;
    return p < COLOR_PAIRS ? p : 1 + nfg * bg;
}

void setup_colours() {
    st.palette = Palette::mono;
    if (!has_colors() || start_color() == ERR) return;
    int nbg;
    if (COLORS >= 16 && COLOR_PAIRS >= 256) {
        st.palette = Palette::bright_bg;
        nfg = 16, nbg = 16;
    } else if (COLORS >= 16 && COLOR_PAIRS >= 128) {
        st.palette = Palette::sixteen;
        nfg = 16, nbg = 8;
    } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
        st.palette = Palette::eight;
        nfg = 8, nbg = 8;
    } else {
        return;
    }
    ncombos = nfg * nbg;
    auto colour = [](int c) { return static_cast<short>(kCursesOf[c & 7] + (c & 8)); };
    for (int bg = 0; bg < nbg; ++bg)
        for (int fg = 0; fg < nfg; ++fg) {
            int p = 1 + fg + nfg * bg;
            if (p < COLOR_PAIRS) init_pair(static_cast<short>(p), colour(fg), colour(bg));
        }
}

// The curses attributes and colour pair of a PC attribute byte.
void attr_of(int a, attr_t& attrs, int& pair) {
    int fg = a & 15, bg = (a >> 4) & 7;
    bool blink = a & 0x80;
    attrs = A_NORMAL;
    pair = 0;
    switch (st.palette) {
    case Palette::bright_bg: pair = pair_for(fg, bg + (blink ? 8 : 0)); break;
    case Palette::sixteen:
        pair = pair_for(fg, bg);
        if (blink) attrs |= A_BLINK;
        break;
    case Palette::eight:
        pair = pair_for(fg & 7, bg);
        if (fg & 8) attrs |= A_BOLD;
        if (blink) attrs |= A_BLINK;
        break;
    case Palette::mono:
        if (bg != 0) attrs |= A_REVERSE;
        if (fg & 8) attrs |= A_BOLD;
        if (blink) attrs |= A_BLINK;
        break;
    }
}

void put_cell(int y, int x, char32_t ch, attr_t attrs, int pair) {
    wchar_t w[2] = {static_cast<wchar_t>(ch), 0};
    cchar_t cc;
    setcchar(&cc, w, attrs, static_cast<short>(pair), &pair);
    mvwadd_wch(stdscr, y, x, &cc);
}

// The colour of the margin around the grid: the border colour as a background.
void border_attr(int colour, attr_t& attrs, int& pair) {
    colour &= 15;
    int a = (st.palette == Palette::bright_bg) ? ((colour & 7) << 4) | ((colour & 8) ? 0x80 : 0) | 7
                                               : ((colour & 7) << 4) | 7;
    attr_of(a, attrs, pair);
    if (st.palette == Palette::mono && colour == 0) attrs = A_NORMAL;
}

struct Frame {
    std::uint8_t vram[pf::kVramBytes];
    int cur_row, cur_col;
    bool hidden;
    int border;
};

void draw_too_small(int rows, int cols) {
    werase(stdscr);
    char l1[96], l2[96];
    std::snprintf(l1, sizeof l1, "VESNOKAT needs a terminal of at least %dx%d.", pf::kCols, pf::kRows);
    std::snprintf(l2, sizeof l2, "This one is %dx%d: please make it larger.", cols, rows);
    int y = rows / 2 - 1;
    if (y < 0) y = 0;
    for (const char* l : {l1, l2}) {
        int x = (cols - static_cast<int>(std::strlen(l))) / 2;
        if (x < 0) x = 0;
        mvwaddnstr(stdscr, y++, x, l, cols - x);
        if (y >= rows) break;
    }
    curs_set(0);
    wnoutrefresh(stdscr);
    doupdate();
}

// Where things stand on a terminal of rows x cols. With rows to spare below
// the grid and its margin the grid moves to the top, one margin row above
// it and one below, and the live log of the line takes the rest; otherwise
// the grid stands in the middle.
//
// On a line that hears audio the tuning display comes first in the spare
// rows, when there are enough of them and the window key has not hidden it,
// and the live log takes what remains below it; with too few spare rows the
// window key opens the display over the lower rows of the grid instead.
struct Layout {
    int r0, c0;           // the grid's top left cell
    int live_top = -1;    // the live log's first row (its header), -1 for none
    int tuning_top = -1;  // the tuning display's first row, -1 for none
    int band_top = -1;    // the band map's first row, -1 for none
};

// The live log needs a header row and at least this many lines.
constexpr int kLiveMinLines = 4;

Layout layout_for(int rows, int cols) {
    Layout l;
    l.c0 = (cols - pf::kCols) / 2;
    const int spare = rows - (pf::kRows + 2);
    const bool tuning = Tuning::point() != nullptr;
    int below = pf::kRows + 2;  // the first spare row
    if (tuning && spare >= nearend::kViewRows) {
        l.r0 = 1;
        if (!Tuning::toggled()) {
            l.tuning_top = below;
            below += nearend::kViewRows;
        }
        // The band map, when open, below the tuning display if it has the
        // rows; otherwise as a window over the grid's lowest rows.
        if (BandMap::open() && rows - below >= nearend::kBandRows) {
            l.band_top = below;
            below += nearend::kBandRows;
        } else if (BandMap::open()) {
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
    if (tuning && Tuning::toggled()) l.tuning_top = l.r0 + pf::kRows - nearend::kViewRows;
    // The band map takes the lowest rows; an open tuning window stands above it.
    if (BandMap::open()) {
        l.band_top = l.r0 + pf::kRows - nearend::kBandRows;
        if (l.tuning_top >= 0) l.tuning_top = l.band_top - nearend::kViewRows;
    }
    return l;
}

// The tuning display's rows at top, its 80 columns over the grid's, the
// rest of each row blank.
void draw_tuning(int top, int c0, int from, int to) {
    const nearend::ViewColours colours = st.palette == Palette::bright_bg ? nearend::ViewColours::bright_bg
                                       : st.palette == Palette::mono     ? nearend::ViewColours::plain
                                                                         : nearend::ViewColours::dark_bg;
    const auto rows = nearend::tuning_view(Tuning::point()->picture(), colours);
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

// The band map's rows at top, its 80 columns over the grid's, the rest of
// each row blank.
void draw_band(int top, int c0, int from, int to) {
    const auto rows = nearend::band_map_rows(BandMap::picture());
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

// One row of text from column 0 across the whole width, the rest blank.
void put_row(int y, int cols, const std::string& utf8, int attr) {
    attr_t a;
    int p;
    attr_of(attr, a, p);
    std::size_t i = 0;
    int x = 0;
    while (x < cols && i < utf8.size()) put_cell(y, x++, pf::utf8_next(utf8, i), a, p);
    while (x < cols) put_cell(y, x++, U' ', a, p);
}

std::size_t code_points(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

// The first n code points of s, and what follows them.
std::pair<std::string, std::string> split_at(const std::string& s, std::size_t n) {
    std::size_t i = 0;
    for (std::size_t k = 0; k < n && i < s.size(); ++k) pf::utf8_next(s, i);
    return {s.substr(0, i), s.substr(i)};
}

// The live log: a header with the save file's state (or a fresh message),
// then the last lines the line heard and keyed, long ones wrapped.
void draw_live(int top, int rows, int cols, const std::string& notice) {
    std::string label = Hearing::save_label();
    std::string head = " Line log: heard and keyed";
    std::string right = "save file: " + (label.empty() ? std::string("off") : label) + " ";
    if (!notice.empty()) {
        put_row(top, cols, " " + notice, 0x4F);
    } else {
        std::size_t w = static_cast<std::size_t>(cols);
        if (code_points(head) + code_points(right) + 1 <= w)
            head += std::string(w - code_points(head) - code_points(right), ' ') + right;
        put_row(top, cols, head, 0x70);
    }
    const int lines = rows - top - 1;
    if (lines <= 0) return;
    struct Piece {
        nearend::Transcript::Dir dir;
        std::string text;
    };
    std::vector<Piece> pieces;
    for (const auto& l : Hearing::last_lines(static_cast<std::size_t>(lines))) {
        std::string rest = l.utf8;
        do {
            auto [head_part, tail] = split_at(rest, static_cast<std::size_t>(cols));
            pieces.push_back({l.dir, head_part});
            rest = tail;
        } while (!rest.empty());
    }
    std::size_t from = pieces.size() > static_cast<std::size_t>(lines) ? pieces.size() - lines : 0;
    int y = top + 1;
    for (std::size_t k = from; k < pieces.size(); ++k, ++y) {
        int attr = pieces[k].dir == nearend::Transcript::receive ? 0x0B
                   : pieces[k].dir == nearend::Transcript::transmit ? 0x0E
                                                                     : 0x07;
        put_row(y, cols, pieces[k].text, attr);
    }
    for (; y < rows; ++y) put_row(y, cols, "", 0x07);
}

void draw(const Frame& f, bool full, const std::string& notice) {
    int rows = LINES, cols = COLS;
    if (rows < pf::kRows || cols < pf::kCols) {
        draw_too_small(rows, cols);
        return;
    }
    const Layout l = layout_for(rows, cols);
    const int r0 = l.r0, c0 = l.c0;
    const int below_grid = r0 + pf::kRows + 1;
    const int margin_rows = l.tuning_top >= below_grid ? l.tuning_top
                            : l.band_top >= below_grid ? l.band_top
                            : l.live_top >= 0          ? l.live_top
                                                       : rows;
    if (full && (rows > pf::kRows || cols > pf::kCols)) {
        attr_t a;
        int p;
        border_attr(f.border, a, p);
        for (int y = 0; y < margin_rows; ++y)
            for (int x = 0; x < cols; ++x)
                if (y < r0 || y >= r0 + pf::kRows || x < c0 || x >= c0 + pf::kCols) put_cell(y, x, U' ', a, p);
    }
    for (int r = 0; r < pf::kRows; ++r)
        for (int c = 0; c < pf::kCols; ++c) {
            const std::uint8_t* cell = f.vram + r * 160 + c * 2;
            attr_t a;
            int p;
            attr_of(cell[1], a, p);
            put_cell(r0 + r, c0 + c, pf::cp866_table[cell[0]], a, p);
        }
    // Over the grid the window covers only the grid's columns.
    if (l.tuning_top >= below_grid)
        draw_tuning(l.tuning_top, c0, 0, cols);
    else if (l.tuning_top >= 0)
        draw_tuning(l.tuning_top, c0, c0, c0 + pf::kCols);
    if (l.band_top >= below_grid)
        draw_band(l.band_top, c0, 0, cols);
    else if (l.band_top >= 0)
        draw_band(l.band_top, c0, c0, c0 + pf::kCols);
    if (l.live_top >= 0) {
        draw_live(l.live_top, rows, cols, notice);
    } else if (!notice.empty()) {
        // No room of its own: the message stands over the last row for a while.
        put_row(rows - 1, cols, " " + notice, 0x4F);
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

// The ending signals go to the system thread, so that its handler stops
// the keying where it stands instead of racing it from a helper thread.
void block_ending_signals() {
    sigset_t ending;
    sigemptyset(&ending);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&ending, sig);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
}

void push_keys(const std::vector<unsigned char>& k) {
    if (k.empty()) return;
    {
        std::lock_guard<std::mutex> g(st.kq_lock);
        st.keys.insert(st.keys.end(), k.begin(), k.end());
        st.nkeys.store(static_cast<int>(st.keys.size()));
    }
    st.kq_cv.notify_all();
}

// The keyboard: its own thread, so that keys arrive while the drawing
// thread waits on a slow terminal.
void input_main() {
    block_ending_signals();
    KeyDecoder dec;
    std::vector<unsigned char> keys;
    bool input_open = true;
    while (!st.stop.load() && input_open) {
        std::int64_t now = steady_us();
        int timeout_ms = 200;
        if (std::int64_t d = dec.deadline(); d >= 0)
            timeout_ms = static_cast<int>((std::max<std::int64_t>(0, d - now) + 999) / 1000);
        pollfd pfd[2] = {{st.wake_in[0], POLLIN, 0}, {st.in_fd, POLLIN, 0}};
        int r = ::poll(pfd, 2, timeout_ms);
        if (r > 0 && (pfd[0].revents & POLLIN)) {
            char buf[64];
            while (::read(st.wake_in[0], buf, sizeof buf) > 0) {
            }
        }
        now = steady_us();
        keys.clear();
        if (r > 0 && (pfd[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            unsigned char buf[256];
            ssize_t n = ::read(st.in_fd, buf, sizeof buf);
            if (n > 0)
                dec.feed(buf, static_cast<std::size_t>(n), now, keys);
            else if (n == 0 || (errno != EINTR && errno != EAGAIN))
                input_open = false;  // the terminal has gone; its hang-up signal ends the program
        }
        dec.flush(now, keys);
        if (Tuning::take_keys(keys)) wake_helper();
        if (BandMap::take_keys(keys)) wake_helper();
        push_keys(keys);
    }
    // The terminal gave out without its hang-up signal (a closed input):
    // end as a closed terminal ends the program, not waiting for keys forever.
    if (!input_open && !st.stop.load()) ::kill(::getpid(), SIGHUP);
}

// The screen: copies the grid when it has changed, at most once a frame.
void draw_main() {
    block_ending_signals();
    Frame f{};
    std::uint64_t shown_gen = ~std::uint64_t{0};
    std::uint64_t shown_heard = ~std::uint64_t{0};
    std::string shown_notice;
    int shown_border = -1;
    int shown_toggle = 0;
    bool force = true;
    std::int64_t last_frame = 0;

    while (!st.stop.load()) {
        std::int64_t now = steady_us();
        std::uint64_t gen;
        {
            std::lock_guard<std::mutex> g(pf::video().lock);
            gen = pf::video().generation;
        }
        // A new spectrum is worth a frame only where the display shows.
        const bool tuning_shown = Tuning::point() && layout_for(LINES, COLS).tuning_top >= 0;
        const std::uint64_t heard = Hearing::generation() + (tuning_shown ? Tuning::generation() : 0) +
                                    (BandMap::open() ? BandMap::generation() : 0);
        std::string notice = Hearing::notice(now);
        bool due = gen != shown_gen || force || st.resized.load() || st.bell.load() || heard != shown_heard ||
                   notice != shown_notice;
        std::int64_t wait_us = due ? std::max<std::int64_t>(0, last_frame + Terminal::kFrameUs - now) : Terminal::kFrameUs;
        if (wait_us > 0) {
            pollfd pfd = {st.wake[0], POLLIN, 0};
            if (::poll(&pfd, 1, static_cast<int>((wait_us + 999) / 1000)) > 0) {
                char buf[64];
                while (::read(st.wake[0], buf, sizeof buf) > 0) {
                }
            }
            continue;  // look again: the grid may have changed meanwhile
        }
        now = steady_us();
        if (st.continued.exchange(false)) reset_prog_mode();  // our modes back
        if (st.resized.exchange(false)) {
            winsize ws{};
            if (::ioctl(st.out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) resizeterm(ws.ws_row, ws.ws_col);
            clearok(curscr, TRUE);
            force = true;
        }
        if (st.bell.exchange(false)) beep();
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
        const int toggle = (Tuning::toggled() ? 1 : 0) + (BandMap::open() ? 2 : 0);
        bool full = force || f.border != shown_border || (!shown_notice.empty() && notice.empty()) ||
                    toggle != shown_toggle;
        shown_toggle = toggle;
        draw(f, full, notice);
        shown_border = f.border;
        shown_heard = heard;
        shown_notice = notice;
        force = false;
        last_frame = now;
    }
    if (!st.restored.load()) {
        endwin();
        st.restored.store(true);
        if (st.saved_ok) ::tcsetattr(st.in_fd, TCSANOW, &st.saved);
    }
    st.helper_done.store(true);
}

}  // namespace

bool Terminal::start(std::string& error) {
    if (!::isatty(0) || !::isatty(1)) {
        error = "vesnokat needs a terminal on its standard input and output";
        return false;
    }
    const char* term = std::getenv("TERM");
    if (!term || !*term) {
        error = "the TERM environment variable is not set";
        return false;
    }
    st.saved_ok = ::tcgetattr(st.in_fd, &st.saved) == 0;
    st.out_fd = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
    st.out = st.out_fd >= 0 ? ::fdopen(st.out_fd, "w") : nullptr;
    if (!st.out) {
        error = std::string("cannot write to the terminal: ") + std::strerror(errno);
        return false;
    }
    st.screen = newterm(nullptr, st.out, stdin);
    if (!st.screen) {
        error = std::string("cannot use the terminal type ") + term + " (no terminfo entry; try TERM=xterm-256color)";
        return false;
    }
    set_term(st.screen);
    raw();  // Ctrl-C is the byte 3 and Ctrl-Z the byte 26, not signals
    noecho();
    nonl();
    typeahead(-1);  // ncurses must not read our input while it draws
    intrflush(stdscr, FALSE);
    setup_colours();
    def_prog_mode();  // the modes to come back to after a stop

    add_cap("sgr0");
    add_cap("cnorm");
    add_cap("rmcup");
    on_exit_cleanup(restore_terminal);

    if (::pipe2(st.wake, O_NONBLOCK | O_CLOEXEC) != 0 || ::pipe2(st.wake_in, O_NONBLOCK | O_CLOEXEC) != 0) {
        endwin();
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    struct sigaction sa{};
    sa.sa_handler = on_winch;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &sa, nullptr);
    sa.sa_handler = on_cont;
    sigaction(SIGCONT, &sa, nullptr);
    // Take the size as it is now: it may have changed since the terminal was set up.
    st.resized.store(true);
    st.helper = std::thread(draw_main);
    st.input = std::thread(input_main);
    return true;
}

void Terminal::stop() noexcept {
    if (!st.helper.joinable()) return;
    st.stop.store(true);
    wake_helper();
    wake_fd(st.wake_in[1]);
    st.input.join();  // never blocks long: it waits on poll only
    std::int64_t until = steady_us() + 500000;
    while (!st.helper_done.load() && steady_us() < until) ::usleep(2000);
    if (st.helper_done.load())
        st.helper.join();
    else
        st.helper.detach();  // stuck on a blocked terminal: the restore cleanup follows
}

bool Terminal::key_waiting() { return st.nkeys.load(std::memory_order_relaxed) > 0; }

int Terminal::take_key() {
    std::unique_lock<std::mutex> g(st.kq_lock);
    st.kq_cv.wait(g, [] { return !st.keys.empty(); });
    int k = st.keys.front();
    st.keys.pop_front();
    st.nkeys.store(static_cast<int>(st.keys.size()));
    return k;
}

void Terminal::wait_key(std::int64_t timeout_us) {
    std::unique_lock<std::mutex> g(st.kq_lock);
    st.kq_cv.wait_for(g, std::chrono::microseconds(timeout_us), [] { return !st.keys.empty(); });
}

void Terminal::bell() {
    st.bell.store(true);
    wake_helper();
}

}  // namespace host
