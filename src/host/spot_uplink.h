// Posting spots to a DX cluster node (SpotUplink, --spot-to HOST:PORT),
// and the login's dialogue with the node (NodeLogin).
// In: the DX commands of the spots (host/spot_node.*, from the band map's
//   thread, never waiting); the node's lines
// Out: the login as the station's own callsign and each command on the
//   node's telnet port, at the rate clusters take, and the operator's
//   messages
// Called by: the skimmer node (host/spot_node.cpp), which starts it and
//   posts to it; a thread of its own, which may wait on the network as long
//   as it likes: nothing else waits for it
//
// The login (NodeLogin, below): the node's prompt ("login:", "call:",
// "callsign:") is answered with the callsign; a node that shows none within
// ten seconds gets it anyway, as loggers send it. The node has let us in
// once it shows its prompt (a line ending in '>') or five seconds pass
// without a refusal. A refusal is a line in the node's own words of one
// kind ("not allowed", "sorry", "invalid", "refused", "denied", "locked
// out", "not registered", "password", ...) while logging in, or in answer
// to a command within five seconds of it (other users' spots and
// announcements, which pass through the connection all the while, are no
// answers); the operator is told once, with the node's words, and the node
// is not tried again for an hour, nor told again while it keeps refusing.
//
// The rate: at most one DX command every six seconds (ten a minute), far
// below what nodes count as a flood, and the network's own aggregators'
// pace for one skimmer. At most kQueued spots wait; when more come the
// oldest goes, and a spot that has waited five minutes is old news and is
// dropped, not posted late (nodes give a spot the time it reaches them).
//
// A node that cannot be reached or closes the connection is tried again
// after 5 s, then 10, 20, 40, 80, 160 and every 300 s; the back-off starts
// again once a connection has held for a minute. The operator hears of the
// first loss of each outage and of the link coming back, not of each try.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace host {

class NodeLogin {
public:
    enum class State { prompted, login_sent, in, refused };
    static constexpr std::int64_t kPromptWaitUs = 10'000'000;
    static constexpr std::int64_t kLetInUs = 5'000'000;
    static constexpr std::int64_t kAnswerUs = 5'000'000;

    NodeLogin(std::string call, std::int64_t connected_us);
    // The node's lines and the line it has not ended (a prompt); returns
    // what to send it ("" for nothing).
    std::string heard(const std::vector<std::string>& lines, const std::string& partial, std::int64_t now_us);
    // The clock: the callsign sent without a prompt, or the login taken as done.
    std::string tick(std::int64_t now_us);
    // A command was sent: its answer is read for a refusal a while.
    void commanded(std::int64_t now_us) { commanded_us_ = now_us; }

    State state() const { return state_; }
    const std::string& refusal() const { return refusal_; }  // the node's words

private:
    std::string send_login(std::int64_t now_us);
    void line(const std::string& l, std::int64_t now_us);

    const std::string call_;
    const std::int64_t connected_us_;
    State state_ = State::prompted;
    std::int64_t login_us_ = -1, commanded_us_ = -1;
    std::string refusal_;
};

// The node's refusal words in a line (lower-cased), for NodeLogin.
bool refusal_words(const std::string& line);

class SpotUplink {
public:
    using Say = std::function<void(const std::string&)>;
    static constexpr std::int64_t kPostGapUs = 6'000'000;
    static constexpr std::size_t kQueued = 50;
    static constexpr std::int64_t kStaleUs = 300'000'000;
    static constexpr std::int64_t kFirstRetryUs = 5'000'000;
    static constexpr std::int64_t kLongestRetryUs = 300'000'000;
    static constexpr std::int64_t kHeldUs = 60'000'000;  // a connection that held this long starts the back-off again
    static constexpr std::int64_t kRefusedRetryUs = 3'600'000'000;
    static constexpr std::int64_t kConnectUs = 10'000'000;

    // Starts the thread, which connects at once.
    SpotUplink(std::string host, int port, std::string call, Say say);
    ~SpotUplink();
    SpotUplink(const SpotUplink&) = delete;
    SpotUplink& operator=(const SpotUplink&) = delete;

    // A DX command ("DX 14083.5 PY5RTN RTTY 12 dB 45 BPS CQ"), from any thread.
    void post(const std::string& command);

private:
    struct Waiting {
        std::string command;
        std::int64_t since_us;
    };
    void run();
    // One connection, from connect to close; false when the node refused
    // us. held: it lasted kHeldUs; in: the node let us in.
    bool session(int fd, bool& held, bool& in);
    bool wait_us(std::int64_t us);  // false when told to quit
    void wake();

    const std::string host_, where_;
    const int port_;
    const std::string call_;
    Say say_;
    int wake_fd_ = -1;
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<Waiting> queue_;
    std::uint64_t dropped_ = 0;
    bool quit_ = false;
    bool refused_told_ = false;  // the uplink's thread's own
    std::thread thread_;
};

}  // namespace host
