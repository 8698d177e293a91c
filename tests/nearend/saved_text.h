// In: the text of a save file. Out: what it says each direction carried, byte for byte (UTF-8), its
// "---" lines, and whether every line has the form the transcript gives it.
// Used by the transcript's tests and by the tests of the save file on every line (sim, host, serial).
#pragma once
#include <cctype>
#include <string>
#include <vector>

namespace testkit {

struct Saved {
    std::string receive, transmit;   // the text of each direction, CR and LF as they came
    std::vector<std::string> marks;  // the "---" lines, without "--- "
    std::vector<std::string> times;  // the time of each text line, in order ("HH:MM:SS")
    bool well_formed = true;
};

inline bool is_time(const std::string& s) {
    if (s.size() < 8) return false;
    for (int i : {0, 1, 3, 4, 6, 7})
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    return s[2] == ':' && s[5] == ':';
}

// A line cut short ends with a line end of the file's own, which the next
// line of its direction, marked "+", takes back.
inline Saved parse_saved(const std::string& file) {
    Saved out;
    struct Piece {
        int dir;
        bool goes_on;
        std::string text;
    };
    std::vector<Piece> pieces;
    int dir = 0;
    std::size_t pos = 0;
    while (pos < file.size()) {
        std::size_t end = file.find('\n', pos);
        std::string line = file.substr(pos, end == std::string::npos ? std::string::npos : end - pos + 1);
        pos = end == std::string::npos ? file.size() : end + 1;
        if (line.rfind("--- ", 0) == 0) {
            std::string m = line.substr(4, line.size() - 5);
            out.marks.push_back(m);
            // A direction line may give its frequency: "receive 14083.5 kHz".
            if (m.size() > 4 && m.compare(m.size() - 4, 4, " kHz") == 0) {
                const std::size_t sp = m.rfind(' ', m.size() - 5);
                if (sp != std::string::npos) m.resize(sp);
            }
            if (m.size() > 13 && m.compare(m.size() - 12, 12, " UTC receive") == 0) dir = 1;
            if (m.size() > 14 && m.compare(m.size() - 13, 13, " UTC transmit") == 0) dir = 2;
            continue;
        }
        if (line.size() < 10 || !is_time(line) || (line[8] != ' ' && line[8] != '+') || dir == 0 ||
            line.back() != '\n') {
            out.well_formed = false;
            continue;
        }
        out.times.push_back(line.substr(0, 8));
        pieces.push_back({dir, line[8] == '+', line.substr(9)});
    }
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        std::string t = pieces[i].text;
        for (std::size_t j = i + 1; j < pieces.size(); ++j)
            if (pieces[j].dir == pieces[i].dir) {
                if (pieces[j].goes_on) t.pop_back();
                break;
            }
        (pieces[i].dir == 1 ? out.receive : out.transmit) += t;
    }
    return out;
}

}  // namespace testkit
