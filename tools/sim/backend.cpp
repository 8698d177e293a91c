// The simulated PC (SimBackend): virtual time, the keyboard buffer, the
// line and the records; the line heard and the keying printed into the
// transcript, for the save file (--save) and the live log (--live).
// In: the system's platform calls, the key script, the line model, the
//   rig, the tuning point and the band map
// Out: the events (keying, tones, border, exit), the received text, the
//   save file and live log, the snapshots at their times
// Called by: the system through pf::, installed by sim_main
//   (tools/sim/run.cpp); bench/codec_tolerance
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "nearend/band_map_keys.h"
#include "nearend/tuning_keys.h"
#include "nearend/bands.h"
#include "sim/band_map_sim.h"
#include "sim/rig_sim.h"
#include "nearend/tuning_view.h"
#include "sim/sim.h"

namespace sim {

namespace {

// Each pass of a polling loop costs this much virtual time.
constexpr std::int64_t kPollCostUs = 2;
// After this many polls in a row with nothing changing, jump ahead.
constexpr int kIdleSkipAfter = 256;

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    // The year is counted from March, so January and February go to the year before and a leap day
    // is the last day of its year. 1970-01-01 becomes y = 1969, era 4, yoe 369, doy 306, doe
    // 135080, and 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    // Division truncates towards zero; taking off 399 first makes it round down for negative
    // years, which keeps yoe in 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // With March as month 0, (153 * month + 2) / 5 gives the days before the month: 0, 31, 61, 92
    // and so on.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of days_from_civil() with the time of day added, again on years that begin in March.
std::tm civil_from_seconds(std::int64_t s) {
    std::int64_t days = s / 86400;
    std::int64_t rem = s % 86400;
    // A time before 1970 leaves a negative remainder: -1 s becomes day -1 and second 86399.
    if (rem < 0) rem += 86400, --days;
    std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The leap days passed so far are taken out before dividing by 365, or the last days of a long
    // cycle would fall into the next year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    std::tm t{};
    // January and February were counted with the March year before them, so they get their
    // calendar year back here.
    t.tm_year = static_cast<int>(yoe + era * 400 + (m <= 2)) - 1900;
    t.tm_mon = static_cast<int>(m) - 1;
    t.tm_mday = static_cast<int>(d);
    t.tm_hour = static_cast<int>(rem / 3600);
    t.tm_min = static_cast<int>(rem / 60 % 60);
    t.tm_sec = static_cast<int>(rem % 60);
    // days % 7 lies between -6 and 6; adding 11 keeps the sum positive and makes day 0 come out as
    // 4.
    t.tm_wday = static_cast<int>((days % 7 + 11) % 7);  // 1970-01-01 was a Thursday
    t.tm_yday = static_cast<int>(days - days_from_civil(t.tm_year + 1900, 1, 1));
    return t;
}

}  // namespace

SimBackend::SimBackend(const Options& o, std::vector<KeyAt> keys, std::unique_ptr<farend::LineModel> line,
                       std::tm base)
    : o_(o), keys_(keys.begin(), keys.end()), keyboard_(o.type_ahead), line_(std::move(line)), until_(o.until_ms * 1000),
      snaps_(o.snaps) {
    clock_base_ = days_from_civil(base.tm_year + 1900, base.tm_mon + 1, base.tm_mday) * 86400 +
                  base.tm_hour * 3600 + base.tm_min * 60 + base.tm_sec;
    std::stable_sort(snaps_.begin(), snaps_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // The simulated clock has no time zone: its UTC is its local time.
    transcript_.set_utc_offset(clock_base_ * 1000000);
    switches_.usos_rx = o.rx_usos;
    switches_.usos_tx = o.tx_usos;
    transcript_.switches(0, switches_);
    if (line_) {
        heard_level_ = line_->cts(0);
        transcript_.heard(0, heard_level_);
        heard_next_ = line_->next_change(0);
    }
    if (!o.save.empty() && open_save(o.save)) transcript_.file_on(0);
}

std::string tuning_text(const modem::TuningPoint& p, const nearend::RadioView& radio) {
    return nearend::tuning_text(p.picture(), radio);
}

void SimBackend::rig(SimRig* r) {
    rig_ = r;
    if (!r) return;
    transcript_.on_air([this](nearend::Transcript::Dir d) {
        const nearend::RadioView v = radio();
        return d == nearend::Transcript::transmit ? nearend::keying_rf(v, tuning_, rig_->tones())
                                                  : nearend::listening_rf(v, tuning_, rig_->tones());
    });
}

nearend::RadioView SimBackend::radio() const { return rig_ ? rig_->radio() : nearend::RadioView{}; }

bool SimBackend::line_offer(Offer what, char* text, std::size_t size) {
    if (what != Offer::band || !rig_ || size == 0) return false;
    const nearend::RadioView v = radio();
    if (!v.rig.answering) return false;
    const std::string band = nearend::log_band_of_hz(v.rig.dial.hz, size - 1);
    if (band.empty()) return false;
    std::memcpy(text, band.c_str(), band.size() + 1);
    return true;
}

void SimBackend::tune(modem::TuningPoint* p) {
    tuning_ = p;
    if (!p) return;
    // The tuning keys are the host's: out of the system's keyboard buffer.
    std::deque<KeyAt> rest;
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        const bool host_key = i + 1 < keys_.size() && (nearend::is_tuning_scan(keys_[i + 1].byte) ||
                                                       (band_ && nearend::is_band_map_scan(keys_[i + 1].byte)));
        if (keys_[i].byte == 0 && host_key) {
            host_keys_.push_back(keys_[i + 1]);
            ++i;
            continue;
        }
        rest.push_back(keys_[i]);
        if (keys_[i].byte == 0 && i + 1 < keys_.size()) rest.push_back(keys_[++i]);
    }
    keys_.swap(rest);
}

// The receiver has heard the audio up to each key when the key acts.
void SimBackend::press_tuning_keys(std::int64_t t) {
    while (!host_keys_.empty() && host_keys_.front().t_us <= t) {
        const KeyAt k = host_keys_.front();
        host_keys_.pop_front();
        hear_until(std::max(now_, k.t_us));
        const modem::Tones before = tuning_->transmit();
        const bool transmitting = mcr_ >= 0 && (mcr_ & 2) != 0;  // -1: nothing written yet
        if (band_ && k.byte == nearend::band_scan::Qsy) {
            // The rig's dial moved so that the station lands on the configured tones.
            const nearend::BandMapChoice::Qsy q = band_->qsy(radio(), tuning_, transmitting);
            std::string why = q.refused;
            if (q.dial_hz > 0 && rig_->tune(q.dial_hz, why)) tuning_->home();
            else std::fprintf(stderr, "vesnokat-sim: %s\n", why.c_str());
        } else if (band_ && nearend::is_band_map_scan(k.byte)) {
            std::vector<unsigned char> typed;
            band_->press(k.byte, tuning_, typed, transmitting);
            // After the keys typed before it, ahead of the later ones.
            auto at = keys_.begin();
            while (at != keys_.end() && at->t_us <= k.t_us) ++at;
            for (unsigned char b : typed) at = keys_.insert(at, KeyAt{k.t_us, b}) + 1;
        } else {
            nearend::press_tuning_key(k.byte, *tuning_, tuning_window_);
        }
        const modem::Tones after = tuning_->transmit();
        if (after.mark != before.mark || after.space != before.space) tx_tones_.push_back({k.t_us, after});
    }
}

void SimBackend::take_due_snaps(std::int64_t t) {
    while (next_snap_ < snaps_.size() && snaps_[next_snap_].first * 1000 <= t) {
        write_snapshot(snaps_[next_snap_].second);
        if (tuning_ && !o_.tuning.empty())
            write_file(snaps_[next_snap_].second + ".tuning", tuning_text(*tuning_, radio()));
        if (band_) write_file(snaps_[next_snap_].second + ".band", band_->text(tuning_, radio()));
        if (!o_.live.empty()) write_file(snaps_[next_snap_].second + ".live", live_text());
        ++next_snap_;
    }
}

void SimBackend::hear_until(std::int64_t t) {
    if (line_) {
        while (heard_next_ <= t) {
            const std::int64_t at = heard_next_;
            int level = line_->cts(at);
            // The line may name a time at which its level turns out to be the same; that is not
            // recorded as a change.
            if (level != heard_level_) {
                heard_level_ = level;
                transcript_.heard(at, level);
            }
            // At least 1 us forward, so the loop ends even if the line names the same time again.
            heard_next_ = std::max(at + 1, line_->next_change(at));
        }
    }
    // The decoders sample with the times of the changes: they need not be
    // told every step of the clock.
    if (t - heard_done_ >= 1000) {
        // The transcript may thus lag the clock by just under 1 ms; callers that need it exact
        // call advance(now_) themselves.
        transcript_.advance(t);
        heard_done_ = t;
        write_save();
    }
}

std::string SimBackend::live_text() const {
    std::string s;
    for (const auto& l : transcript_.last_lines(12)) s += l.utf8 + "\n";
    return s;
}

bool SimBackend::open_save(const std::string& path) {
    // Append mode: text from earlier runs stays in the file.
    save_fd_ = std::fopen(path.c_str(), "ab");
    if (!save_fd_) {
        std::fprintf(stderr, "vesnokat-sim: cannot write the save file %s: %s; it stays off\n", path.c_str(),
                     std::strerror(errno));
        return false;
    }
    save_name_ = path;
    return true;
}

// What the file refuses is kept and tried again with the next text.
void SimBackend::write_save() {
    unsaved_ += transcript_.take_file_text();
    if (!save_fd_ || unsaved_.empty()) return;
    bool ok = std::fwrite(unsaved_.data(), 1, unsaved_.size(), save_fd_) == unsaved_.size();
    // The flush stands before the && so that it runs even after a short write.
    ok = std::fflush(save_fd_) == 0 && ok;
    if (ok) {
        unsaved_.clear();
        save_failing_ = false;
    } else {
        // One message for a row of failures; the next success arms it again.
        if (!save_failing_)
            std::fprintf(stderr, "vesnokat-sim: cannot write the save file %s: %s\n", save_name_.c_str(),
                         std::strerror(errno));
        save_failing_ = true;
        std::clearerr(save_fd_);
    }
}

bool SimBackend::save_file_switch(const char* save_fn) {
    hear_until(now_);
    transcript_.advance(now_);
    if (save_fd_) {
        transcript_.file_off(now_);
        write_save();
        std::fclose(save_fd_);
        save_fd_ = nullptr;
        unsaved_.clear();
        return false;
    }
    std::string path = o_.save.empty() ? nearend::save_file_name(save_fn) : o_.save;
    if (path.empty()) {
        std::fprintf(stderr, "vesnokat-sim: the save-file line of VESNOKAT.CFG names no file; it stays off\n");
        return false;
    }
    if (!open_save(path)) return false;
    transcript_.file_on(now_);
    write_save();
    return true;
}

void SimBackend::line_speed(int skorost) {
    skorost_ = skorost;
    // The time up to now is heard before the line and the transcript learn the new speed.
    hear_until(now_);
    if (line_) {
        line_->speed(now_, skorost);
        // The new speed may bring the next change forward; the old time stays if it is sooner, and
        // neither change may fall at or before now_.
        heard_next_ = std::min(heard_next_, std::max(now_ + 1, line_->next_change(now_)));
    }
    switches_.skorost = skorost;
    transcript_.switches(now_, switches_);
}

void SimBackend::line_switches(int rr, int flag_rus, int usos_rx, int usos_tx) {
    hear_until(now_);
    switches_.mark = rr;
    // Only the value 1 counts as on for these three flags; other values are off.
    switches_.cyrillic = flag_rus == 1;
    switches_.usos_rx = usos_rx == 1;
    switches_.usos_tx = usos_tx == 1;
    transcript_.switches(now_, switches_);
}

// The screen does not change while time passes, so a snapshot due inside
// a delay shows the screen as it stands before the delay ends.
void SimBackend::advance_to(std::int64_t t) {
    if (t < now_) return;
    if (t >= until_) {
        if (tuning_) press_tuning_keys(until_);
        hear_until(until_);
        take_due_snaps(until_);
        now_ = until_;
        throw pf::ProgramEnd{124};
    }
    if (rig_) rig_->poll(t);
    if (tuning_) press_tuning_keys(t);
    hear_until(t);
    take_due_snaps(t);
    now_ = t;
}

std::int64_t SimBackend::next_interesting() const {
    // The end of the run is the upper bound, so an idle jump cannot pass it.
    std::int64_t t = until_;
    if (!keys_.empty()) t = std::min(t, keys_.front().t_us);
    if (!host_keys_.empty()) t = std::min(t, host_keys_.front().t_us);
    if (line_) t = std::min(t, line_->next_change(now_));
    if (next_snap_ < snaps_.size()) t = std::min(t, snaps_[next_snap_].first * 1000);
    // The clock shows minutes: its next turn is worth a pass of the loop.
    std::int64_t wall_us = clock_base_ * 1000000 + now_;
    // At 59.5 s past a minute this is 500000 us; exactly on the minute it is a full 60 s, so the
    // jump is not zero.
    std::int64_t to_minute = 60000000 - (wall_us % 60000000);
    t = std::min(t, now_ + to_minute);
    return t;
}

// kbhit() and inportb() share the counter: 256 idle polls in a row, 512 us, and the clock jumps to
// the next event. A poll that finds something starts the count again.
void SimBackend::poll_cost(bool idle) {
    advance_to(now_ + kPollCostUs);
    if (!idle) {
        idle_polls_ = 0;
        return;
    }
    if (++idle_polls_ >= kIdleSkipAfter) {
        idle_polls_ = 0;
        std::int64_t t = next_interesting();
        // A due key left unread gives a time not after now_; then there is no jump and polling
        // goes on in small steps.
        if (t > now_) advance_to(t);
    }
}

void SimBackend::keys_due(bool waiting) {
    while (!keys_.empty() && keys_.front().t_us <= now_) {
        unsigned char k[2] = {keys_.front().byte, 0};
        keys_.pop_front();
        std::size_t n = 1;
        if (k[0] == 0 && !keys_.empty() && keys_.front().t_us <= now_) {  // an extended key, whole
            k[n++] = keys_.front().byte;
            keys_.pop_front();
        }
        keyboard_.typed(k, n, waiting);
    }
}

bool SimBackend::kbhit() {
    keys_due(false);
    bool hit = keyboard_.hit();
    poll_cost(!hit);
    return hit;
}

int SimBackend::getch() {
    idle_polls_ = 0;
    keys_due(false);  // typed while the program was busy
    int b;
    while (!keyboard_.take(b)) {
        if (keys_.empty()) advance_to(until_);
        advance_to(std::max(now_, keys_.front().t_us));
        keys_due(true);
    }
    return b;
}

void SimBackend::delay_ms(unsigned ms) {
    idle_polls_ = 0;
    const std::int64_t end = now_ + static_cast<std::int64_t>(ms) * 1000;
    clock_.delay(now_, ms, end);
    advance_to(end);
}

void SimBackend::sleep_s(unsigned s) {
    idle_polls_ = 0;
    advance_to(now_ + static_cast<std::int64_t>(s) * 1000000);
}

std::tm SimBackend::local_time() { return civil_from_seconds(clock_base_ + now_ / 1000000); }

void SimBackend::sound(unsigned hz) { events_.push_back({now_, Event::TONE, static_cast<int>(hz), 0}); }
void SimBackend::nosound() { events_.push_back({now_, Event::TONE_OFF, 0, 0}); }
// The arguments are ignored; the line gets its speed from line_speed().
void SimBackend::serial_init(int, int) {}

// The port number is ignored. Without a line the level is 1, and an unchanged level counts as an
// idle poll.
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
    keyboard_.keyed(mcr_);
    events_.push_back({now_, Event::MCR, mcr_, skorost_, clock_.write(now_, mcr_)});
    transcript_.advance(now_);
    transcript_.keyed(now_, mcr_, skorost_);
    if (line_) {
        line_->mcr(now_, mcr_, skorost_);
        // The far end may answer sooner than it was going to change.
        heard_next_ = std::min(heard_next_, std::max(now_ + 1, line_->next_change(now_)));
    }
}

void SimBackend::border_changed(int colour) { events_.push_back({now_, Event::BORDER, colour, 0}); }

void SimBackend::exit(int status) {
    // Recorded before the throw, which ends the program; this call does not return.
    events_.push_back({now_, Event::EXIT, status, 0});
    throw pf::ProgramEnd{status};
}

void SimBackend::finish() {
    // Snapshots later than the end of the run are still written and show the final state.
    take_due_snaps(farend::kNever);
    transcript_.advance(now_);
    transcript_.file_off(now_);
    write_save();
    if (save_fd_) std::fclose(save_fd_);
    save_fd_ = nullptr;
    if (!o_.live.empty()) write_file(o_.live, live_text());
}

}  // namespace sim
