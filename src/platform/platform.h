// The narrow door between the system and the machine.
// In: the system's calls for the PC services
// Out: the installed Backend's answers, and the notices the system gives it
// Called by: the system; implemented by tools/sim/backend.cpp and
//   host/host_backend.cpp
//
// The system calls only what this header (and video.h, textfile.h) offer:
// the keyboard, the millisecond delay and whole-second sleep, the local
// time, the speaker, the serial port's modem registers, the heap for window
// save buffers, and the program's end. A Backend provides them: the
// simulator in virtual time, or the host with a real terminal, serial line
// and sound card. The backend is swapped without the system noticing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>

namespace pf {

// Thrown by Backend::exit where the run must unwind to its caller (the
// simulator, tests); the host ends the process instead.
struct ProgramEnd {
    int status;
};

class Backend {
public:
    virtual ~Backend() = default;

    // Keyboard: a PC keyboard buffer. getch gives an ordinary key as its
    // byte and an extended key as 0 followed by its scan code.
    virtual bool kbhit() = 0;
    virtual int getch() = 0;

    // Timing. The delay is a busy wait of the given milliseconds.
    virtual void delay_ms(unsigned ms) = 0;
    virtual void sleep_s(unsigned s) = 0;
    // Wall clock with the environment's time zone applied.
    virtual std::tm local_time() = 0;
    // A monotonic microsecond count for the line and the records of a run.
    virtual std::int64_t now_us() = 0;

    // PC speaker.
    virtual void sound(unsigned hz) = 0;
    virtual void nosound() = 0;

    // Serial port: BIOS initialisation of port 0..3 with a parameter byte,
    // and the UART's modem registers by I/O address.
    virtual void serial_init(int port, int param) = 0;
    // Notice before the serial initialisation: the configuration's port line
    // as read, and the modem-control and modem-status register addresses the
    // program will use. A backend with real ports opens what they lead to.
    virtual void port_selected(const char* port_line, int mcr_addr, int msr_addr) {}
    virtual int inportb(int addr) = 0;
    virtual void outportb(int addr, int value) = 0;

    // Notices: the border colour changed, the bell rang, a received
    // character went to the RX window (the simulator records them).
    virtual void border_changed(int colour) {}
    virtual void bell() {}
    virtual void received(int ch) {}
    // The element half-length in ms the program now times both directions
    // with (start-up and every speed change); a sound-card modem matches
    // its filters to it.
    virtual void line_speed(int skorost) {}
    // The switches the program decodes and keys with, told when the operator
    // changes one (F4, PgUp): the receive level of mark (rr: 1 normal, 0
    // reversed), the script of received letters (flag_rus: 1 Cyrillic), and
    // unshift on space on receive and on transmit (usos_rx, usos_tx). Until
    // the first notice they stand as start-up leaves them: 1, 0 and the
    // unshift switches the front end set.
    virtual void line_switches(int rr, int flag_rus, int usos_rx, int usos_tx) {}

    // The save file that the configuration's save-file line names (save_fn,
    // CP866): whether it is on, for the status row, and the operator's switch,
    // which gives the new state. A backend without one keeps it off.
    virtual bool save_file(const char* save_fn) { return false; }
    virtual bool save_file_switch(const char* save_fn) { return false; }

    // An answer the backend offers for a line the system asks at the
    // console, as a preset the operator confirms with Enter or types over:
    // the text (CP866, at most size - 1 bytes) and true, or false for none,
    // which leaves the line input as it always was. The system names what
    // it asks; only the log entry's band question asks (a backend that
    // knows the rig's dial offers its band).
    enum class Offer { band };
    virtual bool line_offer(Offer what, char* text, std::size_t size) { return false; }

    // Heap for the window save buffers; nullptr when none is left.
    virtual void* alloc(std::size_t bytes);
    virtual void release(void* p);

    // Ends the program with an exit status. Every exit path of the system
    // comes here, so that the backend releases the line and the terminal.
    [[noreturn]] virtual void exit(int status) = 0;
};

Backend& backend();
void set_backend(Backend* b);

inline bool kbhit() { return backend().kbhit(); }
inline int getch() { return backend().getch(); }
inline void delay(unsigned ms) { backend().delay_ms(ms); }
inline void sleep(unsigned s) { backend().sleep_s(s); }
inline std::tm local_time() { return backend().local_time(); }
inline void sound(unsigned hz) { backend().sound(hz); }
inline void nosound() { backend().nosound(); }
inline void port_selected(const char* port_line, int mcr_addr, int msr_addr) {
    backend().port_selected(port_line, mcr_addr, msr_addr);
}
inline void serial_init(int port, int param) { backend().serial_init(port, param); }
inline int inportb(int addr) { return backend().inportb(addr); }
inline void outportb(int addr, int value) { backend().outportb(addr, value); }
inline void* alloc(std::size_t bytes) { return backend().alloc(bytes); }
inline void release(void* p) { backend().release(p); }
[[noreturn]] inline void exit(int status) {
    backend().exit(status);
    std::abort();  // a backend's exit never returns
}
inline void received(int ch) { backend().received(ch); }
inline void line_speed(int skorost) { backend().line_speed(skorost); }
inline void line_switches(int rr, int flag_rus, int usos_rx, int usos_tx) {
    backend().line_switches(rr, flag_rus, usos_rx, usos_tx);
}
inline bool save_file(const char* save_fn) { return backend().save_file(save_fn); }
inline bool save_file_switch(const char* save_fn) { return backend().save_file_switch(save_fn); }

// Console input through the standard input, as the DOS console gives it:
// a line typed with echo at the cursor, ended by Enter. Backspace takes a
// character back and Esc all that is typed; extended keys are ignored. The stored text (without the
// line end) never exceeds size - 1 bytes: further characters are refused
// with a bell, as the DOS line input does at a full buffer.
void con_gets(char* buf, std::size_t size);
// The same with the backend's offer for `what` standing typed on the line
// when it has one: Enter takes it, Backspace edits it, and the first other
// character typed replaces it whole. Without an offer it is con_gets.
void con_gets(char* buf, std::size_t size, Backend::Offer what);
// One character of the standard input: waits for a whole line, returns its
// first character ('\n' for an empty line).
int con_getchar();

}  // namespace pf
