// The transcript of the line (transcript.h): the two decoders' characters
// collected into lines per direction, the save file's text and the lines
// kept for the live log.
// In: level changes, modem-control writes and the program's switches
// Out: the save file's text and the live log's lines
// Called by: the host's hearing thread (host/hearing.cpp) and the
//   simulator's backend (tools/sim/backend.cpp)
#include "nearend/transcript.h"
#include "nearend/radio_frequency.h"

#include <algorithm>
#include <ctime>

#include "codec/code_tables.h"
#include "platform/cp866.h"

namespace nearend {

std::string save_file_name(const char* save_fn) {
    std::string s = save_fn ? save_fn : "";
    // The name part of a DOS path: after the last backslash, slash or drive colon.
    std::size_t cut = s.find_last_of("\\/:");
    if (cut != std::string::npos) s = s.substr(cut + 1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.pop_back();
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.erase(0, 1);
    if (s.empty() || s == "." || s == "..") return "";
    return pf::cp866_to_utf8(s);
}

void Transcript::hook() {
    tx_shift_ = vk::kShiftLa;
    rx_.on_char = [this](const LineDecoder::Char& c) {
        if (c.ch >= 0) add(receive, c.t_us, c.ch);
    };
    tx_.on_char = [this](const farend::KeyingDecoder::Char& c, int) {
        // Printed here with the script the operator has chosen, and
        // unshifted after a space where the program's keyer expects it.
        if (vk::is_shift_code(c.code)) {
            tx_shift_ = c.code;
            return;
        }
        add(transmit, c.t_us, static_cast<unsigned char>(vk::receive_table(tx_shift_, sw_.cyrillic)[c.code]));
        if (sw_.usos_tx && c.code == vk::kCodeSpace && tx_shift_ == vk::kShiftCif) tx_shift_ = vk::kShiftLa;
    };
}

std::string Transcript::clock(std::int64_t t_us, const char* format) const {
    std::int64_t us = t_us + utc_offset_;
    std::time_t s = static_cast<std::time_t>(us >= 0 ? us / 1000000 : (us - 999999) / 1000000);
    std::tm tm{};
    gmtime_r(&s, &tm);
    char buf[40];
    std::size_t n = std::strftime(buf, sizeof buf, format, &tm);
    return std::string(buf, n);
}

std::string Transcript::text_line(const Pending& p, bool with_ends) const {
    std::string s = clock(p.first, "%H:%M:%S") + (p.goes_on ? "+" : " ");
    for (char c : p.text) {
        if (c == '\r' || c == '\n') {
            if (with_ends) s += c;
        } else {
            s += pf::cp866_char_utf8(static_cast<unsigned char>(c));
        }
    }
    return s;
}

void Transcript::put(Dir d, const std::string& file_line, const std::string& shown) {
    if (file_on_) file_text_ += file_line;
    kept_.push_back({d, shown});
    while (kept_.size() > kKeep) kept_.pop_front();
    ++generation_;
}

std::string Transcript::marker_text(Dir d, std::int64_t t_us, const std::string& where) const {
    return "--- " + clock(t_us, "%H:%M:%S") + " UTC " + (d == receive ? "receive" : "transmit") +
           (where.empty() ? "" : " " + where + " kHz");
}

void Transcript::pieces(Dir d, bool cut, FileCursor& at, std::vector<Piece>& out) const {
    const Pending& p = pending_[d];
    if (p.text.empty()) return;
    if (file_on_) {
        std::string date = clock(p.first, "%Y-%m-%d");
        if (date != at.date) {
            std::string m = "--- " + date + " UTC";
            out.push_back({info, m + "\n", m});
            at.date = date;
        }
    }
    if (d != at.last || (file_on_ && at.marker) || p.where != at.where) {
        std::string m = marker_text(d, p.first, p.where);
        out.push_back({info, m + "\n", m});
    }
    if (file_on_) at.marker = false;
    at.last = d;
    at.where = p.where;
    out.push_back({d, text_line(p, true) + (cut ? "\n" : ""), text_line(p, false)});
}

void Transcript::write(Dir d, bool cut) {
    Pending& p = pending_[d];
    if (p.text.empty()) return;
    FileCursor at{file_date_, last_dir_, file_marker_, last_where_};
    std::vector<Piece> out;
    pieces(d, cut, at, out);
    for (const Piece& piece : out) put(piece.dir, piece.file_line, piece.shown);
    file_date_ = at.date;
    last_dir_ = at.last;
    file_marker_ = at.marker;
    last_where_ = at.where;
    p = Pending{};
    p.goes_on = cut;
}

void Transcript::add(Dir d, std::int64_t t_us, int ch) {
    Pending& p = pending_[d];
    if (p.text.empty()) {
        p.first = t_us;
        const double hz = on_air_ ? on_air_(d) : 0;
        p.where = hz > 0 ? khz_text(hz) : "";
    }
    p.text += static_cast<char>(ch);
    p.last = t_us;
    ++generation_;
    if (ch == '\n')
        write(d, false);
    else if (p.text.size() >= kLongLine)
        write(d, true);
}

void Transcript::heard(std::int64_t t_us, int level) { rx_.level(t_us, level); }

void Transcript::keyed(std::int64_t t_us, int mcr, int skorost) {
    tx_.mcr(t_us, mcr, skorost);
    int rts = (mcr & 2) ? 1 : 0;
    if (rts && !rts_) write(receive, true);   // our turn: the far station's line so far
    if (!rts && rts_) write(transmit, true);  // the end of our turn
    rts_ = rts;
}

void Transcript::switches(std::int64_t t_us, const LineSwitches& s) {
    rx_.set(t_us, s);
    sw_ = s;
}

void Transcript::advance(std::int64_t t_us) {
    rx_.advance(t_us);
    const Pending& p = pending_[receive];
    if (!p.text.empty() && rx_.idle() && t_us - p.last > kPauseUs) write(receive, true);
}

void Transcript::file_on(std::int64_t t_us) {
    if (file_on_) return;
    file_on_ = true;
    opening(t_us);
}

void Transcript::file_again(std::int64_t t_us) {
    if (file_on_) opening(t_us);
}

void Transcript::opening(std::int64_t t_us) {
    file_marker_ = true;
    file_date_ = clock(t_us, "%Y-%m-%d");
    std::string m = "--- " + clock(t_us, "%Y-%m-%d %H:%M:%S") + " UTC save file on";
    put(info, m + "\n", m);
}

Transcript::Dir Transcript::first_pending() const {
    return pending_[transmit].first < pending_[receive].first ? transmit : receive;
}

std::string Transcript::off_line(std::int64_t t_us) const {
    return "--- " + clock(t_us, "%Y-%m-%d %H:%M:%S") + " UTC save file off";
}

void Transcript::file_off(std::int64_t t_us) {
    if (!file_on_) return;
    Dir first = first_pending();
    write(first, true);
    write(first == receive ? transmit : receive, true);
    std::string m = off_line(t_us);
    put(info, m + "\n", m);
    file_on_ = false;
}

std::string Transcript::closing_text(std::int64_t t_us) const {
    if (!file_on_) return "";
    FileCursor at{file_date_, last_dir_, file_marker_, last_where_};
    std::vector<Piece> out;
    Dir first = first_pending();
    pieces(first, true, at, out);
    pieces(first == receive ? transmit : receive, true, at, out);
    std::string s = file_text_;
    for (const Piece& piece : out) s += piece.file_line;
    return s + off_line(t_us) + "\n";
}

void Transcript::file_failed(std::int64_t t_us, const std::string& why) {
    if (!file_on_) return;
    file_on_ = false;
    file_text_.clear();
    const std::string m = "--- " + clock(t_us, "%Y-%m-%d %H:%M:%S") + " UTC no save file: " + why;
    for (auto it = kept_.rbegin(); it != kept_.rend(); ++it)
        if (it->dir == info && it->utf8.size() > 12 && it->utf8.compare(it->utf8.size() - 12, 12, "save file on") == 0) {
            it->utf8 = m;
            ++generation_;
            return;
        }
    put(info, "", m);
}

std::string Transcript::take_file_text() {
    std::string s;
    s.swap(file_text_);
    return s;
}

std::vector<Transcript::Line> Transcript::last_lines(std::size_t n) const {
    std::vector<Line> tail;
    // The lines in progress after the written ones, in the order they began.
    std::vector<Dir> open;
    for (Dir d : {receive, transmit})
        if (!pending_[d].text.empty()) open.push_back(d);
    if (open.size() == 2 && pending_[transmit].first < pending_[receive].first) std::swap(open[0], open[1]);
    Dir prev = last_dir_;
    std::string where = last_where_;
    for (Dir d : open) {
        if (d != prev || pending_[d].where != where)
            tail.push_back({info, marker_text(d, pending_[d].first, pending_[d].where)});
        tail.push_back({d, text_line(pending_[d], false)});
        prev = d;
        where = pending_[d].where;
    }
    std::vector<Line> out;
    std::size_t from_kept = n > tail.size() ? std::min(kept_.size(), n - tail.size()) : 0;
    out.insert(out.end(), kept_.end() - static_cast<std::ptrdiff_t>(from_kept), kept_.end());
    for (const Line& l : tail) out.push_back(l);
    if (out.size() > n) out.erase(out.begin(), out.end() - static_cast<std::ptrdiff_t>(n));
    return out;
}

}  // namespace nearend
