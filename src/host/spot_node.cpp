// The skimmer node (spot_node.h): the rules on each list, the network
// thread's loop over the spot server.
// In: the band map's lists, from its skimmer thread
// Out: spot lines to the spot server, DX commands to the uplink
// Called by: tools/vesnokat/main.cpp, host/band_map.cpp
#include "host/spot_node.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "host/fatal.h"
#include "host/spot_server.h"
#include "host/spot_uplink.h"
#include "host/timing.h"
#include "nearend/spot_lines.h"

namespace host {

SpotNode::SpotNode(const SpotNodeOptions& o, Say say)
    : spotter_(nearend::skimmer_spotter(o.own_call)), say_(std::move(say)), rules_(o.own_call) {}

std::unique_ptr<SpotNode> SpotNode::start(const SpotNodeOptions& o, Say say, std::string& error) {
    std::unique_ptr<SpotNode> n(new SpotNode(o, say));
    if (!o.listen.empty()) {
        std::string address;
        int port = 0;
        if (!parse_listen_address(o.listen, address, port, error)) return nullptr;
        n->server_ = std::make_unique<SpotServer>(n->spotter_, o.version);
        if (!n->server_->listen(address, port, error)) return nullptr;
        n->port_ = n->server_->port();
        if (say) say("--spots: serving the spots on " + address + ":" + std::to_string(n->port_));
        n->wake_fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        n->thread_ = std::thread([p = n.get()] { p->serve(); });
    }
    if (!o.upstream.empty()) {
        std::string host;
        int port = 0;
        if (!parse_host_port(o.upstream, host, port, error)) return nullptr;
        n->uplink_ = std::make_unique<SpotUplink>(host, port, nearend::main_call(o.own_call), say);
    }
    return n;
}

SpotNode::~SpotNode() {
    quit_.store(true);
    if (wake_fd_ >= 0) {
        const std::uint64_t one = 1;
        (void)!::write(wake_fd_, &one, sizeof one);
    }
    if (thread_.joinable()) thread_.join();
    if (wake_fd_ >= 0) ::close(wake_fd_);
}

void SpotNode::listed(const nearend::SpotListing& l) {
    const std::vector<nearend::Spot> spots = rules_.take(l);
    if (spots.empty()) return;
    if (uplink_)
        for (const nearend::Spot& s : spots) uplink_->post(nearend::dx_command(s));
    if (!server_) return;
    {
        std::lock_guard<std::mutex> g(m_);
        for (const nearend::Spot& s : spots) {
            if (queue_.size() >= kQueued) {
                queue_.erase(queue_.begin());
                ++dropped_;
            }
            queue_.push_back({nearend::dx_spot_line(spotter_, s, true), nearend::show_dx_line(spotter_, s, true)});
        }
    }
    const std::uint64_t one = 1;
    (void)!::write(wake_fd_, &one, sizeof one);
}

void SpotNode::serve() {
    block_ending_signals();
    pthread_setname_np(pthread_self(), "vk-spots");
    // Below the skimmer (at 10): however the clients behave, the skimmer
    // keeps its share of the processor.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 15);
    std::vector<pollfd> fds;
    std::vector<Lines> got;
    while (!quit_.load()) {
        fds.assign(1, {wake_fd_, POLLIN, 0});
        server_->fds(fds, steady_us());
        ::poll(fds.data(), fds.size(), 1000);
        if (fds[0].revents & POLLIN) {
            std::uint64_t n;
            (void)!::read(wake_fd_, &n, sizeof n);
            {
                std::lock_guard<std::mutex> g(m_);
                got.swap(queue_);
            }
            for (const Lines& l : got) server_->spot(l.line, l.shown, steady_us());
            got.clear();
        }
        server_->serve(fds, 1, steady_us());
        clients_.store(server_->clients());
        queued_.store(server_->queued_lines());
        dropped_lines_.store(server_->dropped_lines());
    }
}

SpotNode::Counts SpotNode::counts() const { return {clients_.load(), queued_.load(), dropped_lines_.load()}; }

}  // namespace host
