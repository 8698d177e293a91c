// A band as typed in the log to ADIF's band enumeration.
//
// A typed band is read first as a band's name in metres ("20", "20m",
// "1.25"; "70cm", "23cm"), then as a frequency in MHz that falls inside a
// band ("14", "3.5", "144", "432"). "18" and "24", the usual short names of
// the 18 and 24 MHz bands, which sit just below those bands' edges, give
// 17m and 12m. Anything else names no band.
#include <cstdlib>

#include "log/logtool.h"

namespace logtool {

namespace {

struct Band {
    const char* name;
    double low, high;  // MHz
};

// ADIF 3.1.4 band enumeration.
constexpr Band kBands[] = {
    {"2190m", 0.1357, 0.1378}, {"630m", 0.472, 0.479}, {"560m", 0.501, 0.504},
    {"160m", 1.8, 2.0}, {"80m", 3.5, 4.0}, {"60m", 5.06, 5.45}, {"40m", 7.0, 7.3},
    {"30m", 10.1, 10.15}, {"20m", 14.0, 14.35}, {"17m", 18.068, 18.168}, {"15m", 21.0, 21.45},
    {"12m", 24.890, 24.99}, {"10m", 28.0, 29.7}, {"8m", 40, 45}, {"6m", 50, 54},
    {"5m", 54.000001, 69.9}, {"4m", 70, 71}, {"2m", 144, 148}, {"1.25m", 222, 225},
    {"70cm", 420, 450}, {"33cm", 902, 928}, {"23cm", 1240, 1300}, {"13cm", 2300, 2450},
    {"9cm", 3300, 3500}, {"6cm", 5650, 5925}, {"3cm", 10000, 10500}, {"1.25cm", 24000, 24250},
    {"6mm", 47000, 47200}, {"4mm", 75500, 81000}, {"2.5mm", 119980, 123000},
    {"2mm", 134000, 149000}, {"1mm", 241000, 250000},
};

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
        if (v >= b.low && v <= b.high) return b.name;
    return "";
}

}  // namespace logtool
