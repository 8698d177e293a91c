// One spot server client (spot_session.h): its lines answered into a
// bounded queue.
// In: the client's bytes, the spot lines, the clock
// Out: the bytes to write to it, whether the session ends
// Called by: host/spot_server.cpp, tests/host/spot_session_test.cpp
#include "host/spot_session.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace host {

namespace {

std::string trimmed(const std::string& s) {
    const std::size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

std::string lowered(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// "sh/dx", "show/dx 20", "sh/dx/20", "SH DX 5": the count asked for, 0
// when no count was given; -1 when it is no sh/dx; -2 for an sh/dx with
// something this node does not list by (a band, a callsign).
int show_dx(const std::string& cmd) {
    std::vector<std::string> words;
    std::string w;
    for (char c : cmd + ' ') {
        if (c == ' ' || c == '/' || c == '\t') {
            if (!w.empty()) words.push_back(w);
            w.clear();
        } else {
            w += c;
        }
    }
    if (words.size() < 2 || (words[0] != "sh" && words[0] != "show") || words[1] != "dx") return -1;
    if (words.size() == 2) return 0;
    if (words.size() > 3 || words[2].size() > 6 || words[2].find_first_not_of("0123456789") != std::string::npos)
        return -2;
    return std::max(1, std::atoi(words[2].c_str()));
}

}  // namespace

std::string login_callsign(const std::string& typed) {
    std::string call = trimmed(typed);
    if (call.size() < 3 || call.size() > 12) return "";
    bool letter = false, figure = false;
    for (char& c : call) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (c >= 'A' && c <= 'Z')
            letter = true;
        else if (c >= '0' && c <= '9')
            figure = true;
        else if (c != '/' && c != '-')
            return "";
    }
    return letter && figure ? call : "";
}

SpotSession::SpotSession(std::string node, std::string version, std::int64_t now_us)
    : node_(std::move(node)), version_(std::move(version)), since_us_(now_us) {
    push("login: ");
}

void SpotSession::received(const char* bytes, std::size_t n, const SpotHistory& kept, std::int64_t now_us) {
    std::vector<std::string> got;
    lines_.take(bytes, n, got);
    if (lines_.overlong() != overlong_seen_) {
        overlong_seen_ = lines_.overlong();
        if (!ending_) send("Sorry, that line was longer than " + std::to_string(TelnetLines::kLongest) +
                           " characters: it was not read.");
    }
    for (const std::string& l : got) {
        if (ending_) break;
        line(l, kept, now_us);
    }
}

void SpotSession::line(const std::string& text, const SpotHistory& kept, std::int64_t now_us) {
    if (logged_in_)
        command(text, kept);
    else
        login(text, kept, now_us);
}

void SpotSession::login(const std::string& text, const SpotHistory& kept, std::int64_t now_us) {
    if (trimmed(text).empty()) {
        push("login: ");
        return;
    }
    call_ = login_callsign(text);
    if (call_.empty()) {
        if (++tries_ >= kLoginTries) {
            send("Sorry, that is not a callsign either. 73.");
            ending_ = true;
            return;
        }
        send("Sorry, that is not a callsign.");
        push("login: ");
        return;
    }
    logged_in_ = true;
    // The greeting on a line of its own: a client that answered the prompt
    // without its own line end still gets every spot line from column 0.
    push("\r\n");
    send("Hello " + call_ + ", this is " + node_ + ", an RTTY skimmer (vesnokat " + version_ + ").");
    send("Every RTTY station it decodes is spotted here. Commands: sh/dx [N], bye.");
    // The stations spotted in the last ten minutes, oldest first.
    std::size_t standing = 0;
    while (standing < kept.size() && now_us - kept[standing].at_us < kStandingUs) ++standing;
    while (standing > 0) send(kept[--standing].line);
    prompt();
}

void SpotSession::command(const std::string& text, const SpotHistory& kept) {
    const std::string cmd = lowered(trimmed(text));
    if (cmd.empty()) {
        prompt();
        return;
    }
    if (cmd == "bye" || cmd == "b" || cmd == "quit" || cmd == "q") {
        send("73 " + call_ + " de " + node_);
        ending_ = true;
        return;
    }
    const int n = show_dx(cmd);
    if (n == -2) {
        send("Sorry, this node lists only its last spots: sh/dx [N].");
    } else if (n != -1) {
        const std::size_t want = n == 0 ? kShownDefault : static_cast<std::size_t>(n);
        if (kept.empty()) send("No spots yet.");
        for (std::size_t k = 0; k < want && k < kept.size(); ++k) send(kept[k].shown);
    } else {
        send("Sorry, this node takes only sh/dx [N] and bye.");
    }
    prompt();
}

void SpotSession::prompt() { send(call_ + " de " + node_ + " >"); }

void SpotSession::spot(const std::string& line) {
    if (logged_in_ && !ending_) send(line);
}

void SpotSession::tick(std::int64_t now_us) {
    if (!logged_in_ && !ending_ && now_us - since_us_ >= kLoginUs) {
        send("");
        send("Sorry, no callsign within a minute. 73.");
        ending_ = true;
    }
}

void SpotSession::send(std::string text) { push(std::move(text) + "\r\n"); }

void SpotSession::push(std::string bytes) {
    // A full queue loses its oldest line, but never the one being written:
    // the client would get half a line joined to another.
    if (queue_.size() >= kQueued) {
        queue_.erase(queue_.begin() + (written_ > 0 ? 1 : 0));
        ++dropped_;
    }
    queue_.push_back(std::move(bytes));
}

std::string_view SpotSession::output() const {
    if (queue_.empty()) return {};
    return std::string_view(queue_.front()).substr(written_);
}

void SpotSession::wrote(std::size_t n) {
    written_ += n;
    if (queue_.empty() || written_ < queue_.front().size()) return;
    queue_.pop_front();
    written_ = 0;
    // Caught up after losing some: the client hears how many.
    if (queue_.empty() && dropped_ != dropped_told_ && logged_in_ && !ending_) {
        const std::uint64_t lost = dropped_ - dropped_told_;
        dropped_told_ = dropped_;
        send(std::to_string(lost) + " line" + (lost == 1 ? "" : "s") +
             " dropped: this link did not take the spots as fast as they came.");
    }
}

}  // namespace host
