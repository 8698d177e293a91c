// The host's modem line: what the modem registers reach on a real machine
// (HostLine), and the port the configuration selected (PortSelection).
// In: the port selection, the BIOS port initialisation, every register
//   access, the program's speed and delays
// Out: the modem-status register's CTS, the lines driven, a delay's end on
//   the line's own timeline, a fault found while running
// Called by: the host backend (host/host_backend.cpp), which forwards every
//   access to one HostLine; implemented by the serial line, the sound lines
//   (host/sound_line.h, and the SDR line on them) and the demo line, made
//   through host/line_registry.h
//
// One HostLine serves the backend: the serial port, the sound-card modem,
// or a line model (the demo line) run on the steady clock.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace host {

// The port the configuration selected, as the system tells it before the
// BIOS initialisation: its port line as read, and the register addresses
// the program will drive and read.
struct PortSelection {
    std::string port_line;
    int mcr_addr = 0, msr_addr = 0;
};

class HostLine {
public:
    virtual ~HostLine() = default;
    // The port selection, before init; a line that serves every port alike ignores it.
    virtual void select_ports(const PortSelection& ports) {}
    // The BIOS serial initialisation of port com_x (0..3) with its parameter byte.
    // Returns false with a message for the user when the line cannot be used.
    virtual bool init(int com_x, int param, std::string& error) = 0;
    // Modem-status register (CTS in bit 0x10) at an I/O address.
    virtual int msr(int addr) = 0;
    // Modem-control register (bit 0 DTR, bit 1 RTS) at an I/O address.
    virtual void mcr(int addr, int value) = 0;
    // The program's element half-length in ms (start-up and every speed change).
    virtual void speed(int skorost) {}
    // When a delay of ms milliseconds that the program starts now ends, on
    // the steady clock; deadline_us is the backend's own answer (from the
    // end of the delay before, when it chains on). A line that keys on a
    // timeline of its own (a sound line transmitting) answers from that
    // timeline, so that a late wake-up is made up by the next delay
    // instead of lengthening the keying.
    virtual std::int64_t delay_deadline(std::int64_t deadline_us, unsigned ms) { return deadline_us; }
    // Waits at most timeout_us for the receive line to change, so that an idle
    // program does not burn a core; may return early. Called only between polls.
    virtual void wait_change(std::int64_t timeout_us) = 0;
    // Turns DTR and RTS off and releases any push-to-talk. Async-signal-safe:
    // called from signal and crash handlers as well as at every normal end.
    virtual void release() noexcept = 0;
    // A fault found while running (a USB adapter pulled out): true with a message.
    virtual bool failed(std::string& why) { return false; }
};

}  // namespace host
