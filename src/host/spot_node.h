// The skimmer node (SpotNode): the band map's stations spotted to loggers
// (--spots) and to a DX cluster node (--spot-to).
// In: every list of the band map's stations, from the band map's skimmer
//   thread
// Out: the spots the rules pick (nearend/spot_rules.h), as spot lines to
//   the spot server's clients and as DX commands to the uplink; the
//   operator's messages
// Called by: the terminal program's main (tools/vesnokat/main.cpp), which
//   starts it with the station's callsign and hands it to the band map
//   (host/band_map.*), which calls listed()
//
// Threads: the rules run in the caller's thread (the skimmer's), which
// only puts the spots' lines into the network thread's queue under a lock
// held for the copy and wakes it; the network thread (host/spot_server.*)
// serves every client, and the uplink has a thread of its own
// (host/spot_uplink.*). Neither ever makes the skimmer, the system or the
// drawing wait; both run at a lower priority than the skimmer.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "nearend/spot_rules.h"

namespace host {

class SpotServer;
class SpotUplink;

struct SpotNodeOptions {
    std::string listen;    // --spots: "[ADDRESS:]PORT"; "" for no server
    std::string upstream;  // --spot-to: "HOST:PORT"; "" for no posting
    std::string own_call;  // the station's callsign, from VESNOKAT.CFG
    std::string version;   // the program's, for the greeting
};

class SpotNode {
public:
    using Say = std::function<void(const std::string&)>;
    static constexpr std::size_t kQueued = 1000;  // spots waiting for the network thread

    // Listens (an address in use or not there is an error, at once) and
    // starts the threads; the uplink connects in its own time. nullptr
    // with a message on an error.
    static std::unique_ptr<SpotNode> start(const SpotNodeOptions& o, Say say, std::string& error);
    ~SpotNode();
    SpotNode(const SpotNode&) = delete;
    SpotNode& operator=(const SpotNode&) = delete;

    // A list of the band map's stations (each with its worked-before mark
    // where a log was asked), from the skimmer's thread.
    void listed(const nearend::SpotListing& l);

    int port() const { return port_; }
    // What the network thread last saw: its clients, the lines waiting in
    // their queues, the lines dropped for slow clients.
    struct Counts {
        std::size_t clients = 0, queued = 0;
        std::uint64_t dropped = 0;
    };
    Counts counts() const;

private:
    SpotNode(const SpotNodeOptions& o, Say say);
    void serve();

    const std::string spotter_;
    Say say_;
    nearend::SpotRules rules_;  // the caller's thread's own
    std::unique_ptr<SpotServer> server_;
    std::unique_ptr<SpotUplink> uplink_;
    int port_ = 0;
    int wake_fd_ = -1;

    struct Lines {
        std::string line, shown;
    };
    std::mutex m_;
    std::vector<Lines> queue_;
    std::uint64_t dropped_ = 0;
    std::atomic<std::size_t> clients_{0}, queued_{0};
    std::atomic<std::uint64_t> dropped_lines_{0};
    std::atomic<bool> quit_{false};
    std::thread thread_;
};

}  // namespace host
