// The amateur bands: ADIF's band enumeration with each band's edges.
// In: a radio frequency, or a band as typed in the log
// Out: the band: ADIF's name, the log's typed form, a title
// Called by: the log tool's ADIF export (tools/log/adif.cpp), the band the
//   terminal offers at F11 (host/host_backend.cpp, tools/sim/backend.cpp),
//   the band map's title (nearend/band_map_view.cpp), the skimmer's text and
//   the spots (nearend/skim_text.cpp, nearend/spot_rules.cpp) and the
//   worked-before marks (tools/common/worked_log.cpp: the log's typed band
//   against the band a station is heard on)
//
// One table for all of them. Header only, so that the log tool takes it
// without the near side's libraries.
#pragma once
#include <cstdlib>
#include <string>

namespace nearend {

struct Band {
    const char* name;  // ADIF's: "20m", "70cm"
    double low_mhz, high_mhz;
};

// ADIF 3.1.4 band enumeration.
inline constexpr Band kBands[] = {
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

// The band a radio frequency lies in, nullptr outside every band.
inline const Band* band_of_hz(double hz) {
    const double mhz = hz / 1e6;
    for (const Band& b : kBands)
        if (mhz >= b.low_mhz && mhz <= b.high_mhz) return &b;
    return nullptr;
}

// The band as the log stores it when typed at F11 ("Введите диапазон (до 3
// цифр)"): the metres without their unit ("20", "160", "1.25"), a band in
// centimetres or millimetres with its unit ("70cm"), in at most `room`
// characters; "" outside the bands or where it does not fit. The log
// tool's ADIF export reads each of these back as its band.
inline std::string log_band_of_hz(double hz, std::size_t room = 4) {
    const Band* b = band_of_hz(hz);
    if (!b) return "";
    std::string s = b->name;
    const std::size_t n = s.size();
    if (n >= 2 && s[n - 1] == 'm' && s[n - 2] >= '0' && s[n - 2] <= '9') s.pop_back();
    return s.size() <= room ? s : "";
}

// The band as a title shows it: "20 m", "70 cm"; "" outside the bands.
inline std::string band_title_of_hz(double hz) {
    const Band* b = band_of_hz(hz);
    if (!b) return "";
    std::string s = b->name;
    std::size_t unit = s.find_first_not_of("0123456789.");
    return s.substr(0, unit) + " " + s.substr(unit);
}

// A band as typed in the log to ADIF's band name ("20m"), "" when it names
// none. It is read first as a band's name in metres ("20", "20m", "1.25";
// "70cm", "23cm"), then as a frequency in MHz that falls inside a band
// ("14", "3.5", "144", "432"). "18" and "24", the usual short names of the
// 18 and 24 MHz bands, which sit just below those bands' edges, give 17m
// and 12m.
inline std::string band_of_typed(const std::string& typed) {
    std::string s;
    for (char c : typed) {
        if (c == ' ') continue;
        if (c == ',') c = '.';
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        s += c;
    }
    auto number = [](const std::string& t, double& v) {
        if (t.empty() || t == ".") return false;
        int dots = 0;
        for (char c : t) {
            if (c == '.') ++dots;
            else if (c < '0' || c > '9') return false;
        }
        if (dots > 1) return false;
        v = std::strtod(t.c_str(), nullptr);
        return true;
    };
    double v;
    // A name in metres, with or without its unit.
    for (const Band& b : kBands) {
        const std::string name = b.name;
        const std::size_t n = name.size();
        if (s == name) return name;
        if (n > 1 && name.back() == 'm' && name[n - 2] >= '0' && name[n - 2] <= '9' && s == name.substr(0, n - 1) &&
            number(s, v))
            return name;
    }
    if (!number(s, v)) return "";
    if (s == "18") return "17m";
    if (s == "24") return "12m";
    for (const Band& b : kBands)
        if (v >= b.low_mhz && v <= b.high_mhz) return b.name;
    return "";
}

}  // namespace nearend
