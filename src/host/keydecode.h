// What a terminal sends for a key, turned into what a PC keyboard gives
// (KeyDecoder), and the PC scan codes of the extended keys.
// In: the bytes the terminal sends, with the time they came
// Out: an ordinary key as its byte (CP866 for typed Cyrillic), an extended
//   key as 0 followed by its scan code
// Called by: the terminal's keyboard thread (keyboard_main,
//   host/key_routing.cpp)
//
// Understands the xterm family (xterm, gnome-terminal, konsole, tmux,
// screen, PuTTY in xterm mode) and the Linux console. Chords for the keys
// that desktops and terminals keep for themselves are mapped here too (see
// the README's key table).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace host {

// PC scan codes of the extended keys.
namespace scan {
inline constexpr int F1 = 0x3B;       // F1..F10: 0x3B..0x44
inline constexpr int F11 = 0x85, F12 = 0x86;
inline constexpr int ShiftF1 = 0x54;  // ..0x5D; Shift-F11 0x87, Shift-F12 0x88
inline constexpr int CtrlF1 = 0x5E;   // ..0x67; Ctrl-F11 0x89, Ctrl-F12 0x8A
inline constexpr int AltF1 = 0x68;    // ..0x71; Alt-F11 0x8B, Alt-F12 0x8C
inline constexpr int Home = 0x47, Up = 0x48, PgUp = 0x49, Left = 0x4B, Right = 0x4D;
inline constexpr int End = 0x4F, Down = 0x50, PgDn = 0x51, Ins = 0x52, Del = 0x53;
inline constexpr int AltX = 0x2D;
}  // namespace scan

// The scan code of function key n (1..12) with modifiers, or -1.
int fkey_scan(int n, bool shift, bool ctrl, bool alt);

class KeyDecoder {
public:
    // How long a lone Esc waits for the rest of a sequence.
    static constexpr std::int64_t kEscWaitUs = 25000;

    // Takes bytes from the terminal at time now_us; appends the PC keyboard
    // bytes of every complete key to out.
    void feed(const unsigned char* p, std::size_t n, std::int64_t now_us, std::vector<unsigned char>& out);
    // Ends a sequence that has waited long enough (Esc on its own, or a
    // sequence cut short); call when no byte came for a while.
    void flush(std::int64_t now_us, std::vector<unsigned char>& out);
    // When flush should next be called, or -1 if nothing waits.
    std::int64_t deadline() const { return pending_.empty() ? -1 : since_ + kEscWaitUs; }

private:
    // Decodes what pending_ holds from its start. Returns the bytes used,
    // 0 if more bytes are needed.
    std::size_t decode(bool final, std::vector<unsigned char>& out);
    std::size_t escape(std::size_t at, bool final, bool alt, std::vector<unsigned char>& out);

    std::string pending_;
    std::int64_t since_ = 0;
};

}  // namespace host
