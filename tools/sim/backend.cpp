// The simulated PC: virtual time, the keyboard buffer, the line and the records.
#include <algorithm>

#include "sim/sim.h"

namespace sim {

namespace {

// Each pass of a polling loop costs this much virtual time.
constexpr std::int64_t kPollCostUs = 2;
// After this many polls in a row with nothing changing, jump ahead.
constexpr int kIdleSkipAfter = 256;

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

std::tm civil_from_seconds(std::int64_t s) {
    std::int64_t days = s / 86400;
    std::int64_t rem = s % 86400;
    if (rem < 0) rem += 86400, --days;
    std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    std::tm t{};
    t.tm_year = static_cast<int>(yoe + era * 400 + (m <= 2)) - 1900;
    t.tm_mon = static_cast<int>(m) - 1;
    t.tm_mday = static_cast<int>(d);
    t.tm_hour = static_cast<int>(rem / 3600);
    t.tm_min = static_cast<int>(rem / 60 % 60);
    t.tm_sec = static_cast<int>(rem % 60);
    t.tm_wday = static_cast<int>((days % 7 + 11) % 7);  // 1970-01-01 was a Thursday
    t.tm_yday = static_cast<int>(days - days_from_civil(t.tm_year + 1900, 1, 1));
    return t;
}

}  // namespace

SimBackend::SimBackend(const Options& o, std::vector<KeyAt> keys, std::unique_ptr<farend::LineModel> line,
                       std::tm base)
    : o_(o), keys_(keys.begin(), keys.end()), line_(std::move(line)), until_(o.until_ms * 1000),
      snaps_(o.snaps) {
    clock_base_ = days_from_civil(base.tm_year + 1900, base.tm_mon + 1, base.tm_mday) * 86400 +
                  base.tm_hour * 3600 + base.tm_min * 60 + base.tm_sec;
    std::stable_sort(snaps_.begin(), snaps_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
}

void SimBackend::take_due_snaps(std::int64_t t) {
    while (next_snap_ < snaps_.size() && snaps_[next_snap_].first * 1000 <= t) {
        write_snapshot(snaps_[next_snap_].second);
        ++next_snap_;
    }
}

// The screen does not change while time passes, so a snapshot due inside
// a delay shows the screen as it stands before the delay ends.
void SimBackend::advance_to(std::int64_t t) {
    if (t < now_) return;
    if (t >= until_) {
        take_due_snaps(until_);
        now_ = until_;
        throw pf::ProgramEnd{124};
    }
    take_due_snaps(t);
    now_ = t;
}

std::int64_t SimBackend::next_interesting() const {
    std::int64_t t = until_;
    if (!keys_.empty()) t = std::min(t, keys_.front().t_us);
    if (line_) t = std::min(t, line_->next_change(now_));
    if (next_snap_ < snaps_.size()) t = std::min(t, snaps_[next_snap_].first * 1000);
    // The clock shows minutes: its next turn is worth a pass of the loop.
    std::int64_t wall_us = clock_base_ * 1000000 + now_;
    std::int64_t to_minute = 60000000 - (wall_us % 60000000);
    t = std::min(t, now_ + to_minute);
    return t;
}

void SimBackend::poll_cost(bool idle) {
    advance_to(now_ + kPollCostUs);
    if (!idle) {
        idle_polls_ = 0;
        return;
    }
    if (++idle_polls_ >= kIdleSkipAfter) {
        idle_polls_ = 0;
        std::int64_t t = next_interesting();
        if (t > now_) advance_to(t);
    }
}

bool SimBackend::kbhit() {
    bool hit = !keys_.empty() && keys_.front().t_us <= now_;
    poll_cost(!hit);
    return hit;
}

int SimBackend::getch() {
    idle_polls_ = 0;
    if (keys_.empty()) advance_to(until_);
    if (keys_.front().t_us > now_) advance_to(keys_.front().t_us);
    int b = keys_.front().byte;
    keys_.pop_front();
    return b;
}

void SimBackend::delay_ms(unsigned ms) {
    idle_polls_ = 0;
    advance_to(now_ + static_cast<std::int64_t>(ms) * 1000);
}

void SimBackend::sleep_s(unsigned s) {
    idle_polls_ = 0;
    advance_to(now_ + static_cast<std::int64_t>(s) * 1000000);
}

std::tm SimBackend::local_time() { return civil_from_seconds(clock_base_ + now_ / 1000000); }

void SimBackend::sound(unsigned hz) { events_.push_back({now_, Event::TONE, static_cast<int>(hz), 0}); }
void SimBackend::nosound() { events_.push_back({now_, Event::TONE_OFF, 0, 0}); }
void SimBackend::serial_init(int, int) {}

int SimBackend::inportb(int) {
    int level = line_ ? line_->cts(now_) : 1;
    bool idle = level == last_level_;
    last_level_ = level;
    poll_cost(idle);
    return level ? 0x10 : 0x00;
}

void SimBackend::outportb(int, int value) {
    idle_polls_ = 0;
    mcr_ = value & 0xFF;
    events_.push_back({now_, Event::MCR, mcr_, skorost_});
    if (line_) line_->mcr(now_, mcr_, skorost_);
}

void SimBackend::border_changed(int colour) { events_.push_back({now_, Event::BORDER, colour, 0}); }

void SimBackend::exit(int status) {
    events_.push_back({now_, Event::EXIT, status, 0});
    throw pf::ProgramEnd{status};
}

void SimBackend::finish() { take_due_snaps(farend::kNever); }

}  // namespace sim
