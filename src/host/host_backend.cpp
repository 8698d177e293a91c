// The host backend (host_backend.h): what each platform call does on a
// real machine.
// In: the system's platform calls
// Out: the keys from the terminal's queue, the delays on the steady clock
//   (chained, or on the line's keying timeline), the speaker's tone, the
//   line's registers, each modem-control write to the listeners and the
//   logs, the hearing's switches and save file, the rig's band at F11, the
//   program's end through the cleanups
// Called by: the system through pf:: (platform/platform.cpp), once the
//   terminal program's main installs it
#include "host/host_backend.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <ctime>
#include <unistd.h>

#include "platform/cp866.h"
#include "host/fatal.h"
#include "host/rig.h"
#include "host/terminal.h"
#include "host/timing.h"
#include "nearend/bands.h"
#include "platform/video.h"

namespace host {

HostBackend::HostBackend(std::unique_ptr<HostLine> line, std::unique_ptr<Speaker> speaker, BackendLogs logs,
                         Hearing* hearing, std::vector<KeyingListener*> keying)
    : line_(std::move(line)),
      speaker_(std::move(speaker)),
      logs_(logs),
      hearing_(hearing),
      keying_(std::move(keying)),
      t0_(steady_us()) {
    if (logs_.mcr) late_.reserve(1 << 20);  // no allocation while timing
}

// Nothing changed on this poll. After a run of such polls the program is
// idle: wait for the line to change (or a short while, for the keyboard).
void HostBackend::idle_poll() {
    if (++idle_ < kIdlePolls) return;
    idle_ = 0;
    if (Terminal::key_waiting()) return;
    line_->wait_change(kIdleWaitUs);
}

bool HostBackend::kbhit() {
    main_loop_seen_ = true;
    bool hit = Terminal::key_waiting();
    if (hit)
        idle_ = 0;
    else
        idle_poll();
    return hit;
}

int HostBackend::getch() {
    idle_ = 0;
    int b = Terminal::take_key();
    if (logs_.keys) {
        if (ext_pending_) {
            std::fprintf(logs_.keys, "%d\n", b + 128);
            ext_pending_ = false;
        } else if (b == 0) {
            ext_pending_ = true;
        } else {
            std::fprintf(logs_.keys, "%d\n", b);
        }
        std::fflush(logs_.keys);
    }
    return b;
}

void HostBackend::delay_ms(unsigned ms) {
    idle_ = 0;
    std::int64_t now = steady_us();
    std::int64_t start = (now >= last_deadline_ && now - last_deadline_ < kChainUs) ? last_deadline_ : now;
    last_deadline_ = line_->delay_deadline(start + static_cast<std::int64_t>(ms) * 1000, ms);
    wait_until_us(last_deadline_);
    if (logs_.mcr && late_.size() < late_.capacity()) late_.push_back(static_cast<std::int32_t>(steady_us() - last_deadline_));
}

void HostBackend::sleep_s(unsigned s) {
    idle_ = 0;
    wait_until_us(steady_us() + static_cast<std::int64_t>(s) * 1000000);
}

std::tm HostBackend::local_time() {
    std::time_t t = std::time(nullptr);
    std::tm out{};
    localtime_r(&t, &out);
    return out;
}

std::int64_t HostBackend::now_us() { return steady_us() - t0_; }

void HostBackend::sound(unsigned hz) { speaker_->on(hz); }
void HostBackend::nosound() { speaker_->off(); }

void HostBackend::port_selected(const char* port_line, int mcr_addr, int msr_addr) {
    line_->select_ports({port_line ? port_line : "", mcr_addr, msr_addr});
}

void HostBackend::serial_init(int port, int param) {
    std::string error;
    if (!line_->init(port, param, error)) fail(1, "vesnokat: " + error);
}

void HostBackend::check_line() {
    std::int64_t now = steady_us();
    if (now < next_check_) return;
    next_check_ = now + 100000;
    std::string why;
    if (line_->failed(why)) fail(1, "vesnokat: the line failed: " + why);
}

int HostBackend::inportb(int addr) {
    check_line();
    int v = line_->msr(addr);
    int level = (v & 0x10) != 0;
    if (level == last_level_) {
        idle_poll();
    } else {
        idle_ = 0;
        last_level_ = level;
    }
    return v;
}

void HostBackend::outportb(int addr, int value) {
    idle_ = 0;
    check_line();  // a long transmission must notice a pulled adapter too
    line_->mcr(addr, value & 0xFF);
    Terminal::keyed(value & 0xFF);  // the type-ahead knows the transmitter by it
    const std::int64_t t = steady_us();
    for (KeyingListener* l : keying_) l->keyed(t, value & 0xFF, skorost_);
    if (logs_.mcr) std::fprintf(logs_.mcr, "%lld %d\n", static_cast<long long>(now_us()), value & 0xFF);
}

void HostBackend::line_speed(int skorost) {
    skorost_ = skorost;
    line_->speed(skorost);
    switches_.skorost = skorost;
    tell_switches();
}

void HostBackend::line_switches(int rr, int flag_rus, int usos_rx, int usos_tx) {
    switches_.mark = rr;
    switches_.cyrillic = flag_rus == 1;
    switches_.usos_rx = usos_rx == 1;
    switches_.usos_tx = usos_tx == 1;
    tell_switches();
}

void HostBackend::unshift_on_space(bool rx, bool tx) {
    switches_.usos_rx = rx;
    switches_.usos_tx = tx;
    tell_switches();
}

void HostBackend::tell_switches() {
    if (hearing_) hearing_->switches(steady_us(), switches_);
}

bool HostBackend::save_file(const char* save_fn) { return hearing_ && hearing_->save_state(save_fn); }
bool HostBackend::save_file_switch(const char* save_fn) { return hearing_ && hearing_->save_switch(save_fn); }

bool HostBackend::line_offer(Offer what, char* text, std::size_t size) {
    if (what != Offer::band || !rig_ || size == 0) return false;
    const nearend::RigView v = rig_->view();
    if (!v.answering) return false;
    const std::string band = nearend::log_band_of_hz(v.dial.hz, size - 1);
    if (band.empty()) return false;
    std::memcpy(text, band.c_str(), band.size() + 1);
    return true;
}

void HostBackend::bell() { Terminal::bell(); }

void HostBackend::fail(int status, const std::string& message) {
    // One way out: no signal handler may cut the cleanups short.
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, nullptr);
    line_->release();
    speaker_->off();
    if (hearing_) hearing_->stop();  // the save file gets the lines in progress
    Terminal::stop();
    run_cleanups();
    if (!main_loop_seen_ || status == 0) print_last_screen();
    if (hearing_)
        for (const std::string& m : hearing_->messages()) std::fprintf(stderr, "%s\n", m.c_str());
    if (!message.empty()) std::fprintf(stderr, "%s\n", message.c_str());
    if (logs_.keys) std::fflush(logs_.keys);
    if (logs_.mcr) {
        // How late the delays ended, decoder and keyer alike: "# delays N MEDIAN P99 MAX" in microseconds.
        std::sort(late_.begin(), late_.end());
        if (!late_.empty())
            std::fprintf(logs_.mcr, "# delays %zu %d %d %d\n", late_.size(), late_[late_.size() / 2],
                         late_[(late_.size() - 1) * 99 / 100], late_.back());
        std::fflush(logs_.mcr);
    }
    std::fflush(stderr);
    ::_exit(status);
}

void HostBackend::exit(int status) { fail(status, ""); }

// The program's own failures (a missing station file, a log that cannot be
// opened) end with a message on the screen; under DOS it stayed there. Here
// the terminal gets its own screen back, so the last screen's text follows
// on the normal screen for the message to stay readable.
void HostBackend::print_last_screen() {
    std::string text;
    for (int r = 0; r < pf::kRows; ++r) {
        std::string row = pf::row_text(r);
        while (!row.empty() && row.back() == ' ') row.pop_back();
        text += row + "\n";
    }
    while (text.size() >= 2 && text[text.size() - 2] == '\n') text.pop_back();  // no blank rows at the end
    if (text.find_first_not_of('\n') == std::string::npos) return;
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

}  // namespace host
