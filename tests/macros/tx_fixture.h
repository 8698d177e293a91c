// Shared fixture for the transmit tests: a station with a chosen contact
// and own callsign, and what a far station copies of a run's keying.
#pragma once
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/simrun.h"

namespace txt {

struct Contact {
    std::string call = "UA9XYZ";
    std::string name = "PETR";
    std::string rst = "599";
    std::string my_call = "UA3TST";
};

inline void configure(const testkit::Station& st, const Contact& c) {
    st.config({"COM1", c.my_call, "Иван", "Москва", "C:\\LOG\\qso_log.dat", "C:\\LOG\\save.txt", "-5", c.call,
               c.name, "Новосибирск", c.rst});
}

// A run with the far station's copy and the keyed codes. A "--snap MS:NAME"
// among the extra arguments is written into the station directory.
inline testkit::Run run(const testkit::Station& st, const std::string& keys, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--keys", keys, "--tx", "%tx.txt", "--tx-codes", "%codes.txt"};
    for (std::size_t i = 0; i + 1 < extra.size(); ++i)
        if (extra[i] == "--snap") {
            auto colon = extra[i + 1].find(':');
            extra[i + 1] = extra[i + 1].substr(0, colon + 1) + st.path(extra[i + 1].substr(colon + 1));
        }
    args.insert(args.end(), extra.begin(), extra.end());
    return testkit::run_sim(st, args);
}

// Everything the far station printed, one transmission per line.
inline std::vector<std::string> copied(const testkit::Run& r) {
    std::vector<std::string> out;
    std::istringstream in(r.file("tx.txt"));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Everything the far station printed, as one text.
inline std::string joined(const testkit::Run& r) {
    std::string all;
    for (const auto& l : copied(r)) all += l;
    return all;
}

// A text made up with blanks to n characters, or cut after n.
inline std::string pad(std::string s, std::size_t n) {
    s.resize(n, ' ');
    return s;
}

// The keyed codes, in order.
inline std::vector<int> codes(const testkit::Run& r) {
    std::vector<int> out;
    std::istringstream in(r.file("codes.txt"));
    std::string t;
    int c;
    while (in >> t >> c) out.push_back(c);
    return out;
}

// Time in ms of each keyed code.
inline std::vector<double> code_times(const testkit::Run& r) {
    std::vector<double> out;
    std::istringstream in(r.file("codes.txt"));
    double t;
    int c;
    while (in >> t >> c) out.push_back(t);
    return out;
}

// A --snap "MS:NAME", written into the station directory, read back as a
// screen and its attributes.
inline testkit::Run snap(const testkit::Station& st, const std::string& name) {
    testkit::Run s;
    std::istringstream text(st.read(name));
    for (std::string l; std::getline(text, l);) s.screen.push_back(l);
    std::istringstream attrs(st.read(name + ".attrs"));
    for (std::string l; std::getline(attrs, l);) {
        std::vector<int> row;
        std::istringstream cells(l);
        for (std::string hex; cells >> hex;) row.push_back(std::stoi(hex, nullptr, 16));
        s.attrs.push_back(row);
    }
    return s;
}

// The value of an event "TIME VALUE".
inline std::string value(const std::string& ev) { return ev.substr(ev.find(' ') + 1); }
inline double event_ms(const std::string& ev) { return std::stod(ev.substr(0, ev.find(' '))); }

// The TX window rows 18 to 23 are all blank.
inline bool tx_window_clear(const testkit::Run& r) {
    for (int row = 18; row <= 23; ++row)
        if (r.text(row, 0, 80) != std::string(80, ' ')) return false;
    return true;
}

inline const std::string kTxTitle = "* * * ПЕРЕДАЧА * * * ";
inline const std::string kRxTitle = "* * *  ПРИЕМ   * * * ";

}  // namespace txt
