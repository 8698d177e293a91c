// Test helpers for whole-screen checks: a screen as a run's --snap or final
// outputs show it, and an expected picture painted from the layout.
#pragma once
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/simrun.h"

namespace testkit {

struct Shot {
    std::vector<std::string> rows;         // UTF-8, 80 cells a row
    std::vector<std::vector<int>> attrs;  // 25 x 80
};

inline std::vector<std::string> split_lines(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

inline Shot shot_of(const std::string& screen, const std::string& attrs) {
    Shot s;
    s.rows = split_lines(screen);
    for (const auto& line : split_lines(attrs)) {
        std::vector<int> row;
        std::istringstream in(line);
        for (std::string hex; in >> hex;) row.push_back(std::stoi(hex, nullptr, 16));
        s.attrs.push_back(row);
    }
    return s;
}

// The argument of --snap that puts the screen at ms into the run's output directory as name.
inline std::string snap_at(const Station& st, int ms, const std::string& name) {
    return std::to_string(ms) + ":" + st.dir() + ".out/" + name;
}

// A --snap taken with snap_at.
inline Shot snap(const Run& r, const std::string& name) { return shot_of(r.file(name), r.file(name + ".attrs")); }

inline Shot final_screen(const Run& r) {
    Shot s;
    s.rows = r.screen;
    s.attrs = r.attrs;
    return s;
}

// An expected screen: CP866 cells and attributes.
struct Picture {
    std::string cells[25];
    int attr[25][80];

    explicit Picture(int a = 0x07) {
        for (auto& row : cells) row.assign(80, ' ');
        fill(a, 0, 0, 24, 79);
    }
    void fill(int a, int r0, int c0, int r1, int c1) {
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c) attr[r][c] = a;
    }
    // Clears the characters of a rectangle to blanks.
    void blank(int r0, int c0, int r1, int c1) {
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c) cells[r][c] = ' ';
    }
    void put(int r, int c, const std::string& utf8_text) {
        std::string b = cp866(utf8_text);
        cells[r].replace(c, b.size(), b);
    }
    void put(int r, int c, const std::string& utf8_text, int a) {
        put(r, c, utf8_text);
        fill(a, r, c, r, c + static_cast<int>(cp866(utf8_text).size()) - 1);
    }
    std::string row(int r) const { return utf8(cells[r]); }
};

// Rows r0..r1, every cell and attribute; cells listed in skip are not compared.
inline void expect_rows(const Shot& got, const Picture& want, int r0 = 0, int r1 = 24,
                        const std::vector<std::pair<int, int>>& skip = {}) {
    ASSERT_EQ(got.rows.size(), 25u);
    ASSERT_EQ(got.attrs.size(), 25u);
    auto skipped = [&](int r, int c) {
        for (auto [sr, sc] : skip)
            if (sr == r && sc == c) return true;
        return false;
    };
    for (int r = r0; r <= r1; ++r) {
        Picture w = want;
        std::string shown = got.rows[r];
        if (!skip.empty()) {
            // Copy the skipped cells from what was shown.
            Picture g;
            g.cells[r] = cp866(shown);
            for (int c = 0; c < 80; ++c)
                if (skipped(r, c)) w.cells[r][c] = g.cells[r][c];
        }
        EXPECT_EQ(shown, w.row(r)) << "row " << r;
        for (int c = 0; c < 80; ++c)
            if (!skipped(r, c)) EXPECT_EQ(got.attrs[r][c], want.attr[r][c]) << "row " << r << ", column " << c;
    }
}

}  // namespace testkit
