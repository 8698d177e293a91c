// The stored form of qso_log.dat: 157-byte records in DOS text form, and
// the contact numbering that never gives 13 or 26.
#include "log/log.h"

namespace vk {

const char* const log_name = "qso_log.dat";

bool read_rec(pf::TextFile* f, CD& rec) {
    return pf::fread(&rec, sizeof rec, f) == sizeof rec;
}

bool write_rec(pf::TextFile* f, const CD& rec) {
    return pf::fwrite_sync(&rec, sizeof rec, f);
}

unsigned short next_nomer(unsigned short n) {
    return static_cast<unsigned short>(n == 12 || n == 25 ? n + 2 : n + 1);
}

}  // namespace vk
