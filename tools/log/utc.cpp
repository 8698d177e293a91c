// The stored local date and time of a contact as UTC (utc_of).
// In: the record's date (" DD-MM-YYYY") and time (" HH:MM")
// Out: the UTC time, or none when either is not valid
// Called by: the ADIF export (tools/log/adif.cpp)
//
// The log stores the local time the terminal's clock showed; ADIF wants UTC.
// The conversion uses the time zone of the environment (TZ), as the clock does.
#include <cstdio>

#include "log/logtool.h"

namespace logtool {

namespace {

std::string trimmed(const std::string& s) {
    std::size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

bool digits(const std::string& s, std::size_t at, std::size_t n, int& v) {
    v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    return true;
}

}  // namespace

std::optional<std::tm> utc_of(const std::string& date_text, const std::string& tim_text) {
    std::string d = trimmed(date_text), t = trimmed(tim_text);
    int day, mon, year, hour, min;
    if (d.size() != 10 || d[2] != '-' || d[5] != '-' || !digits(d, 0, 2, day) || !digits(d, 3, 2, mon) ||
        !digits(d, 6, 4, year))
        return std::nullopt;
    if (t.size() != 5 || t[2] != ':' || !digits(t, 0, 2, hour) || !digits(t, 3, 2, min)) return std::nullopt;
    static const int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (year < 1930 || mon < 1 || mon > 12 || day < 1 || day > kDays[mon - 1] || (mon == 2 && day == 29 && !leap) ||
        hour > 23 || min > 59)
        return std::nullopt;
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = mon - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = min;
    local.tm_isdst = -1;  // the zone's rules decide whether summer time applied
    std::time_t when = std::mktime(&local);
    if (when == static_cast<std::time_t>(-1)) return std::nullopt;
    std::tm utc{};
    if (!gmtime_r(&when, &utc)) return std::nullopt;
    return utc;
}

}  // namespace logtool
