// The keyboard script: timed tokens that fill the PC keyboard buffer.
// In: the --keys script: texts, key names (extended keys by their names,
//   the host's tuning and band map keys among them) and waits
// Out: each key's bytes (0 and the scan code for an extended key) with the
//   time it is pressed, or a message naming the bad token
// Called by: sim_main (tools/sim/run.cpp), and the keyboard script's fuzz
//   test
#include <cctype>
#include <cstdlib>
#include <map>

#include "platform/cp866.h"
#include "sim/sim.h"

namespace sim {

namespace {

// Extended keys as their scan codes; the buffer gets 0 and then the code.
const std::map<std::string, int>& scan_codes() {
    // Built once, at the first call, and shared by later ones.
    static const std::map<std::string, int> m = [] {
        std::map<std::string, int> k = {
            {"Home", 0x47}, {"End", 0x4F}, {"PgUp", 0x49}, {"PgDn", 0x51}, {"Up", 0x48},
            {"Down", 0x50}, {"Left", 0x4B}, {"Right", 0x4D}, {"Ins", 0x52}, {"Del", 0x53},
            {"A-X", 0x2D},
            // the tuning keys (nearend/tuning_keys.h)
            {"C-Left", 0x73}, {"C-Right", 0x74}, {"A-Left", 0x9B}, {"A-Right", 0x9D}, {"C-Up", 0x8D}, {"C-Down", 0x91},
            // the band map's highlight (nearend/band_map_keys.h)
            {"A-Up", 0x98}, {"A-Down", 0xA0},
        };
        // The codes of F1 to F10 run on within each shift state: F1 is 0x3B, S-F1 0x54, C-F1 0x5E
        // and A-F1 0x68. F11 and F12 do not continue these rows, so they are set one by one below.
        for (int i = 1; i <= 10; ++i) {
            k["F" + std::to_string(i)] = 0x3A + i;
            k["S-F" + std::to_string(i)] = 0x53 + i;
            k["C-F" + std::to_string(i)] = 0x5D + i;
            k["A-F" + std::to_string(i)] = 0x67 + i;
        }
        k["F11"] = 0x85, k["F12"] = 0x86;
        k["S-F11"] = 0x87, k["S-F12"] = 0x88;
        k["C-F11"] = 0x89, k["C-F12"] = 0x8A;
        k["A-F11"] = 0x8B, k["A-F12"] = 0x8C;
        return k;
    }();
    return m;
}

// Keys that put a single byte in the buffer. Quote is needed because an apostrophe ends a quoted
// text.
const std::map<std::string, int> plain_keys = {
    {"Esc", 27}, {"Enter", 13}, {"Space", 32}, {"Tab", 9}, {"Bksp", 8}, {"Quote", 39}, {"C-C", 3},
};

bool parse_ms(const std::string& s, std::int64_t& out) {
    // At most 12 digits, so the value times 1000 still fits in 64 bits.
    if (s.empty() || s.size() > 12) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    out = std::strtoll(s.c_str(), nullptr, 10);
    return true;
}

}  // namespace

// Time tokens move t_ms and the other tokens add bytes at it: "@2000 'CQ' +500 Enter" gives C and
// Q at 2000000 us and 13 at 2500000 us. Keys are appended to out, and those before a bad token
// stay there.
bool parse_keys(const std::string& script, std::vector<KeyAt>& out, std::string& error) {
    std::int64_t t_ms = 0;
    std::size_t i = 0;
    while (i < script.size()) {
        if (std::isspace(static_cast<unsigned char>(script[i]))) {
            ++i;
            continue;
        }
        std::string tok;
        // Quoted text runs to the next apostrophe, with its spaces kept and no escapes.
        if (script[i] == '\'') {
            std::size_t end = script.find('\'', i + 1);
            if (end == std::string::npos) {
                error = "unterminated text in the keyboard script: " + script.substr(i);
                return false;
            }
            std::string bytes;
            char32_t bad = 0;
            if (!pf::utf8_to_cp866(script.substr(i + 1, end - i - 1), bytes, &bad)) {
                error = "character without a CP866 code in the keyboard script: " + pf::to_utf8(bad);
                return false;
            }
            // The bytes of one text share one time; their order in the vector is the typing order.
            for (unsigned char b : bytes) out.push_back({t_ms * 1000, b});
            // The next token may follow the closing apostrophe without a space.
            i = end + 1;
            continue;
        }
        std::size_t end = i;
        while (end < script.size() && !std::isspace(static_cast<unsigned char>(script[end]))) ++end;
        tok = script.substr(i, end - i);
        i = end;

        std::int64_t ms;
        if (tok[0] == '@' && parse_ms(tok.substr(1), ms)) {
            // An absolute time may lie before the previous one; the keys still stay in script
            // order, as nothing here sorts them.
            t_ms = ms;
        } else if (tok[0] == '+' && parse_ms(tok.substr(1), ms)) {
            t_ms += ms;
        } else if (auto p = plain_keys.find(tok); p != plain_keys.end()) {
            out.push_back({t_ms * 1000, static_cast<unsigned char>(p->second)});
        } else if (auto s = scan_codes().find(tok); s != scan_codes().end()) {
            // Both bytes carry the same time and stay side by side, as SimBackend::tune() expects
            // of an extended key.
            out.push_back({t_ms * 1000, 0});
            out.push_back({t_ms * 1000, static_cast<unsigned char>(s->second)});
        } else if (tok.size() == 3 && tok[0] == 'x' && std::isxdigit(static_cast<unsigned char>(tok[1])) &&
                   std::isxdigit(static_cast<unsigned char>(tok[2]))) {
            // A raw byte in hex: x1B is 27, the same as Esc. x00 followed by x3B makes the same
            // pair as F1.
            out.push_back({t_ms * 1000, static_cast<unsigned char>(std::strtol(tok.c_str() + 1, nullptr, 16))});
        } else {
            error = "unknown token in the keyboard script: " + tok;
            return false;
        }
    }
    return true;
}

}  // namespace sim
