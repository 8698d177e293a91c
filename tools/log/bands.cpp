// A band as typed in the log to ADIF's band enumeration (nearend/bands.h).
//
// A typed band is read first as a band's name in metres ("20", "20m",
// "1.25"; "70cm", "23cm"), then as a frequency in MHz that falls inside a
// band ("14", "3.5", "144", "432"). "18" and "24", the usual short names of
// the 18 and 24 MHz bands, which sit just below those bands' edges, give
// 17m and 12m. Anything else names no band.
#include <cstdlib>

#include "log/logtool.h"
#include "nearend/bands.h"

namespace logtool {

namespace {

using nearend::Band;
using nearend::kBands;

bool number(const std::string& s, double& v) {
    if (s.empty()) return false;
    int dots = 0;
    for (char c : s) {
        if (c == '.') ++dots;
        else if (c < '0' || c > '9') return false;
    }
    if (dots > 1 || s == ".") return false;
    v = std::strtod(s.c_str(), nullptr);
    return true;
}

}  // namespace

std::string adif_band(const std::string& typed) {
    std::string s;
    for (char c : typed) {
        if (c == ' ') continue;
        if (c == ',') c = '.';
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        s += c;
    }
    double v;
    // A name in metres, with or without its unit.
    for (const Band& b : kBands) {
        std::string name = b.name;
        if (s == name) return name;
        if (name.size() > 1 && name.back() == 'm' && name[name.size() - 2] >= '0' && name[name.size() - 2] <= '9' &&
            s == name.substr(0, name.size() - 1) && number(s, v))
            return name;
    }
    if (!number(s, v)) return "";
    if (s == "18") return "17m";
    if (s == "24") return "12m";
    for (const Band& b : kBands)
        if (v >= b.low_mhz && v <= b.high_mhz) return b.name;
    return "";
}

}  // namespace logtool
