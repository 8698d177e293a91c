// Lines of a telnet connection (TelnetLines), with the protocol's commands
// taken out.
// In: the bytes a peer sends (a logger connected to the spot server, a
//   cluster node the uplink posts to)
// Out: its lines, without their line ends and without the telnet
//   protocol's commands (IAC sequences: option negotiation, subnegotiation,
//   the rest), which are taken out and never answered; and the line not
//   ended yet, for a prompt ("login: ")
// Called by: a spot client's session (host/spot_session.h) and the uplink
//   (host/spot_uplink.cpp)
//
// Whatever comes, the memory stays bounded: a line is kept to kLongest
// bytes, the rest of a longer one is dropped up to its end and counted;
// control characters other than the line ends and backspace are dropped.
// A line ends at LF, at CR LF, CR NUL or a CR alone (as telnet clients end
// them).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

class TelnetLines {
public:
    static constexpr std::size_t kLongest = 1024;

    // The lines that the bytes end are appended to `lines`.
    void take(const char* bytes, std::size_t n, std::vector<std::string>& lines);
    // What has come of the line not ended yet (cut at kLongest).
    const std::string& partial() const { return line_; }
    // Lines longer than kLongest so far; each was dropped whole.
    std::uint64_t overlong() const { return overlong_; }

private:
    enum class Telnet { data, command, option, sub, sub_command } telnet_ = Telnet::data;
    bool after_cr_ = false;  // the last byte ended a line with CR: a LF or NUL after it is part of that end
    bool cut_ = false;       // the line being read has grown past kLongest
    std::string line_;
    std::uint64_t overlong_ = 0;
};

}  // namespace host
