// The practice partner (Partner): made-up far stations on the demo line,
// and the operator's unshift-on-space rules they meet (ShiftRules).
// In: the program's keying (modem-control writes) and the time; the
//   station's shift rules
// Out: the CTS level of the station on the air; what it keyed and heard
// Called by: the host's demo line (host/demo_line.cpp) on the steady clock
//   and the simulator's --line demo (tools/sim/farend.cpp) in virtual
//   time, each maybe through the noisy line (--demo-snr);
//   host/line_options.h carries the ShiftRules
//
// They call CQ at random intervals, overhear-style traffic now and then,
// and answer the operator: when the operator's keying holds the calling
// station's callsign and "DE" followed by a callsign, the station replies
// after a short pause with a report, its name and town; a further over
// gets a short reply, and the operator's sign-off gets the station's own.
// The operator's keying is decoded as a far teleprinter prints it (the
// same decoder as the simulator's --tx). Deterministic for a seed; the
// same model runs in the simulator's virtual time (--line demo) and on the
// host's clock (the demo line).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "farend/far_teleprinter.h"
#include "farend/line_model.h"

namespace farend {

// The operator's unshift-on-space switches. The partner meets the station
// on its own rules: it keys unshifting on space when the operator's
// receiver unshifts on space (as today's software keys), and reads the
// operator's keying unshifting on space when the operator's keyer does.
struct ShiftRules {
    bool usos_rx = false, usos_tx = false;
};

class Partner : public LineModel {
public:
    // start_us: the time the line comes up (the first CQ follows within seconds).
    explicit Partner(std::uint64_t seed, std::int64_t start_us = 0, ShiftRules rules = {});

    int cts(std::int64_t t_us) override;
    std::int64_t next_change(std::int64_t t_us) override;
    void mcr(std::int64_t t_us, int value, int skorost) override;

    // What the partner keyed and what it heard, one CP866 text a transmission.
    const std::vector<std::string>& sent() const { return sent_; }
    const std::vector<std::string>& heard() const { return heard_; }
    // The station now on the air.
    const char* callsign() const;

private:
    enum class State { calling, awaiting, in_qso, finished };
    enum class Timer { none, cq, await_timeout, reply, qso_timeout };

    void tick(std::int64_t t_us);
    void on_transmission(std::int64_t t_us, const std::string& latin, const std::string& cyrillic);
    void send(std::int64_t t_us, const std::string& cp866, int skorost);
    void next_station();
    std::int64_t uniform(std::int64_t lo, std::int64_t hi);
    std::uint64_t random();

    std::uint64_t rng_;
    int station_ = 0;
    State state_ = State::calling;
    Timer timer_ = Timer::cq;
    std::int64_t timer_at_;
    std::string pending_;      // text of a scheduled reply
    int pending_skorost_ = 11;
    int calls_ = 0;            // CQs sent by this station without an answer
    int overs_ = 0;            // replies in this contact
    bool russian_ = false;     // the operator writes Russian
    std::string op_call_;      // the operator's callsign (CP866)
    int op_skorost_ = 11;

    std::vector<LevelChange> changes_;
    std::size_t pos_ = 0;
    int level_ = 1;
    std::int64_t line_free_ = 0;  // when the partner's last character ends

    ShiftRules rules_;
    KeyingDecoder latin_, cyrillic_;
    std::size_t handled_ = 0;     // closed transmissions already acted on
    bool op_on_air_ = false;
    std::vector<std::string> sent_, heard_;
};

}  // namespace farend
