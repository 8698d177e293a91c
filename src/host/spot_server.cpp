// The spot server's sockets (spot_server.h).
// In: connections and bytes from loggers, the spot node's spots
// Out: each session's answers and spot lines written to its socket
// Called by: the spot node's network thread (host/spot_node.cpp)
#include "host/spot_server.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {

namespace {

constexpr std::size_t kReadAtOnce = 16384;          // from one client in one pass: the others get their turn
constexpr std::int64_t kEndingUs = 10'000'000;      // a session said goodbye: its last lines are written by then
constexpr int kSendBuffer = 64 * 1024;              // what the kernel holds for a client that does not read
constexpr std::int64_t kAcceptPauseUs = 1'000'000;  // out of descriptors: wait before accepting again

void set_int(int fd, int level, int name, int value) { ::setsockopt(fd, level, name, &value, sizeof value); }

bool parse_port(const std::string& v, int& port) {
    if (v.empty() || v.size() > 5 || v.find_first_not_of("0123456789") != std::string::npos) return false;
    port = std::atoi(v.c_str());
    return port <= 65535;
}

}  // namespace

bool parse_listen_address(const std::string& v, std::string& address, int& port, std::string& error) {
    address = "127.0.0.1";
    std::string p = v;
    const std::size_t colon = v.rfind(':');
    if (colon != std::string::npos) {
        address = v.substr(0, colon);
        p = v.substr(colon + 1);
        if (address.size() >= 2 && address.front() == '[' && address.back() == ']')
            address = address.substr(1, address.size() - 2);
    }
    if (address.empty() || !parse_port(p, port)) {
        error = "--spots takes [ADDRESS:]PORT, a port up to 65535 (0: any free one; 127.0.0.1 when no address is "
                "given): " + v;
        return false;
    }
    return true;
}

bool parse_host_port(const std::string& v, std::string& host, int& port, std::string& error) {
    const std::size_t colon = v.rfind(':');
    if (colon != std::string::npos) host = v.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (colon == std::string::npos || host.empty() || !parse_port(v.substr(colon + 1), port) || port == 0) {
        error = "--spot-to takes HOST:PORT, the cluster node's address and telnet port: " + v;
        return false;
    }
    return true;
}

struct SpotServer::Client {
    Client(int f, const std::string& node, const std::string& version, std::int64_t now_us)
        : fd(f), session(node, version, now_us) {}
    int fd;
    SpotSession session;
    std::int64_t ending_since_us = -1;
    bool closed = false;
};

SpotServer::SpotServer(std::string node, std::string version) : node_(std::move(node)), version_(std::move(version)) {}

SpotServer::~SpotServer() {
    for (auto& c : clients_) ::close(c->fd);
    if (listen_fd_ >= 0) ::close(listen_fd_);
}

bool SpotServer::listen(const std::string& address, int port, std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string where = address + ":" + std::to_string(port);
    if (int r = ::getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found); r != 0) {
        error = "--spots " + where + ": no such address (" + ::gai_strerror(r) + ")";
        return false;
    }
    std::string why = "no address to listen on";
    for (addrinfo* a = found; a; a = a->ai_next) {
        int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            why = std::strerror(errno);
            continue;
        }
        set_int(fd, SOL_SOCKET, SO_REUSEADDR, 1);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, 64) == 0) {
            listen_fd_ = fd;
            break;
        }
        why = std::strerror(errno);
        ::close(fd);
    }
    ::freeaddrinfo(found);
    if (listen_fd_ < 0) {
        error = "--spots " + where + ": cannot listen: " + why;
        return false;
    }
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&bound), &len);
    port_ = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                              : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    return true;
}

