// The benchmarks' band of eight stations for the whole program
// (eight_stations).
// In: nothing
// Out: eight farend::BandStation: 300 Hz apart from 500 Hz up, 45.45, 50
//   and 75 Bd in turn, -4 to +10 dB, every other one calling CQ and the
//   rest working the one below; the mark the upper tone, as on USB
// Called by: bench/tuning_display.cpp and bench/spot_clients.cpp
#pragma once
#include <vector>

#include "farend/skim_stations.h"

namespace bench {

inline std::vector<farend::BandStation> eight_stations() {
    std::vector<farend::BandStation> stations;
    const char* calls[] = {"DL1ABC", "UA3XYZ", "OH2BH", "G4KLM", "K1ABC", "SP5ERL", "VE1BA", "JA1XYZ"};
    const double bauds[] = {45.45, 50, 75};
    for (int i = 0; i < 8; ++i) {
        farend::BandStation s;
        s.callsign = calls[i];
        s.centre_hz = 500 + 300 * i;
        s.baud = bauds[i % 3];
        s.snr_db = -4 + 2 * i;
        s.cq = i % 2 == 0;
        s.partner = s.cq ? "" : calls[i - 1];
        s.start_s = 0.5 * i;
        stations.push_back(s);
    }
    return stations;
}

}  // namespace bench
