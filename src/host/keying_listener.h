// Where the program's keying goes besides the line: the one interface the
// register writes reach their listeners through.
// In: every write of the modem-control register, from the system thread
//   through the host backend (host/host_backend.cpp)
// Out: whatever each listener makes of it: the hearing's transcript
//   (host/hearing.h), the band map's transmitter state (host/band_map.h)
// Called by: the host backend; the terminal program's main gives the
//   backend its listeners
#pragma once
#include <cstdint>

namespace host {

class KeyingListener {
public:
    virtual ~KeyingListener() = default;
    // On the steady clock: the register's value (bit 0 DTR, bit 1 RTS) and
    // the program's element half-length at that moment. Must not wait.
    virtual void keyed(std::int64_t t_us, int mcr, int skorost) = 0;
};

}  // namespace host
