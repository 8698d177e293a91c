// The spot server's sockets (SpotServer, --spots [ADDR:]PORT), and the
// parsers of --spots' and --spot-to's addresses.
// In: connections from loggers on the listening socket, their bytes, the
//   spots to send
// Out: each spot line to every logged-in client, what each session
//   answers, connections closed when they end, vanish or fail
// Called by: the spot node's network thread (host/spot_node.*), which
//   polls what fds() gives and calls serve(); the terminal's options check
//   --spots and --spot-to with the parsers (tools/vesnokat/options.cpp)
//
// Nothing here blocks: every socket is non-blocking. Many clients at once
// (up to kMaxClients; one more is told the node is full); a session that
// has not logged in within a minute is closed; a client that has vanished
// is found by TCP keepalive and by the kernel's give-up on data it never
// acknowledged (TCP_USER_TIMEOUT, a minute); one that reads slowly or
// never loses its oldest lines (host/spot_session.h), and the kernel holds
// at most a small send buffer for it.
#pragma once
#include <poll.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "host/spot_session.h"

namespace host {

class SpotServer {
public:
    static constexpr std::size_t kMaxClients = 500;
    static constexpr std::size_t kRecent = 100;  // spots kept for sh/dx

    SpotServer(std::string node, std::string version);
    ~SpotServer();
    SpotServer(const SpotServer&) = delete;
    SpotServer& operator=(const SpotServer&) = delete;

    // Listens on the address ("127.0.0.1", "0.0.0.0", "::1", a host name)
    // and port; false with a message.
    bool listen(const std::string& address, int port, std::string& error);
    int port() const { return port_; }

    // The descriptors to poll, appended; serve() is given them back with
    // their events, from `first` on.
    void fds(std::vector<pollfd>& out, std::int64_t now_us);
    void serve(const std::vector<pollfd>& polled, std::size_t first, std::int64_t now_us);

    // A spot's two lines: the one sent now, the one sh/dx lists.
    void spot(const std::string& line, const std::string& shown, std::int64_t now_us);

    std::size_t clients() const { return clients_.size(); }
    std::size_t queued_lines() const;  // in every session's queue
    std::uint64_t dropped_lines() const;

private:
    struct Client;
    void accept_all(std::int64_t now_us);
    bool write_some(Client& c);  // false when the connection failed

    const std::string node_, version_;
    int listen_fd_ = -1;
    int port_ = 0;
    std::int64_t accept_again_us_ = 0;  // out of descriptors: accepting waits until then
    std::vector<std::unique_ptr<Client>> clients_;
    std::vector<Client*> polled_;  // the clients in the order fds() gave them
    bool listen_polled_ = false;
    SpotHistory recent_;  // newest first
    std::uint64_t dropped_closed_ = 0;  // dropped in sessions now closed
};

// "[ADDR:]PORT" as --spots takes it ("7300", "0.0.0.0:7300", "[::1]:7300"):
// the address (127.0.0.1 when none is given) and the port (0: any free
// one, which the node then names); false with a message.
bool parse_listen_address(const std::string& v, std::string& address, int& port, std::string& error);
// "HOST:PORT" as --spot-to takes it; false with a message.
bool parse_host_port(const std::string& v, std::string& host, int& port, std::string& error);

}  // namespace host
