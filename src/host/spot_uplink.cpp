// Posting to a cluster node (spot_uplink.h): the login's dialogue, then the
// uplink's thread, one connection after another.
// In: the DX commands posted, the node's bytes
// Out: the login and the commands on the node's port, at their pace; the
//   operator's messages of a loss, a return or a refusal
// Called by: the skimmer node (host/spot_node.cpp)
#include "host/spot_uplink.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "host/fatal.h"
#include "host/telnet_lines.h"
#include "host/timing.h"

namespace host {

namespace {

std::string lowered(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool asks_callsign(const std::string& text) {
    const std::string l = lowered(text);
    return l.find("login:") != std::string::npos || l.find("call:") != std::string::npos ||
           l.find("callsign:") != std::string::npos;
}

// Lines that pass through a user's connection all the while, in the other
// users' words: no answer of the node to us.
bool traffic(const std::string& line) {
    static const char* const kKinds[] = {"dx de ", "to all", "wx de ", "wwv de ", "wcy de ", "to local"};
    const std::string l = lowered(line);
    for (const char* k : kKinds)
        if (l.rfind(k, 0) == 0) return true;
    return false;
}

std::string trimmed(const std::string& s) {
    const std::size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

}  // namespace

bool refusal_words(const std::string& line) {
    static const char* const kWords[] = {"not allowed", "sorry", "invalid", "refused", "denied", "locked out",
                                         "not registered", "not authori", "password", "not permitted", "banned",
                                         "unknown user", "bad call"};
    const std::string l = lowered(line);
    for (const char* w : kWords)
        if (l.find(w) != std::string::npos) return true;
    return false;
}

NodeLogin::NodeLogin(std::string call, std::int64_t connected_us) : call_(std::move(call)), connected_us_(connected_us) {}

std::string NodeLogin::send_login(std::int64_t now_us) {
    state_ = State::login_sent;
    login_us_ = now_us;
    return call_ + "\r\n";
}

void NodeLogin::line(const std::string& l, std::int64_t now_us) {
    if (state_ == State::login_sent) {
        if (refusal_words(l)) {
            state_ = State::refused, refusal_ = trimmed(l);
        } else if (!trimmed(l).empty() && trimmed(l).back() == '>') {
            state_ = State::in;
        }
    } else if (state_ == State::in && commanded_us_ >= 0 && now_us - commanded_us_ <= kAnswerUs && !traffic(l) &&
               refusal_words(l)) {
        state_ = State::refused, refusal_ = trimmed(l);
    }
}

std::string NodeLogin::heard(const std::vector<std::string>& lines, const std::string& partial, std::int64_t now_us) {
    std::string out;
    for (const std::string& l : lines) {
        if (state_ == State::prompted && asks_callsign(l)) {
            out = send_login(now_us);
            continue;
        }
        line(l, now_us);
    }
    // A prompt stands without a line end: "login: ", "password: ".
    if (state_ == State::prompted && asks_callsign(partial)) {
        out = send_login(now_us);
    } else if (state_ == State::login_sent && lowered(partial).find("password") != std::string::npos) {
        state_ = State::refused, refusal_ = trimmed(partial);
    }
    return state_ == State::refused ? "" : out;
}

std::string NodeLogin::tick(std::int64_t now_us) {
    if (state_ == State::prompted && now_us - connected_us_ >= kPromptWaitUs) return send_login(now_us);
    if (state_ == State::login_sent && now_us - login_us_ >= kLetInUs) state_ = State::in;
    return "";
}

SpotUplink::SpotUplink(std::string host, int port, std::string call, Say say)
    : host_(std::move(host)), where_(host_ + ":" + std::to_string(port)), port_(port), call_(std::move(call)),
      say_(std::move(say)) {
    wake_fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    thread_ = std::thread([this] { run(); });
}

SpotUplink::~SpotUplink() {
    {
        std::lock_guard<std::mutex> g(m_);
        quit_ = true;
    }
    cv_.notify_all();
    wake();
    if (thread_.joinable()) thread_.join();
    if (wake_fd_ >= 0) ::close(wake_fd_);
}

void SpotUplink::wake() {
    const std::uint64_t one = 1;
    if (wake_fd_ >= 0) (void)!::write(wake_fd_, &one, sizeof one);
}

void SpotUplink::post(const std::string& command) {
    {
        std::lock_guard<std::mutex> g(m_);
        if (queue_.size() >= kQueued) {
            queue_.pop_front();
            ++dropped_;
        }
        queue_.push_back({command, steady_us()});
    }
    wake();
}

bool SpotUplink::wait_us(std::int64_t us) {
    std::unique_lock<std::mutex> g(m_);
    cv_.wait_for(g, std::chrono::microseconds(us), [this] { return quit_; });
    return !quit_;
}

namespace {

// A connection to host:port within the time given, or -1 with why.
int connect_to(const std::string& host, int port, std::int64_t within_us, std::string& why) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (int r = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found); r != 0) {
        why = std::string("no such host (") + ::gai_strerror(r) + ")";
        return -1;
    }
    int fd = -1;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            why = std::strerror(errno);
            continue;
        }
        int err = 0;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            err = errno;
            if (err == EINPROGRESS) {
                pollfd p{fd, POLLOUT, 0};
                if (::poll(&p, 1, static_cast<int>(within_us / 1000)) == 1) {
                    socklen_t len = sizeof err;
                    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
                } else {
                    err = ETIMEDOUT;
                }
            }
        }
        if (err != 0) {
            why = std::strerror(err);
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    if (fd >= 0) {
        int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    return fd;
}

}  // namespace

void SpotUplink::run() {
    block_ending_signals();
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 15);
    std::int64_t backoff = kFirstRetryUs;
    bool down = false;  // the operator has been told of this outage
    for (;;) {
        {
            std::lock_guard<std::mutex> g(m_);
            if (quit_) return;
        }
        std::string why;
        const int fd = connect_to(host_, port_, kConnectUs, why);
        if (fd < 0) {
            if (!down && say_) say_("--spot-to " + where_ + ": cannot reach the node (" + why + "); trying again");
            down = true;
        } else {
            bool held = false, in = false;
            const bool let_in = session(fd, held, in);
            ::close(fd);
            if (in) down = false;
            if (in && let_in) refused_told_ = false;
            if (!let_in) {
                // Told once, in the node's words, by session(); not asked again for an hour.
                down = true;
                if (!wait_us(kRefusedRetryUs)) return;
                continue;
            }
            if (held) backoff = kFirstRetryUs;
            if (!down && say_) say_("--spot-to " + where_ + ": the node closed the connection; connecting again");
            down = true;
        }
        if (!wait_us(backoff)) return;
        backoff = std::min(backoff * 2, kLongestRetryUs);
    }
}

