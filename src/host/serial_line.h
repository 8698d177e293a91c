// The modem on a Linux serial port: CTS in, DTR keying and RTS transmitter
// control, through the modem-line ioctls of an onboard port (ttyS) or a USB
// adapter (ttyUSB, ttyACM).
//
// The register addresses of the four PC ports lead to the devices of COM1
// to COM4, so the BIOS initialisation of one port and the register accesses
// of another reach two devices, as they would reach two UARTs.
#pragma once
#include <string>

#include "host/host_line.h"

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

// The serial HostLine. Its release is registered with on_exit_cleanup, so
// that every way the program ends leaves DTR and RTS off.
std::unique_ptr<HostLine> make_serial_line(const SerialConfig& config);

}  // namespace host
