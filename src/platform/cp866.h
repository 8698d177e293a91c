// Code page 866: the one table between the system's bytes and Unicode.
// Every character inside the system is a CP866 byte; this table turns them
// into Unicode for display and back for typed or scripted text. The
// literal operator _cp turns a UTF-8 text in the source into CP866 at
// compile time, so Cyrillic texts stay readable where they are written.
// In: CP866 bytes, Unicode text, UTF-8 literals
// Out: the other form
// Called by: the system's texts (_cp), the host, the simulator, the near
//   side's text
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pf {

// 0x00-0x1F are the PC glyphs (0x00 shows blank), 0x7F the house.
inline constexpr char32_t cp866_table[256] = {
    U' ',    U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'\u2302',
    U'А', U'Б', U'В', U'Г', U'Д', U'Е', U'Ж', U'З', U'И', U'Й', U'К', U'Л', U'М', U'Н', U'О', U'П',
    U'Р', U'С', U'Т', U'У', U'Ф', U'Х', U'Ц', U'Ч', U'Ш', U'Щ', U'Ъ', U'Ы', U'Ь', U'Э', U'Ю', U'Я',
    U'а', U'б', U'в', U'г', U'д', U'е', U'ж', U'з', U'и', U'й', U'к', U'л', U'м', U'н', U'о', U'п',
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    U'р', U'с', U'т', U'у', U'ф', U'х', U'ц', U'ч', U'ш', U'щ', U'ъ', U'ы', U'ь', U'э', U'ю', U'я',
    U'Ё', U'ё', U'Є', U'є', U'Ї', U'ї', U'Ў', U'ў', U'\u00B0', U'\u2219', U'\u00B7', U'\u221A',
    U'\u2116', U'\u00A4', U'\u25A0', U'\u00A0',
};

// The CP866 byte of a code point, or -1 if the code page has none.
// Control characters map to themselves so that CR, LF, Esc and the like
// pass through typed and scripted text unchanged.
constexpr int cp866_from_unicode(char32_t c) {
    if (c < 0x20 || (c >= 0x20 && c < 0x7F)) return static_cast<int>(c);
    for (int i = 0x7F; i < 256; ++i)
        if (cp866_table[i] == c) return i;
    return -1;
}

// Decodes one UTF-8 sequence starting at s[i]; advances i. Malformed
// input yields U+FFFD and consumes one byte.
constexpr char32_t utf8_next(std::string_view s, std::size_t& i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (extra < 0 || i + extra >= s.size()) { ++i; return 0xFFFD; }
    char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        unsigned char d = static_cast<unsigned char>(s[i + k]);
        if ((d & 0xC0) != 0x80) { ++i; return 0xFFFD; }
        cp = (cp << 6) | (d & 0x3F);
    }
    i += extra + 1;
    return cp;
}

std::string to_utf8(char32_t cp);
// CP866 bytes to UTF-8 (a NUL shows as a blank).
std::string cp866_to_utf8(std::string_view bytes);
inline std::string cp866_char_utf8(unsigned char b) { return to_utf8(cp866_table[b]); }
// UTF-8 to CP866; false (with the offending code point) if a character has no byte.
bool utf8_to_cp866(std::string_view utf8, std::string& out, char32_t* bad = nullptr);

// Compile-time conversion behind the _cp literal.
template <std::size_t N>
struct Utf8Literal {
    char text[N]{};
    constexpr Utf8Literal(const char (&s)[N]) {
        for (std::size_t i = 0; i < N; ++i) text[i] = s[i];
    }
    constexpr std::size_t cp_count() const {
        std::size_t n = 0;
        std::string_view v(text, N - 1);
        for (std::size_t i = 0; i < v.size(); ++n) utf8_next(v, i);
        return n;
    }
};

template <std::size_t M>
struct Cp866Text {
    char data[M + 1]{};
    constexpr operator const char*() const { return data; }
    constexpr const char* c_str() const { return data; }
    static constexpr std::size_t size() { return M; }
};

template <Utf8Literal S>
constexpr auto make_cp866() {
    Cp866Text<S.cp_count()> out{};
    std::string_view v(S.text, sizeof(S.text) - 1);
    std::size_t i = 0, k = 0;
    while (i < v.size()) {
        int b = cp866_from_unicode(utf8_next(v, i));
        if (b < 0) throw "character without a CP866 byte";  // fails the compile
        out.data[k++] = static_cast<char>(b);
    }
    return out;
}

template <Utf8Literal S>
inline constexpr auto cp866_literal = make_cp866<S>();

}  // namespace pf

// "ПРИЕМ"_cp is a const char* to the CP866 bytes, made at compile time.
template <pf::Utf8Literal S>
constexpr const char* operator""_cp() {
    return pf::cp866_literal<S>.data;
}
