// The station files as the terminal reads them, for the front ends: the
// eleven lines of VESNOKAT.CFG read with the program's own read limits, the
// station's own callsign, and the check of the station's files.
// In: the station directory's VESNOKAT.CFG and message files
// Out: the configuration's items as the program stores them, the callsign
//   as it is sent, and the findings that tell the operator, in words, where
//   a line will not be read as written and where a message file still
//   calls as the example station
// Called by: vesnokat's station set-up (tools/vesnokat/station_setup.cpp:
//   the check before its splash and for --check-station) and its main (the
//   callsign for the spot node); vesnokat-log (tools/log/main.cpp: the
//   station's callsign for its ADIF export); vesnokat-skim
//   (tools/skim/main.cpp: the spotter's callsign)
//
// Reads files only.
#pragma once
#include <string>
#include <vector>

namespace station {

// The example station's callsign, in examples/station's VESNOKAT.CFG and
// its cq.msg and qrz.msg.
inline constexpr const char* kExampleCall = "UA3TST";

// One item of VESNOKAT.CFG: its line, what it holds, the program's read
// limit (a line with its line end takes at most len - 1 bytes) and what
// the field it fills keeps of it.
struct CfgItem {
    int line;
    const char* what;
    int len;
    int keeps;
};
extern const CfgItem kCfgItems[11];

// The eleven items as the program stores them (CP866), read from the
// VESNOKAT.CFG at path with its limits; `read` counts those it could read
// (the program ends with a read error when it is less than 11). False when
// the file cannot be opened.
struct Cfg {
    std::vector<std::string> items;
    int read = 0;
};
bool read_cfg(const std::string& path, Cfg& cfg);

// The station's own callsign (line 2 of the VESNOKAT.CFG at path) as a
// callsign is sent on the air and over the network: Latin capitals,
// figures and '/', the blanks around it dropped. False, with why, when the
// file cannot be read or the line holds anything else (a Cyrillic letter,
// say), or nothing.
bool own_callsign(const std::string& path, std::string& call, std::string& why);

// What in the station directory dir the program will not read as the
// operator wrote it, one finding a line (UTF-8, no line end): VESNOKAT.CFG
// lines longer than their read limit or cut to their field, lines ended by
// CR alone, a last line without its line end, too few lines; message files
// that are missing, longer than the 400 bytes sent, or that still hold the
// example's callsign while the configuration has another. Empty when all
// reads as written.
std::vector<std::string> check(const std::string& dir);

}  // namespace station
