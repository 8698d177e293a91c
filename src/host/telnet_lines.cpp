// Telnet lines (telnet_lines.h): one pass over the bytes, a small state for
// the protocol's commands and one for the line end.
// In: the bytes a peer sends
// Out: its lines, the line not ended yet, the bytes dropped
// Called by: host/spot_session.cpp (through spot_session.h) and
//   host/spot_uplink.cpp
#include "host/telnet_lines.h"

namespace host {

namespace {

constexpr unsigned char kIac = 255;  // interpret as command
constexpr unsigned char kSb = 250;   // subnegotiation begins
constexpr unsigned char kSe = 240;   // subnegotiation ends
constexpr unsigned char kWill = 251, kDont = 254;  // WILL, WONT, DO, DONT: one option byte follows

}  // namespace

void TelnetLines::take(const char* bytes, std::size_t n, std::vector<std::string>& lines) {
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        switch (telnet_) {
            case Telnet::command:
                // IAC IAC is the byte 255 itself, no character of a line here.
                telnet_ = b == kSb ? Telnet::sub : b >= kWill && b <= kDont ? Telnet::option : Telnet::data;
                continue;
            case Telnet::option:
                telnet_ = Telnet::data;
                continue;
            case Telnet::sub:
                if (b == kIac) telnet_ = Telnet::sub_command;
                continue;
            case Telnet::sub_command:
                telnet_ = b == kSe ? Telnet::data : Telnet::sub;
                continue;
            case Telnet::data:
                break;
        }
        if (b == kIac) {
            telnet_ = Telnet::command;
            continue;
        }
        const bool after_cr = after_cr_;
        after_cr_ = false;
        if ((b == '\n' || b == '\0') && after_cr) continue;
        if (b == '\n' || b == '\r') {
            after_cr_ = b == '\r';
            if (cut_)
                ++overlong_;
            else
                lines.push_back(line_);
            line_.clear();
            cut_ = false;
            continue;
        }
        if (b == 8 || b == 127) {
            if (!line_.empty() && !cut_) line_.pop_back();
            continue;
        }
        if (b < 0x20) continue;
        if (line_.size() < kLongest)
            line_ += static_cast<char>(b);
        else
            cut_ = true;
    }
}

}  // namespace host
