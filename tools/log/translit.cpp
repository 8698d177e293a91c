// CP866 text as ASCII for ADIF's plain fields, and callsigns as ASCII.
// In: CP866 text, or a callsign in CP866
// Out: ASCII: Cyrillic transliterated (ICAO 9303), others as '?'; a
//   callsign's Cyrillic letters as the Latin letters of their code
// Called by: the ADIF export (tools/log/adif.cpp) and vesnokat-log's own
//   callsign (tools/log/main.cpp)
#include "log/logtool.h"

namespace logtool {

namespace {

// ICAO Doc 9303 (the Russian passport transliteration), А to Я.
const char* const kLatin[32] = {
    "A", "B", "V", "G", "D", "E", "ZH", "Z", "I", "I", "K", "L", "M", "N", "O", "P",
    "R", "S", "T", "U", "F", "KH", "TS", "CH", "SH", "SHCH", "IE", "Y", "", "E", "IU", "IA",
};

// The Cyrillic letter sharing each Latin letter's teleprinter code, А to Я.
const char kCodeTwin[33] = "ABWGDEVZIJKLMNOPRSTUFHC??Q?YX???";

bool is_upper(unsigned char b) { return (b >= 'A' && b <= 'Z') || (b >= 0x80 && b <= 0x9F) || b == 0xF0; }
bool is_lower(unsigned char b) {
    return (b >= 'a' && b <= 'z') || (b >= 0xA0 && b <= 0xAF) || (b >= 0xE0 && b <= 0xEF) || b == 0xF1;
}

// The Cyrillic letter's index 0..31 (А..Я) and whether it is small; -1 for no letter.
int cyr_index(unsigned char b, bool& small) {
    small = false;
    if (b >= 0x80 && b <= 0x9F) return b - 0x80;
    small = true;
    if (b >= 0xA0 && b <= 0xAF) return b - 0xA0;
    if (b >= 0xE0 && b <= 0xEF) return b - 0xE0 + 16;
    return -1;
}

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

}  // namespace

std::string translit(const std::string& in) {
    std::string out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(in[i]);
        unsigned char next = i + 1 < in.size() ? static_cast<unsigned char>(in[i + 1]) : 0;
        if (b >= 0x20 && b < 0x7F) {
            out += static_cast<char>(b);
            continue;
        }
        bool small;
        int k = cyr_index(b, small);
        std::string t;
        if (k >= 0) t = kLatin[k];
        else if (b == 0xF0 || b == 0xF1) t = "E", small = b == 0xF1;         // Ё ё
        else if (b == 0xF2 || b == 0xF3) t = "IE", small = b == 0xF3;        // Є є
        else if (b == 0xF4 || b == 0xF5) t = "I", small = b == 0xF5;         // Ї ї
        else if (b == 0xF6 || b == 0xF7) t = "U", small = b == 0xF7;         // Ў ў
        else if (b == 0xFF || b == 0) t = " ";
        else t = "?";
        if (small) t = lower(t);
        // A capital before a small letter starts a word: "Жанна" is "Zhanna".
        else if (t.size() > 1 && is_upper(b) && is_lower(next)) t = t.substr(0, 1) + lower(t.substr(1));
        out += t;
    }
    return out;
}

std::string callsign_ascii(const std::string& in) {
    std::string out;
    for (unsigned char b : in) {
        bool small;
        int k = cyr_index(b, small);
        if (k >= 0 && kCodeTwin[k] != '?') {
            out += kCodeTwin[k];
            continue;
        }
        std::string t = translit(std::string(1, static_cast<char>(b)));
        for (char& c : t)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        out += t;
    }
    return out;
}

}  // namespace logtool
