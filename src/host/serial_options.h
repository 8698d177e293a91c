// The serial ports' settings and the words for their failures: which
// device each COM name leads to, the --com1..--com4 rows, the user's hints.
// In: the environment's VESNOKAT_COM1..4, the command line's --com1..--com4,
//   an errno or the port line
// Out: the SerialConfig that names each COM port's device, and the user's
//   hints for a port that fails or a port line that names no port
// Called by: the front end's options (tools/vesnokat/options.cpp), the
//   station set-up (tools/vesnokat/station_setup.cpp), the serial line and
//   device when a port cannot be used, push-to-talk (host/ptt.cpp)
#pragma once
#include <string>

namespace host {

// Which device each COM name leads to.
struct SerialConfig {
    std::string com[4] = {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3"};
    // --line serial:PATH: this one device, whatever port the configuration names.
    std::string device;
};

// The defaults, each replaced by the environment's VESNOKAT_COM1 .. VESNOKAT_COM4
// where set. The command line's --com1 .. --com4 go over that.
SerialConfig serial_config_from_env();

// The command-line rows of the serial line: --com1 PATH .. --com4 PATH, each
// setting com[com] of the front end's SerialConfig.
struct SerialOption {
    const char* name;
    const char* arg;
    const char* help;
    int com;  // 0..3
};
extern const SerialOption serial_options[4];

// What the user can do about an errno met opening or setting up the device
// at path: indented lines, the last one without a line end.
std::string serial_open_hint(int e, const std::string& path);

// A port that failed while the program runs: "the KIND port PATH failed:
// REASON", with a word on a USB adapter pulled out where the error is one.
std::string port_failure(const std::string& kind, const std::string& path, int e);

// Why a second port is reached: the port line of VESNOKAT.CFG (as read)
// names no port, so the initialisation goes to COM1 and the registers to COM2.
std::string odd_port_note(const std::string& port_line);
// Whether the port line is one of COM1 to COM4 as the system compares it:
// exactly, in capitals.
bool port_line_names_a_port(const std::string& port_line);
// The start-up notice for a port line that names no port: the port and
// device the lines are keyed and read on (0..3 for COM1..COM4), and the
// port and device initialised.
std::string odd_port_notice(const std::string& port_line, int keyed_com, const std::string& keyed, int init_com,
                            const std::string& initialised);

}  // namespace host
