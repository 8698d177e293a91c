// The listing's rows and the lookup's callsign match, shared by the
// terminal and the log tool.
// In: a record and a callsign
// Out: the listing's row text and whether a record's callsign matches
// Called by: log/listing.cpp, log/lookup.cpp, vesnokat-log (tools/log)
#include <cstdio>

#include "log/log.h"
#include "platform/cp866.h"

namespace vk {

const char* const list_head = "  N    Диап.      Дата   Время    Позывной        Город    Мод.     Диплом"_cp;
const char* const list_rule = "  ==========================================================================";

// Values are right-aligned and never cut; a member without its zero ends
// at its width rather than running into the next one.
std::string list_row(const CD& rec) {
    char row[256];
    std::snprintf(row, sizeof row, "%4d |%4s|%12s|%6s|%9s |%15s|%4s|%15s|\n", rec.number,
                  member(rec.diap).c_str(), member(rec.date).c_str(), member(rec.tim).c_str(),
                  member(rec.name).c_str(), member(rec.qth).c_str(), member(rec.mod).c_str(),
                  member(rec.category).c_str());
    return row;
}

char lower_latin(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A prefix match: a shorter record callsign never matches.
bool call_match(const CD& rec, const char* lowered, std::size_t zif) {
    std::string call = member(rec.name);
    if (call.size() < zif) return false;
    for (std::size_t i = 0; i < zif; ++i)
        if (lower_latin(call[i]) != lowered[i]) return false;
    return true;
}

}  // namespace vk
