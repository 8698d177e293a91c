// The terminal's modes: ncurses taken on the tty, and the ways back.
// In: the standard input and output and TERM
// Out: ncurses on them (raw, no echo, the alternate screen, the palette);
//   the restore that every ending runs (registered with on_exit_cleanup,
//   so async-signal-safe) and the drawing thread's orderly end
// Called by: Terminal::start (host/terminal.cpp), which takes the tty
//   (take_tty); the drawing thread (host/draw_thread.cpp) resumes, resizes
//   and ends it (tty_resume, tty_take_size, tty_end)
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "host/fatal.h"
#include "host/terminal_parts.h"

#include <term.h>  // setupterm, after ncurses.h (it defines names such as "lines")

namespace host::term {

namespace {

struct Tty {
    int in_fd = 0;
    int out_fd = -1;
    FILE* out = nullptr;
    SCREEN* screen = nullptr;
    termios saved{};
    bool saved_ok = false;
    // What puts the screen back, kept ready, since a signal handler can
    // neither ask terminfo nor allocate.
    char restore_seq[256];
    std::size_t restore_len = 0;
    std::atomic<bool> restored{false};
};

Tty tty;

// Async-signal-safe: the terminal modes and the screen back as they were.
void restore_terminal() noexcept {
    if (tty.restored.exchange(true)) return;
    int fd = tty.out_fd >= 0 ? tty.out_fd : 1;
    // Never block here: a stuck terminal (a dead SSH link with a full
    // buffer) must not keep the cleanups after this one, the transmitter's
    // release among them, from running. The flag is the shell's too, so it
    // goes back as it was.
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    std::size_t done = 0;
    while (done < tty.restore_len) {
        ssize_t n = ::write(fd, tty.restore_seq + done, tty.restore_len - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags);
    if (tty.saved_ok) ::tcsetattr(tty.in_fd, TCSANOW, &tty.saved);
}

void add_cap(const char* name) {
    char* s = tigetstr(const_cast<char*>(name));
    if (!s || s == reinterpret_cast<char*>(-1)) return;
    std::size_t n = std::strlen(s);
    if (tty.restore_len + n >= sizeof tty.restore_seq) return;
    std::memcpy(tty.restore_seq + tty.restore_len, s, n);
    tty.restore_len += n;
}

}  // namespace

bool take_tty(std::string& error) {
    if (!::isatty(0) || !::isatty(1)) {
        error = "vesnokat needs a terminal on its standard input and output";
        return false;
    }
    const char* term = std::getenv("TERM");
    if (!term || !*term) {
        error = "the TERM environment variable is not set";
        return false;
    }
    // The screen is drawn cell by cell: a terminal that cannot place the
    // cursor (TERM=dumb, a printing terminal) would show only garbage.
    int found = 0;
    if (setupterm(const_cast<char*>(term), 1, &found) == OK) {
        char* cup = tigetstr(const_cast<char*>("cup"));
        const bool addressable = cup && cup != reinterpret_cast<char*>(-1);
        del_curterm(cur_term);
        if (!addressable) {
            error = std::string("the terminal type ") + term +
                    " cannot place the cursor, and the screen is drawn cell by cell: run vesnokat in a terminal "
                    "that can (xterm, the Linux console, tmux, screen), with its TERM";
            return false;
        }
    }
    tty.saved_ok = ::tcgetattr(tty.in_fd, &tty.saved) == 0;
    tty.out_fd = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
    tty.out = tty.out_fd >= 0 ? ::fdopen(tty.out_fd, "w") : nullptr;
    if (!tty.out) {
        error = std::string("cannot write to the terminal: ") + std::strerror(errno);
        return false;
    }
    tty.screen = newterm(nullptr, tty.out, stdin);
    if (!tty.screen) {
        error = std::string("cannot use the terminal type ") + term + " (no terminfo entry; try TERM=xterm-256color)";
        return false;
    }
    set_term(tty.screen);
    raw();  // Ctrl-C is the byte 3 and Ctrl-Z the byte 26, not signals
    noecho();
    nonl();
    typeahead(-1);  // ncurses must not read our input while it draws
    intrflush(stdscr, FALSE);
    setup_palette();
    def_prog_mode();  // the modes to come back to after a stop

    add_cap("sgr0");
    add_cap("cnorm");
    add_cap("rmcup");
    on_exit_cleanup(restore_terminal);
    return true;
}

void drop_tty() { endwin(); }

int tty_in_fd() { return tty.in_fd; }

void tty_resume() { reset_prog_mode(); }

void tty_take_size() {
    winsize ws{};
    if (::ioctl(tty.out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) resizeterm(ws.ws_row, ws.ws_col);
    clearok(curscr, TRUE);
}

void tty_end() noexcept {
    if (!tty.restored.load()) {
        endwin();
        tty.restored.store(true);
        if (tty.saved_ok) ::tcsetattr(tty.in_fd, TCSANOW, &tty.saved);
    }
}

}  // namespace host::term
