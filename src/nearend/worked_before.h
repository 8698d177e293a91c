// Whether a station the skimmer hears is in the log: the answer (Worked)
// and the question the near side asks (WorkedLookup).
// In: a callsign and the band it is heard on (ADIF's name, "" when the
//   dial is not known)
// Out: new, worked before, or worked on this band, and its word ("new",
//   "wkd", "dup")
// Called by: the band map and the spots to the loggers, which show it
//   (nearend/spot_rules.cpp, nearend/band_map_view.cpp,
//   nearend/spot_lines.cpp); implemented by tools/common/worked_log.h, given
//   by host/band_map.h and tools/sim/band_map_sim.h
//
// The lookup itself reads qso_log.dat with the system's own read and match
// rules (tools/common/worked_log.*); the near side only asks, so that the
// skimmer's code never reads the system's file itself.
#pragma once
#include <string>

namespace nearend {

enum class Worked : char {
    unknown,    // no log to ask, or no callsign
    new_call,   // no contact with the callsign in the log
    before,     // in the log, on another band or on a band not known
    this_band,  // in the log on the band it is heard on now
};

// The band map's and the spots' word for it: "new", "wkd", "dup"; "" for unknown.
inline const char* worked_word(Worked w) {
    switch (w) {
        case Worked::new_call: return "new";
        case Worked::before: return "wkd";
        case Worked::this_band: return "dup";
        case Worked::unknown: break;
    }
    return "";
}

class WorkedLookup {
public:
    virtual ~WorkedLookup() = default;
    // Reads the log again if it has changed since the last read (a contact
    // logged with F11, a new log started); cheap when it has not.
    virtual void refresh() = 0;
    // The callsign (capitals) heard on adif_band ("20m"; "" not known).
    virtual Worked worked(const std::string& call, const std::string& adif_band) const = 0;
};

}  // namespace nearend
