// Opening and closing a transmission, shared by the calls and the
// function keys, and the fields as bounded texts for formatting.
// In: the start and end of a transmission; the contact's fields
// Out: the frame around it, the fields as bounded texts
// Called by: macros/calls.cpp, macros/fkeys.cpp
#pragma once
#include <cstddef>
#include <cstring>

namespace vk {

// The lines a transmission opens with: RTS alone, or RTS and DTR.
enum class TxLines { rts, dtr_rts };

// Transmit title, border 3, transmitter on, cursor to row 18, column 1.
void tx_open(TxLines lines);
// Transmitter off, speaker off, receive title, border 0.
void tx_close();

// A field copied with its terminator, whatever its array holds.
struct FieldText {
    char s[16];
};
template <std::size_t N>
FieldText field(const char (&a)[N]) {
    static_assert(N < sizeof(FieldText::s), "field too long");
    FieldText t{};
    std::memcpy(t.s, a, ::strnlen(a, N));
    return t;
}

// The area of the one-second notices over the TX window.
inline constexpr int kNoteTop = 19, kNoteLeft = 10, kNoteBottom = 23, kNoteRight = 69;

}  // namespace vk
