// Worked-before from the log (worked_log.h): the records read again when
// the file has changed, each with its typed band as ADIF's name.
// In: qso_log.dat, a callsign and the band it is heard on
// Out: new, worked before, or worked on this band
// Called by: the band map's thread in the terminal and in the simulator
#include "common/worked_log.h"

#include <sys/stat.h>

#include <algorithm>

#include "nearend/bands.h"
#include "platform/textfile.h"

namespace station {

void WorkedLog::refresh() {
    struct stat st{};
    if (::stat(path_.c_str(), &st) != 0) {
        readable_ = false, logged_.clear(), size_ = -1;
        return;
    }
    const std::int64_t mtime = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    if (readable_ && st.st_dev == dev_ && st.st_ino == ino_ && st.st_size == size_ && mtime == mtime_ns_) return;
    dev_ = st.st_dev, ino_ = st.st_ino, size_ = st.st_size, mtime_ns_ = mtime;
    logged_.clear();
    pf::TextFile* f = pf::fopen(path_.c_str(), "r");
    readable_ = f != nullptr;
    if (!f) return;
    vk::CD rec{};
    while (vk::read_rec(f, rec)) logged_.push_back({rec, nearend::band_of_typed(vk::member(rec.diap))});
    pf::fclose(f);
}

nearend::Worked WorkedLog::worked(const std::string& call, const std::string& adif_band) const {
    if (!readable_ || call.empty()) return nearend::Worked::unknown;
    char lowered[20] = {};
    const std::size_t zif = std::min(call.size(), sizeof lowered - 1);
    for (std::size_t i = 0; i < zif; ++i) lowered[i] = vk::lower_latin(call[i]);
    nearend::Worked w = nearend::Worked::new_call;
    for (const Logged& l : logged_) {
        if (!vk::call_match(l.rec, lowered, zif)) continue;
        if (!adif_band.empty() && l.band == adif_band) return nearend::Worked::this_band;
        w = nearend::Worked::before;
    }
    return w;
}

}  // namespace station
