// Pop-up windows over the main screen: the one-second notice, the exit
// question and the four help windows. Each window saves the cells it
// covers into a buffer from the heap, paints itself, waits, puts the cells
// back and gives the buffer back.
// In: F1 and its Ctrl/Shift/Alt keys, Alt-X, a notice's text
// Out: a window over the screen, its wait, the cells put back; the answer in
//   ch_k
// Called by: perekl (core/keys.cpp) and every subsystem that shows a notice
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>

#include "core/core.h"
#include "platform/cp866.h"
#include "platform/platform.h"
#include "platform/video.h"
#include "screen/help_texts.h"
#include "screen/screen.h"

namespace vk {

const char* const txt7 = "Выходим в DOS ? (Y/N)  "_cp;

namespace {

const char* const off_screen = " выход за пределы экрана"_cp;

// An open window: rows x-1 to endx-1, columns y-1 to endy. The save
// buffer goes back to the heap however the window's operation ends; when
// the run ends inside its wait the screen is left as it stands.
class Window {
public:
    Window(int x, int y, int endx, int endy, int border) : x_(x), y_(y), endx_(endx), endy_(endy) {
        int rows = std::max(0, endx - x + 1), cols = std::max(0, endy - y + 2);
        std::size_t bytes = 2u * static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
        buf_ = static_cast<std::uint16_t*>(pf::alloc(bytes));
        if (!buf_) pf::exit(1);
        save_video(x - 1, endx, y - 1, endy + 1, buf_);
        wind_zw(0x4A, x - 1, y - 1, endx - 1, endy);
        if (border != 0) draw_border(x - 1, y - 1, endx - 1, endy);
    }
    ~Window() {
        if (std::uncaught_exceptions() == unwinding_)
            restore_video(x_ - 1, endx_, y_ - 1, endy_ + 1, buf_);
        pf::release(buf_);
    }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

private:
    int x_, y_, endx_, endy_;
    int unwinding_ = std::uncaught_exceptions();
    std::uint16_t* buf_;
};

void put_text(int x, int y, const char* s) {
    goto_xy(x, y);
    pf::con_write(s);
}

// The fixed help windows: line i at row 3 + i, column 11.
void fixed_help(const char* const* lines, int count, int endx, int border) {
    Window w(4, 10, endx, 69, border);
    for (int i = 0; i < count; ++i) put_text(4 + i, 11, lines[i]);
    pf::sleep(10);
}

}  // namespace

void promt(const char* text, int x, int y, int endx, int endy) {
    Window w(x, y, endx, endy, 1);
    put_text(x + 1, y + 13, text);
    pf::sleep(1);  // typed keys stay in the keyboard buffer
}

// The answer key is left in ch_k; the window is closed before the caller acts on it.
void err_wind(int x, int y, int endx, int endy) {
    Window w(x, y, endx, endy, 1);
    put_text(x + 1, y + 20, txt7);
    ch_k = pf::getch();
}

void display_help(int x, int y, int count) {
    for (int i = 1; i <= count && i <= kHelp1Lines; ++i) put_text(x + i - 1, y, help1[i - 1]);
}

// The window is sized to the first count lines of help1.
void hlp_wind(int count, int x, int y, int border) {
    if (x < 0 || x > 24 || y < 0 || y > 79) {
        pf::con_write(off_screen);
        return;
    }
    if (count < 0) count = 0;  // no negative window height
    int len = 0;
    for (int i = 0; i < count && i < kHelp1Lines; ++i) {
        int l = static_cast<int>(std::strlen(help1[i]));
        if (l > len) len = l;
    }
    int endy = len + y + 2;
    int endx = count + x + 1;
    if (endx + 1 > 24 || endy + 1 > 79) {
        pf::con_write(off_screen);
        return;
    }
    Window w(x, y, endx, endy, border);
    display_help(x, y + 1, count);
    pf::sleep(10);
}

void hlp2_wind(int border) { fixed_help(help2, kHelp2Lines, 16, border); }
void hlp3_wind(int border) { fixed_help(help3, kHelp3Lines, 12, border); }
void hlp4_wind(int border) { fixed_help(help4, kHelp4Lines, 16, border); }

void screen_reset() { xx1 = yy1 = 0; }

}  // namespace vk
