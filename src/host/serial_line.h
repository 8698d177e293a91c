// The modem on a Linux serial port as the host's line: CTS in, DTR keying
// and RTS transmitter control.
// In: the port selection, the BIOS initialisation and the modem-register
//   accesses of the four PC ports; the devices of COM1 to COM4
//   (SerialConfig)
// Out: the serial HostLine; the receive line's changes to hooks.ear
// Called by: the host backend through HostLine; made by the line registry
//   (host/line_registry.cpp) and bench/serial_line_bench.cpp
//
// The modem-line ioctls serve an onboard port (ttyS) or a USB adapter
// (ttyUSB, ttyACM). The register addresses of the four PC ports lead to the
// devices of COM1 to COM4, so the BIOS initialisation of one port and the
// register accesses of another reach two devices, as they would reach two
// UARTs.
#pragma once
#include <memory>

#include "host/host_line.h"
#include "host/line_hooks.h"
#include "host/serial_options.h"

namespace host {

// The serial HostLine. Its release is registered with on_exit_cleanup, so
// that every way the program ends leaves DTR and RTS off.
// The receive line's device reports its changes to hooks.ear.
std::unique_ptr<HostLine> make_serial_line(const SerialConfig& config, const LineHooks& hooks = {});

}  // namespace host
