// The five-unit code: the five character tables, the shift codes, the
// byte classes the keyer sends by, and the table the receiver reads a code
// from. Constant data and pure functions, no system state: the far side of
// the line (the far teleprinter, the practice partner) keys and prints with
// these same tables.
// In: a code and a shift, or a byte
// Out: the byte printed, or the byte's class and code
// Called by: codec/, farend/ (far teleprinter, partner), nearend/ (line
//   decoder, skimmer text)
#pragma once

namespace vk {

// The five tables, indexed by code. The shift codes 0, 27 and 31 hold the
// placeholders 0x5D, 0x7C and 0x5B in every table.
extern const char abc_l1[32];   // Latin capitals
extern const char abc_l2[32];   // Latin small letters
extern const char abc_r1[32];   // Cyrillic capitals
extern const char abc_r2[32];   // Cyrillic small letters
extern const char abc_cif[32];  // figures

// The shift codes.
inline constexpr int kShiftRu = 0;    // Cyrillic shift (small letters)
inline constexpr int kShiftCif = 27;  // figures shift
inline constexpr int kShiftLa = 31;   // Latin shift (capitals)
inline constexpr int kCodeLf = 2;
inline constexpr int kCodeCr = 8;
inline constexpr int kCodeSpace = 4;

// How the keyer sends one byte.
struct ByteClass {
    enum Kind {
        none,       // no class: bytes 0x0B, 0x0C, 0x0E..0x1A, 0x1C..0x1F, 0x40, ...
        silent,     // bytes 0..9 and 27 (Esc): nothing is sent at all
        line_end,   // CR or LF: its code in every table, no shift
        shifted,    // a class with a table and a shift code
    } kind = none;
    const char* table = nullptr;  // the class's table (shifted)
    int shift = -1;               // the class's shift code (shifted)
    int code = -1;                // the code found, -1 if the table lacks the byte
};
ByteClass byte_class(unsigned char b);

// Which table a receiver uses for a code under a shift, for one script.
const char* receive_table(int shift, bool cyrillic);

// True for the three shift codes.
constexpr bool is_shift_code(int code) { return code == kShiftRu || code == kShiftCif || code == kShiftLa; }

}  // namespace vk
