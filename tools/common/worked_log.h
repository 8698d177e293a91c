// Worked-before from the log (WorkedLog), the near side's WorkedLookup
// (nearend/worked_before.h).
// In: qso_log.dat in the station directory, read as the system reads it
//   (the stored form's read rule through vk::read_rec, the lookup's
//   callsign match through vk::call_match: a callsign finds every record
//   whose callsign begins with it, Latin letters without regard to case),
//   its typed band read as the log tool reads it
// Out: for a callsign and the band it is heard on, new, worked before or
//   worked on this band
// Called by: the terminal's band map thread (made in
//   tools/vesnokat/main.cpp) and the simulator's band map (made in
//   tools/sim/run.cpp), which ask it
//
// It reads the file with its own handle and record, never the system's,
// and reads it again when it has changed (a contact logged with F11). Not
// thread-safe: one owner asks it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "log/log.h"
#include "nearend/worked_before.h"

namespace station {

class WorkedLog : public nearend::WorkedLookup {
public:
    explicit WorkedLog(std::string path = "qso_log.dat") : path_(std::move(path)) {}
    void refresh() override;
    nearend::Worked worked(const std::string& call, const std::string& adif_band) const override;

private:
    struct Logged {
        vk::CD rec;        // as stored
        std::string band;  // ADIF's name of its typed band, "" for none
    };
    std::string path_;
    bool readable_ = false;
    // The file as last read: a change of any of these reads it again.
    std::uint64_t dev_ = 0, ino_ = 0;
    std::int64_t size_ = -1, mtime_ns_ = -1;
    std::vector<Logged> logged_;
};

}  // namespace station
