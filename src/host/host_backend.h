// The host's pf::Backend (HostBackend): the real terminal, the steady
// clock, a modem line (serial, sound card, SDR or demo) and the monitor
// speaker.
// In: the system's platform calls (platform/platform.h); the keys the
//   terminal's keyboard thread queues
// Out: the line's registers, the hearing's switches and save file, every
//   modem-control write to the keying listeners, the rig's band for the log
//   entry, the program's end with its cleanups
// Called by: the system, through the PC services, once the terminal
//   program's main (tools/vesnokat/main.cpp) installs it with its line,
//   speaker, hearing and keying listeners; bench/serial_line_bench.cpp
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "nearend/line_decoder.h"
#include "host/hearing.h"
#include "host/host_line.h"
#include "host/keying_listener.h"
#include "host/speaker.h"
#include "platform/platform.h"

namespace host {

class Rig;  // rig.h

struct BackendLogs {
    std::FILE* keys = nullptr;  // every key code the system reads, one per line
    std::FILE* mcr = nullptr;   // "T_US VALUE" for every modem-control write, and at the end
                                // how late the delays ended
};

class HostBackend : public pf::Backend {
public:
    // After this many polls in a row with nothing changing, wait for the line.
    static constexpr int kIdlePolls = 64;
    static constexpr std::int64_t kIdleWaitUs = 10000;
    // A delay that starts this soon after the last one ended is timed from
    // that end, so that element lengths do not grow by the work between.
    static constexpr std::int64_t kChainUs = 1000;

    // hearing: the save file and the switches the hearing decodes with
    // (nullptr: no hearing, no save file); keying: who hears each
    // modem-control write besides the line. Both outlive the backend.
    HostBackend(std::unique_ptr<HostLine> line, std::unique_ptr<Speaker> speaker, BackendLogs logs,
                Hearing* hearing = nullptr, std::vector<KeyingListener*> keying = {});

    bool kbhit() override;
    int getch() override;
    void delay_ms(unsigned ms) override;
    void sleep_s(unsigned s) override;
    std::tm local_time() override;
    std::int64_t now_us() override;
    void sound(unsigned hz) override;
    void nosound() override;
    void port_selected(const char* port_line, int mcr_addr, int msr_addr) override;
    void serial_init(int port, int param) override;
    int inportb(int addr) override;
    void outportb(int addr, int value) override;
    void bell() override;
    void line_speed(int skorost) override;
    void line_switches(int rr, int flag_rus, int usos_rx, int usos_tx) override;
    bool save_file(const char* save_fn) override;
    bool save_file_switch(const char* save_fn) override;
    // The log entry's band question: the band of the rig's dial, while it answers.
    bool line_offer(Offer what, char* text, std::size_t size) override;

    // The rig (--rig), whose band the log entry is offered; nullptr for none.
    void rig(const Rig* r) { rig_ = r; }
    [[noreturn]] void exit(int status) override;

    // The unshift switches the front end gives the system, so that the
    // hearing decodes and prints with them from the start.
    void unshift_on_space(bool rx, bool tx);

    // Ends the program with a message for the user after the terminal is back.
    [[noreturn]] void fail(int status, const std::string& message);

private:
    void idle_poll();
    void print_last_screen();
    void check_line();
    void tell_switches();

    std::unique_ptr<HostLine> line_;
    const Rig* rig_ = nullptr;
    std::unique_ptr<Speaker> speaker_;
    BackendLogs logs_;
    Hearing* hearing_;
    std::vector<KeyingListener*> keying_;
    std::int64_t t0_;
    int idle_ = 0;
    int last_level_ = -1;
    std::int64_t last_deadline_ = 0;
    std::int64_t next_check_ = 0;
    bool ext_pending_ = false;
    bool main_loop_seen_ = false;     // the main loop polls the keyboard; start-up does not
    std::vector<std::int32_t> late_;  // microseconds each delay ended late (with --mcr-log)
    int skorost_ = 11;
    nearend::LineSwitches switches_;  // as the hearing has been told them
};

}  // namespace host