bool SpotUplink::session(int fd, bool& held, bool& in) {
    const std::int64_t since = steady_us();
    NodeLogin login(call_, since);
    TelnetLines lines;
    std::string out;  // bytes for the node not yet written
    std::int64_t next_post = 0;
    char buf[4096];
    for (;;) {
        std::int64_t now = steady_us();
        if (now - since >= kHeldUs) held = true;
        out += login.tick(now);
        if (login.state() == NodeLogin::State::in && !in) {
            in = true;
            if (say_) say_("--spot-to " + where_ + ": logged in as " + call_ + ", posting the spots");
        }
        // The next spot, at the rate; those too old by now are dropped.
        if (login.state() == NodeLogin::State::in && out.empty() && now >= next_post) {
            std::lock_guard<std::mutex> g(m_);
            while (!queue_.empty() && now - queue_.front().since_us >= kStaleUs) {
                queue_.pop_front();
                ++dropped_;
            }
            if (!queue_.empty()) {
                out = queue_.front().command + "\r\n";
                queue_.pop_front();
                next_post = now + kPostGapUs;
                login.commanded(now);
            }
        }
        while (!out.empty()) {
            const ssize_t n = ::send(fd, out.data(), out.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) break;
            if (n < 0) return true;  // the connection failed: tried again
            out.erase(0, static_cast<std::size_t>(n));
        }
        pollfd p[2] = {{fd, static_cast<short>(POLLIN | (out.empty() ? 0 : POLLOUT)), 0}, {wake_fd_, POLLIN, 0}};
        int timeout_ms = 1000;
        if (login.state() == NodeLogin::State::in && next_post > now)
            timeout_ms = static_cast<int>(std::min<std::int64_t>(1000, (next_post - now) / 1000 + 1));
        ::poll(p, 2, timeout_ms);
        if (p[1].revents & POLLIN) {
            std::uint64_t n;
            (void)!::read(wake_fd_, &n, sizeof n);
        }
        {
            std::lock_guard<std::mutex> g(m_);
            if (quit_) return true;
        }
        if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return true;
            if (n > 0) {
                std::vector<std::string> got;
                lines.take(buf, static_cast<std::size_t>(n), got);
                out += login.heard(got, lines.partial(), steady_us());
            }
        }
        if (login.state() == NodeLogin::State::refused) {
            if (!refused_told_ && say_)
                say_("--spot-to " + where_ + ": the node refused us (\"" + login.refusal() +
                     "\"); not posting, and not trying it again for an hour");
            refused_told_ = true;
            return false;
        }
    }
}

}  // namespace host
