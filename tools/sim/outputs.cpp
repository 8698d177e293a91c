// What a run leaves behind: the screen, the attributes, the events and the
// state.
// In: the cell grid, the backend's events, the system's state at the end
// Out: their text (UTF-8 lines of 80 characters; the attributes in hex),
//   written to the files named
// Called by: sim_main (tools/sim/run.cpp) at the end, the backend
//   (tools/sim/backend.cpp) for each --snap, the far outputs
//   (tools/sim/farend.cpp) through write_file
#include <cinttypes>
#include <cstdio>
#include <sstream>

#include "codec/codec.h"
#include "core/core.h"
#include "log/log.h"
#include "platform/cp866.h"
#include "platform/video.h"
#include "sim/sim.h"

namespace sim {

// Turns the end state of a run into plain text and puts it on disk. The text builders only read:
// cells come from the pf video layer, variables from the vk globals, events from the list passed
// in, so they have to run while that state still stands. write_file stores the bytes unchanged and
// succeeds only if open, write and close all do. The close counts because buffered data may fail
// to reach the disk only then, and it happens even after a short write.
bool write_file(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

std::string screen_text() {
    std::string s;
    for (int r = 0; r < pf::kRows; ++r) s += pf::row_text(r) + '\n';
    return s;
}

std::string attrs_text() {
    std::string s;
    char hex[4];
    for (int r = 0; r < pf::kRows; ++r) {
        for (int c = 0; c < pf::kCols; ++c) {
            // Two digits with a leading zero keep the columns aligned: attribute 7 is written as
            // 07.
            std::snprintf(hex, sizeof hex, "%02X", pf::cell_attr(r, c));
            if (c) s += ' ';
            s += hex;
        }
        s += '\n';
    }
    return s;
}

void write_snapshot(const std::string& file) {
    write_file(file, screen_text());
    write_file(file + ".attrs", attrs_text());
}

std::string events_text(const std::vector<Event>& ev) {
    std::string s;
    char line[64];
    for (const Event& e : ev) {
        // Integer split of microseconds, so nothing is rounded: 1234567 prints as 1234.567, and
        // 1005 as 1.005 because the remainder is padded to three digits.
        long long ms = e.t_us / 1000, frac = e.t_us % 1000;
        switch (e.kind) {
        case Event::MCR: std::snprintf(line, sizeof line, "%lld.%03lld MCR 0x%02X\n", ms, frac, e.value); break;
        case Event::TONE: std::snprintf(line, sizeof line, "%lld.%03lld TONE %d\n", ms, frac, e.value); break;
        case Event::TONE_OFF: std::snprintf(line, sizeof line, "%lld.%03lld TONE OFF\n", ms, frac); break;
        case Event::BORDER: std::snprintf(line, sizeof line, "%lld.%03lld BORDER %d\n", ms, frac, e.value); break;
        case Event::EXIT: std::snprintf(line, sizeof line, "%lld.%03lld EXIT %d\n", ms, frac, e.value); break;
        }
        // The line is appended whatever the switch did, so each Kind needs its own case above to
        // fill it.
        s += line;
    }
    return s;
}

std::string state_text() {
    std::ostringstream s;
    // Widening to long long makes a char-sized variable print as a number, not as a character.
    auto num = [&](const char* name, long long v) { s << name << '=' << v << '\n'; };
    // The strings are held in CP866 and converted here, so the state file is UTF-8 like the screen
    // text.
    auto text = [&](const char* name, const char* v) { s << name << '=' << pf::cp866_to_utf8(v) << '\n'; };
    num("skorost", vk::skorost);
    num("ton", vk::ton);
    num("flag_rus", vk::flag_rus);
    num("reg_ru", vk::reg_ru);
    num("reg_la", vk::reg_la);
    num("reg_cif", vk::reg_cif);
    num("rr", vk::rr);
    num("rew_pr", vk::rew_pr);
    num("rew_per", vk::rew_per);
    num("flag_zw", vk::flag_zw);
    num("nomer", vk::nomer);
    num("xx0", vk::xx0);
    num("yy0", vk::yy0);
    num("com_x", vk::com_x);
    num("com_adr1", vk::com_adr1);
    num("com_adr2", vk::com_adr2);
    text("port", vk::port);
    text("my_call", vk::my_call);
    text("my_name", vk::my_name);
    text("my_qth", vk::my_qth);
    text("temper", vk::temper);
    text("buf_prom", vk::buf_prom);
    text("qso.call_sign", vk::qso.call_sign);
    text("qso.name_k", vk::qso.name_k);
    text("qso.qth", vk::qso.qth);
    text("qso.rst_sent", vk::qso.rst_sent);
    return s.str();
}

}  // namespace sim
