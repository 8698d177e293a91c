// The live log's painter: a header row, then the line's last lines, long
// ones wrapped at the terminal's width, coloured by direction.
// In: the hearing thread's last lines (what the line heard and keyed), the
//   save file's state and a fresh notice
// Out: the header row and the lines on the terminal
// Called by: the drawing thread (draw, host/draw_thread.cpp) when the
//   layout gives the live log rows below the grid
#include <string>
#include <utility>
#include <vector>

#include "platform/cp866.h"
#include "host/hearing.h"
#include "host/terminal_parts.h"

namespace host::term {

namespace {

std::size_t code_points(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

// The first n code points of s, and what follows them.
std::pair<std::string, std::string> split_at(const std::string& s, std::size_t n) {
    std::size_t i = 0;
    for (std::size_t k = 0; k < n && i < s.size(); ++k) pf::utf8_next(s, i);
    return {s.substr(0, i), s.substr(i)};
}

}  // namespace

std::vector<std::string> notice_rows(const std::string& notice, int cols) {
    const std::size_t w = static_cast<std::size_t>(cols > 2 ? cols : 2);
    std::vector<std::string> out;
    std::string row = " ";
    std::size_t at = 0;
    while (at < notice.size()) {
        std::size_t end = notice.find(' ', at);
        if (end == std::string::npos) end = notice.size();
        std::string word = notice.substr(at, end - at);
        at = end + 1;
        const std::size_t need = code_points(row) + (code_points(row) > 1 ? 1 : 0) + code_points(word);
        if (need > w && code_points(row) > 1) {
            out.push_back(row);
            row = " ";
        }
        if (code_points(row) > 1) row += ' ';
        while (code_points(row) + code_points(word) > w) {
            auto [head_part, tail] = split_at(word, w - code_points(row));
            out.push_back(row + head_part);
            row = " ";
            word = tail;
        }
        row += word;
    }
    out.push_back(row);
    return out;
}

void paint_live_log(const Hearing& hearing, int top, int rows, int cols, const std::string& notice) {
    std::string label = hearing.save_label();
    std::string head = " Line log: heard and keyed";
    std::string right = "save file: " + (label.empty() ? std::string("off") : label) + " ";
    if (!notice.empty()) {
        // The whole of it, over as many rows as it takes.
        for (const std::string& r : notice_rows(notice, cols)) {
            if (top >= rows - 1) break;
            put_row(top++, cols, r, 0x4F);
        }
        --top;
    } else {
        std::size_t w = static_cast<std::size_t>(cols);
        if (code_points(head) + code_points(right) + 1 <= w)
            head += std::string(w - code_points(head) - code_points(right), ' ') + right;
        put_row(top, cols, head, 0x70);
    }
    const int lines = rows - top - 1;
    if (lines <= 0) return;
    struct Piece {
        nearend::Transcript::Dir dir;
        std::string text;
    };
    std::vector<Piece> pieces;
    for (const auto& l : hearing.last_lines(static_cast<std::size_t>(lines))) {
        std::string rest = l.utf8;
        do {
            auto [head_part, tail] = split_at(rest, static_cast<std::size_t>(cols));
            pieces.push_back({l.dir, head_part});
            rest = tail;
        } while (!rest.empty());
    }
    std::size_t from = pieces.size() > static_cast<std::size_t>(lines) ? pieces.size() - lines : 0;
    int y = top + 1;
    for (std::size_t k = from; k < pieces.size(); ++k, ++y) {
        int attr = pieces[k].dir == nearend::Transcript::receive ? 0x0B
                   : pieces[k].dir == nearend::Transcript::transmit ? 0x0E
                                                                     : 0x07;
        put_row(y, cols, pieces[k].text, attr);
    }
    for (; y < rows; ++y) put_row(y, cols, "", 0x07);
}

}  // namespace host::term
