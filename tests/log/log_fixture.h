// Hand-made logs in the stored form, and the stored form read back, written
// apart from the system's own reader so that the tests check it.
#pragma once
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "log/log.h"
#include "platform/cp866.h"
#include "support/simrun.h"

namespace lt {

struct Rec {
    int number = 1;
    std::string call = "UA9XYZ", diap = "20", date = " 01-04-2001", tim = " 12:00", rs1 = "599", rs2 = "579";
    std::string name = "Пётр", qth = "Новосибирск", mod = " RT", category = "", infor = "";
};

template <std::size_t N>
inline void put(char (&m)[N], const std::string& utf8) {
    std::string b = testkit::cp866(utf8);
    std::memset(m, 0, N);
    std::memcpy(m, b.data(), b.size() < N ? b.size() : N);
}

inline vk::CD make(const Rec& r) {
    vk::CD c;
    std::memset(&c, 0, sizeof c);
    put(c.name, r.call);
    put(c.diap, r.diap);
    put(c.date, r.date);
    put(c.tim, r.tim);
    put(c.rs1, r.rs1);
    put(c.rs2, r.rs2);
    put(c.namkor, r.name);
    put(c.qth, r.qth);
    put(c.mod, r.mod);
    put(c.category, r.category);
    put(c.infor, r.infor);
    c.number = static_cast<std::int16_t>(r.number);
    return c;
}

// The DOS text-mode write: every LF stored as CR LF.
inline std::string stored(const vk::CD& c) {
    std::string out;
    const char* p = reinterpret_cast<const char*>(&c);
    for (std::size_t i = 0; i < sizeof c; ++i) {
        if (p[i] == '\n') out += '\r';
        out += p[i];
    }
    return out;
}

inline std::string stored_log(const std::vector<Rec>& recs) {
    std::string out;
    for (const Rec& r : recs) out += stored(make(r));
    return out;
}

// Records numbered as the terminal numbers them, from `first` to `last`.
inline std::vector<Rec> numbered(int first, int last) {
    std::vector<Rec> out;
    for (int n = first; n <= last; n = vk::next_nomer(static_cast<unsigned short>(n))) {
        Rec r;
        r.number = n;
        r.call = "UA" + std::to_string(n) + "AB";
        out.push_back(r);
    }
    return out;
}

// The DOS text-mode read: CR dropped, 0x1A ends the data, whole records only.
inline std::vector<vk::CD> parse(const std::string& bytes) {
    std::string data;
    for (char ch : bytes) {
        if (ch == '\r') continue;
        if (ch == 0x1A) break;
        data += ch;
    }
    std::vector<vk::CD> out;
    for (std::size_t at = 0; at + sizeof(vk::CD) <= data.size(); at += sizeof(vk::CD)) {
        vk::CD c;
        std::memcpy(&c, data.data() + at, sizeof c);
        out.push_back(c);
    }
    return out;
}

// A member's text as UTF-8, up to its zero.
template <std::size_t N>
std::string text(const char (&m)[N]) {
    return testkit::utf8(std::string(m, strnlen(m, N)));
}

// A screen taken with --snap, row by row (UTF-8), trailing blanks kept.
inline std::vector<std::string> read_rows(const std::string& path) {
    std::ifstream f(path);
    std::vector<std::string> rows;
    for (std::string line; std::getline(f, line);) rows.push_back(line);
    return rows;
}

// Row r from column c, n cells of a snapped screen.
inline std::string cells(const std::vector<std::string>& rows, int r, int c, int n) {
    const std::string& row = rows.at(r);
    std::size_t i = 0;
    std::string out;
    for (int col = 0; i < row.size() && col < c + n; ++col) {
        std::size_t start = i;
        pf::utf8_next(row, i);
        if (col >= c) out += row.substr(start, i - start);
    }
    return out;
}

inline const std::vector<std::string> kStation = {
    "COM1", "UA3TST", "Иван", "Москва", "qso_log.dat", "save.txt", "-5", "UA9XYZ", "Пётр", "Новосибирск", "599",
};

}  // namespace lt
