// One client of the spot server (SpotSession): the DX cluster's telnet
// conventions that loggers expect, without the socket.
// In: the client's bytes (through TelnetLines), the spot lines to send,
//   the clock
// Out: the bytes to write to it, in a bounded queue, and whether the
//   session ends
// Called by: the server (host/spot_server.*), which makes one per
//   connection and writes what it holds; the tests drive one directly
//   (tests/host/spot_session_test.cpp)
//
// The dialogue: "login: " (no line end, as nodes prompt), a callsign and
// the line end; a short greeting, the spots of the last ten minutes (the
// stations on the band now, so that a logger's band map fills at once)
// and the prompt; then every spot line as it comes, CR LF after each.
// Commands: "sh/dx [N]" (also "show/dx", "sh/dx/N") lists the last N spots
// (10 when no N, at most the 100 kept), newest first, in SH/DX's own
// format; "bye" or "quit" (or "b", "q") ends the session; anything else is
// answered with what this node takes. A slow or stuck client never holds
// anything up: its queue holds kQueued lines, and when a line comes to a
// full queue the oldest waiting goes and is counted; once the client has
// taken what is queued it is told how many spots it missed.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "host/telnet_lines.h"

namespace host {

// A spot as the node keeps it: the line it was sent as, the line SH/DX
// lists it with, and when it was made (the steady clock).
struct KeptSpot {
    std::string line, shown;
    std::int64_t at_us = 0;
};
using SpotHistory = std::deque<KeptSpot>;  // newest first

class SpotSession {
public:
    static constexpr std::size_t kQueued = 256;              // lines waiting for a slow client
    static constexpr std::int64_t kLoginUs = 60'000'000;     // to give a callsign
    static constexpr int kLoginTries = 3;                    // callsigns refused before the end
    static constexpr int kShownDefault = 10;                 // sh/dx without N
    static constexpr std::int64_t kStandingUs = 600'000'000;  // the spots a new client gets at its login

    // node: the node's name in its greeting and prompt (the skimmer's
    // spotter, "UA3TST-#"); version: the program's.
    SpotSession(std::string node, std::string version, std::int64_t now_us);

    // The client's bytes, with the spots kept so far.
    void received(const char* bytes, std::size_t n, const SpotHistory& kept, std::int64_t now_us);
    // A spot line (without its line end); only a logged-in client gets it.
    void spot(const std::string& line);
    // A session not logged in within kLoginUs is ended, with a word why.
    void tick(std::int64_t now_us);

    bool logged_in() const { return logged_in_; }
    const std::string& call() const { return call_; }
    // The session is over (bye, no callsign): close once its queue is written.
    bool ending() const { return ending_; }

    // The bytes waiting to be written, and how many of them were written.
    bool has_output() const { return !queue_.empty(); }
    std::string_view output() const;
    void wrote(std::size_t n);
    // Lines dropped from the queue for a client that did not take them.
    std::uint64_t dropped() const { return dropped_; }
    std::size_t queued() const { return queue_.size(); }

private:
    void line(const std::string& text, const SpotHistory& kept, std::int64_t now_us);
    void login(const std::string& text, const SpotHistory& kept, std::int64_t now_us);
    void command(const std::string& text, const SpotHistory& kept);
    void send(std::string text);  // a whole line, CR LF added
    void push(std::string bytes);
    void prompt();

    const std::string node_, version_;
    const std::int64_t since_us_;
    TelnetLines lines_;
    std::uint64_t overlong_seen_ = 0;
    bool logged_in_ = false, ending_ = false;
    int tries_ = 0;
    std::string call_;
    std::deque<std::string> queue_;
    std::size_t written_ = 0;  // of queue_.front()
    std::uint64_t dropped_ = 0, dropped_told_ = 0;
};

// A login's callsign: 3 to 12 of letters, figures, '/' and '-' with a
// letter and a figure among them; in capitals. "" when it is none.
std::string login_callsign(const std::string& typed);

}  // namespace host
