// The five character tables, the keyer's byte classes and the receiver's
// choice of table.
// In: a code 0 to 31 with the shift state and script, or a byte to key
// Out: the CP866 byte it prints, or the byte's class and code
// Called by: the decoder, the keyer, and the far side's teleprinter and the
//   near side's line decoder
#include "codec/code_tables.h"

namespace vk {

// Maps bytes to five-unit codes for sending and picks the table that turns codes back into bytes
// on receipt. The position in a table is the code, so both directions share the same data.
// byte_class settles the table and shift from the byte's range, then searches that table for the
// code; receive_table goes from shift and script to a table.
const char abc_l1[32] = {
    0x5D, 'T', 0x0A, 'O', ' ', 'H', 'N', 'M', 0x0D, 'L', 'R', 'G', 'I', 'P', 'C', 'V',
    'E', 'Z', 'D', 'B', 'S', 'Y', 'F', 'X', 'A', 'W', 'J', 0x7C, 'U', 'Q', 'K', 0x5B,
};
const char abc_l2[32] = {
    0x5D, 't', 0x0A, 'o', ' ', 'h', 'n', 'm', 0x0D, 'l', 'r', 'g', 'i', 'p', 'c', 'v',
    'e', 'z', 'd', 'b', 's', 'y', 'f', 'x', 'a', 'w', 'j', 0x7C, 'u', 'q', 'k', 0x5B,
};
// Values above 0x7F don't fit a signed char, and brace initialisation rejects such narrowing
// without the cast.
#define B(x) static_cast<char>(x)
const char abc_r1[32] = {
    0x5D,  B(0x92), 0x0A,  B(0x8E), ' ',   B(0x95), B(0x8D), B(0x8C),
    0x0D,  B(0x8B), B(0x90), B(0x83), B(0x88), B(0x8F), B(0x96), B(0x86),
    B(0x85), B(0x87), B(0x84), B(0x81), B(0x91), B(0x9B), B(0x94), B(0x9C),
    B(0x80), B(0x82), B(0x89), 0x7C,  B(0x93), B(0x99), B(0x8A), 0x5B,
};
const char abc_r2[32] = {
    0x5D,  B(0xE2), 0x0A,  B(0xAE), ' ',   B(0xE5), B(0xAD), B(0xAC),
    0x0D,  B(0xAB), B(0xE0), B(0xA3), B(0xA8), B(0xAF), B(0xE6), B(0xA6),
    B(0xA5), B(0xA7), B(0xA4), B(0xA1), B(0xE1), B(0xEB), B(0xE4), B(0xEC),
    B(0xA0), B(0xA2), B(0xA9), 0x7C,  B(0xE3), B(0xE9), B(0xAA), 0x5B,
};
const char abc_cif[32] = {
    0x5D, '5', 0x0A, '9', ' ', B(0xEF), ',', '.', 0x0D, ')', '4', B(0xE8), '8', '0', ':', '=',
    '3', '+', '#', '?', '\'', '6', B(0xED), '/', '-', '2', B(0xEE), 0x7C, '7', '1', '(', 0x5B,
};
#undef B

namespace {

// Comparing as unsigned matters where char is signed: 0x92 would otherwise read as -110 and never
// match.
int find_code(const char* table, unsigned char b) {
    for (int j = 0; j < 32; ++j)
        if (static_cast<unsigned char>(table[j]) == b) return j;
    return -1;
}

}  // namespace

ByteClass byte_class(unsigned char b) {
    ByteClass c;
    if (b <= 9 || b == 27) {
        c.kind = ByteClass::silent;
        return c;
    }
    if (b == 10 || b == 13) {
        c.kind = ByteClass::line_end;
        c.code = b == 10 ? kCodeLf : kCodeCr;
        return c;
    }
    // 'T' (0x54) gives abc_l1, shift 31 and code 1.
    if (b >= 0x41 && b <= 0x5D) c.table = abc_l1, c.shift = kShiftLa;
    else if (b >= 0x61 && b <= 0x7D) c.table = abc_l2, c.shift = kShiftRu;
    else if (b >= 0x80 && b <= 0x9F) c.table = abc_r1, c.shift = kShiftLa;
    else if ((b >= 0xA0 && b <= 0xAF) || (b >= 0xE0 && b <= 0xE6) || b == 0xEB || b == 0xEC)
        c.table = abc_r2, c.shift = kShiftRu;
    else if ((b >= 0x20 && b <= 0x3F) || b == 0xE7 || b == 0xE8 || (b >= 0xED && b <= 0xEF))
        c.table = abc_cif, c.shift = kShiftCif;
    else
        return c;
    c.kind = ByteClass::shifted;
    // The kind stays shifted even when the search fails: 0x5C gives code -1. Placeholders match
    // too, so 0x5D gives code 0, itself a shift code.
    c.code = find_code(c.table, b);
    return c;
}

// Any shift other than the two letter shifts selects figures, whatever the script.
const char* receive_table(int shift, bool cyrillic) {
    if (shift == kShiftRu) return cyrillic ? abc_r2 : abc_l2;
    if (shift == kShiftLa) return cyrillic ? abc_r1 : abc_l1;
    return abc_cif;
}

}  // namespace vk
