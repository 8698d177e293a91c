// The serial ports' settings and hints (serial_options.h).
// In: the environment's VESNOKAT_COM1..4, an errno with its device path,
//   the configuration's port line
// Out: the default SerialConfig, the --com1..--com4 option rows, the hints
//   for the user
// Called by: the front end's options and station set-up, and by the serial
//   line, the serial device and push-to-talk when a port cannot be used
#include "host/serial_options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace host {

// Supplies the serial line's option rows and device paths, and words the advice shown when a port
// fails. The paths reach SerialLine::init, which opens a device for each port it needs;
// SerialDevice adds the errno hint to its reason, and init adds the port-line note when the
// failing port is not the one being initialised.
const SerialOption serial_options[4] = {
    {"--com1", "PATH", "device of COM1 (default /dev/ttyS0, or $VESNOKAT_COM1)", 0},
    {"--com2", "PATH", "device of COM2 (default /dev/ttyS1, or $VESNOKAT_COM2)", 1},
    {"--com3", "PATH", "device of COM3 (default /dev/ttyS2, or $VESNOKAT_COM3)", 2},
    {"--com4", "PATH", "device of COM4 (default /dev/ttyS3, or $VESNOKAT_COM4)", 3},
};

SerialConfig serial_config_from_env() {
    SerialConfig c;
    for (int i = 0; i < 4; ++i) {
        std::string name = "VESNOKAT_COM" + std::to_string(i + 1);
        // A variable that is set but empty counts as unset, so the built-in path stays.
        if (const char* v = std::getenv(name.c_str()); v && *v) c.com[i] = v;
    }
    return c;
}

std::string serial_open_hint(int e, const std::string& path) {
    std::string h;
    // Only picks the wording for a missing or vanished device; /dev/ttyUSB0 and /dev/ttyACM0 both
    // match.
    bool usb = path.find("USB") != std::string::npos || path.find("ACM") != std::string::npos;
    switch (e) {
    case EACCES:
    case EPERM:
        h = "  The serial ports belong to the group dialout: add yourself to it with\n"
            "  'sudo adduser $USER dialout', then log out and in again.\n";
        break;
    case EBUSY:
    case EWOULDBLOCK:
        h = "  Another program holds the port (a terminal program, ModemManager, gpsd?): end it first.\n";
        break;
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case EIO:
        h = usb ? "  Is the USB adapter plugged in? 'ls /dev/ttyUSB* /dev/ttyACM*' lists the adapters present.\n"
                : "  No serial port answers there. A USB serial adapter appears as /dev/ttyUSB0:\n"
                  "  name it with --com1 /dev/ttyUSB0 (or VESNOKAT_COM1=/dev/ttyUSB0), or with\n"
                  "  --line serial:/dev/ttyUSB0.\n";
        break;
    default:
        break;
    }
    // An errno without a case, such as ENOTTY from set_up, yields this line alone. It has no line
    // end because init puts one before the port-line note.
    return h + "  Without a modem, start with --line demo.";
}

std::string port_failure(const std::string& kind, const std::string& path, int e) {
    std::string why = "the " + kind + " port " + path + " failed: " + std::strerror(e);
    if (e == EIO || e == ENODEV || e == ENXIO) why += " (was the USB adapter pulled out?)";
    return why;
}

namespace {

// The port line as read, its control and other odd bytes written as \xNN.
std::string shown_port_line(const std::string& port_line) {
    std::string name;
    for (char ch : port_line) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7F) {
            name += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            name += hex;
        }
    }
    return name;
}

}  // namespace

std::string odd_port_note(const std::string& port_line) {
    return "  The port line of VESNOKAT.CFG, '" + shown_port_line(port_line) +
           "', names none of COM1 to COM4: the program then\n"
           "  initialises COM1 and drives and reads the lines of COM2. Write COM1 to COM4 in capitals.";
}

bool port_line_names_a_port(const std::string& port_line) {
    return port_line.size() == 4 && port_line.compare(0, 3, "COM") == 0 && port_line[3] >= '1' && port_line[3] <= '4';
}

std::string odd_port_notice(const std::string& port_line, int keyed_com, const std::string& keyed, int init_com,
                            const std::string& initialised) {
    return "vesnokat: keying and CTS on COM" + std::to_string(keyed_com + 1) + " " + keyed + ": the port line '" +
           shown_port_line(port_line) + "' of VESNOKAT.CFG is none of COM1 to COM4 (in capitals); COM" +
           std::to_string(init_com + 1) + " " + initialised + " is initialised";
}

}  // namespace host
