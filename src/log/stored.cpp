// The stored form of qso_log.dat: 157-byte records in DOS text form, and
// the contact numbering that never gives 13 or 26.
// In: records and the file's bytes
// Out: a record read or written in the stored form, the next number after one
// Called by: log/records.cpp, log/entry.cpp, log/listing.cpp, log/lookup.cpp
#include <string>

#include "log/log.h"

namespace vk {

const char* const log_name = "qso_log.dat";

bool read_rec(pf::TextFile* f, CD& rec) {
    return pf::fread(&rec, sizeof rec, f) == sizeof rec;
}

bool write_rec(pf::TextFile* f, const CD& rec, std::size_t pad) {
    std::string bytes(pad, '\0');
    bytes.append(reinterpret_cast<const char*>(&rec), sizeof rec);
    return pf::fwrite_sync(bytes.data(), bytes.size(), f);
}

std::size_t part_record(const char* name) {
    pf::TextFile* f = pf::fopen(name, "r");
    if (!f) return 0;
    CD rec;
    std::size_t n;
    while ((n = pf::fread(&rec, sizeof rec, f)) == sizeof rec) {
    }
    pf::fclose(f);
    return n;
}

unsigned short next_nomer(unsigned short n) {
    return static_cast<unsigned short>(n == 12 || n == 25 ? n + 2 : n + 1);
}

}  // namespace vk