void SpotServer::fds(std::vector<pollfd>& out, std::int64_t now_us) {
    listen_polled_ = listen_fd_ >= 0 && now_us >= accept_again_us_;
    if (listen_polled_) out.push_back({listen_fd_, POLLIN, 0});
    polled_.clear();
    for (auto& c : clients_) {
        short events = POLLIN;
        if (c->session.has_output()) events |= POLLOUT;
        out.push_back({c->fd, events, 0});
        polled_.push_back(c.get());
    }
}

void SpotServer::serve(const std::vector<pollfd>& polled, std::size_t first, std::int64_t now_us) {
    std::size_t k = first;
    if (listen_polled_ && (polled[k++].revents & POLLIN)) accept_all(now_us);
    char buf[kReadAtOnce];
    for (Client* c : polled_) {
        const short ev = polled[k++].revents;
        if (ev & POLLIN) {
            const ssize_t n = ::recv(c->fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0)
                c->session.received(buf, static_cast<std::size_t>(n), recent_, now_us);
            else if (n == 0 || (errno != EAGAIN && errno != EINTR))
                c->closed = true;  // the client went (an end, a reset)
        } else if (ev & (POLLERR | POLLHUP | POLLNVAL)) {
            c->closed = true;
        }
        c->session.tick(now_us);
        if (!c->closed && c->session.has_output() && !write_some(*c)) c->closed = true;
        if (c->session.ending()) {
            if (c->ending_since_us < 0) c->ending_since_us = now_us;
            if (!c->session.has_output() || now_us - c->ending_since_us >= kEndingUs) c->closed = true;
        }
    }
    for (auto it = clients_.begin(); it != clients_.end();) {
        if ((*it)->closed) {
            dropped_closed_ += (*it)->session.dropped();
            ::close((*it)->fd);
            it = clients_.erase(it);
        } else {
            ++it;
        }
    }
    polled_.clear();
}

void SpotServer::accept_all(std::int64_t now_us) {
    for (;;) {
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // Out of descriptors: the connection waits in the backlog and the
            // listening socket, still readable, is left alone for a second,
            // instead of being polled in a loop that never takes it.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                accept_again_us_ = now_us + kAcceptPauseUs;
            return;
        }
        if (clients_.size() >= kMaxClients) {
            static const char kFull[] = "Sorry, this node is full. 73.\r\n";
            (void)!::send(fd, kFull, sizeof kFull - 1, MSG_DONTWAIT | MSG_NOSIGNAL);
            ::close(fd);
            continue;
        }
        set_int(fd, SOL_SOCKET, SO_KEEPALIVE, 1);
        set_int(fd, IPPROTO_TCP, TCP_KEEPIDLE, 60);
        set_int(fd, IPPROTO_TCP, TCP_KEEPINTVL, 10);
        set_int(fd, IPPROTO_TCP, TCP_KEEPCNT, 3);
        set_int(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, 60000);
        set_int(fd, SOL_SOCKET, SO_SNDBUF, kSendBuffer);
        set_int(fd, IPPROTO_TCP, TCP_NODELAY, 1);
        clients_.push_back(std::make_unique<Client>(fd, node_, version_, now_us));
        write_some(*clients_.back());  // the prompt
    }
}

bool SpotServer::write_some(Client& c) {
    while (c.session.has_output()) {
        const std::string_view out = c.session.output();
        const ssize_t n = ::send(c.fd, out.data(), out.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        c.session.wrote(static_cast<std::size_t>(n));
    }
    return true;
}

void SpotServer::spot(const std::string& line, const std::string& shown, std::int64_t now_us) {
    recent_.push_front({line, shown, now_us});
    if (recent_.size() > kRecent) recent_.pop_back();
    for (auto& c : clients_) c->session.spot(line);
}

std::size_t SpotServer::queued_lines() const {
    std::size_t n = 0;
    for (const auto& c : clients_) n += c->session.queued();
    return n;
}

std::uint64_t SpotServer::dropped_lines() const {
    std::uint64_t n = dropped_closed_;
    for (const auto& c : clients_) n += c->session.dropped();
    return n;
}

}  // namespace host
