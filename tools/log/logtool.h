// vesnokat-log: the QSO log outside the terminal: the log's reader, the
// ASCII forms of its text, its times as UTC and the ADIF export.
// In: qso_log.dat in its stored form, a record's CP866 text, date and time
// Out: the records, their ASCII and UTC forms, the ADIF text with its
//   warnings
// Called by: vesnokat-log's commands (tools/log/main.cpp); defined in
//   main.cpp (read_log), translit.cpp, utc.cpp and adif.cpp
//
// The tool reads qso_log.dat in its stored form and prints it as the
// terminal lists it, finds callsigns as the terminal's lookup does, and
// exports the log as ADIF for other logging programs.
#pragma once
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "log/log.h"

namespace logtool {

// Every whole record of the file, in file order, appended to out; false
// with a message when the file cannot be opened or is not a log: a record
// with a text member that has no zero byte within its width (every writer
// ends each member with one), or a file shorter than a record whose bytes
// hold no zero at all. `trailing` is the size of a part record at the end.
bool read_log(const std::string& file, std::vector<vk::CD>& out, std::size_t& trailing, std::string& error);

// CP866 text as ASCII: Cyrillic transliterated (ICAO 9303), other
// characters outside printable ASCII as '?'.
std::string translit(const std::string& cp866);
// A callsign as ASCII: Cyrillic letters become the Latin letters that share
// their teleprinter code (У -> U, Щ -> Q), then capitals throughout.
std::string callsign_ascii(const std::string& cp866);

// The stored local date (" DD-MM-YYYY") and time (" HH:MM") as UTC, with the
// time zone of the environment; nullopt when either is not a valid date or time.
std::optional<std::tm> utc_of(const std::string& date, const std::string& tim);

// One contact to export: its record and the logging station's own
// callsign (ASCII; "" when unknown), for STATION_CALLSIGN and OPERATOR.
struct Contact {
    vk::CD record;
    std::string own_call;
};

struct AdifOptions {
    bool adx = false;   // ADX (XML) instead of ADI
    bool utf8 = false;  // ADI text fields as UTF-8 instead of ASCII
    std::string source; // the logs' file names, for the header text
};
// The whole ADIF text; warnings (per record) are appended to `warnings`.
std::string adif_export(const std::vector<Contact>& log, const AdifOptions& o, std::vector<std::string>& warnings);

}  // namespace logtool
