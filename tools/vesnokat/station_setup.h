// vesnokat: a new station directory, made from the example station with
// the operator's own callsign, name and town; the station's files checked
// before the program starts.
// In: the --dir the program was given, --call, --name and --qth or the
//   answers typed on the terminal
// Out: the directory made, its message files for the station, the
//   findings told and waited on; --check-station's findings and status
// Called by: the terminal program's main (tools/vesnokat/main.cpp:
//   prepare_station before it enters the station directory,
//   check_station_command) and its options (tools/vesnokat/options.cpp:
//   the checks of --call, --name, --qth)
#pragma once
#include <string>

namespace vesnokat_cli {

// The station's own callsign, name and town for a new station directory,
// UTF-8 as the operator gives them ("" keeps the example station's).
struct StationId {
    std::string call, name, qth;
    bool given() const { return !call.empty() || !name.empty() || !qth.empty(); }
};

// Checks one answer; false with a message saying what a good one is. The
// callsign: 3 to 13 letters, digits and '/', a letter and a digit among
// them (it comes out in capitals). The name and the town: at most 18 and 23
// characters that the line can key.
bool check_call(const std::string& utf8, std::string& error);
bool check_name(const std::string& utf8, std::string& error);
bool check_qth(const std::string& utf8, std::string& error);

// The message files a new station gets for id (CP866, CR LF), by name:
// cq.msg and qrz.msg call with the callsign, my_name.msg gives the name and
// the town, each letter in the shift of its own script (Latin in capitals,
// Cyrillic in small letters, as the keyer chooses the shift by the case).
// With the example's UA3TST, IVAN, MOSCOW they are the example's files.
std::string message_text(const std::string& file, const StationId& id);

// The example station's directory: the source tree's examples/station for
// the program in its build directory, otherwise share/vesnokat/station
// beside the installed program's bin directory. "" when there is none.
std::string example_station();

// When nothing exists at dir, makes the directory (the one it goes into
// must exist) as a copy of the example station and sets made_from to where
// the copy came from; an existing dir is left as it is and made_from is
// cleared. False with a message when the directory cannot be made; nothing
// of it is left behind then.
bool make_station_if_missing(const std::string& dir, std::string& made_from, std::string& error);

// The station directory before the program enters it. A directory that
// does not exist yet is made from the example station with id, whose empty
// parts are asked for on the terminal (when standard input is one; else
// the example's stay). Then the station's files are checked and what will
// not be read as written is told; a new directory or a finding waits for
// Enter on a terminal, so that it is read before the screen takes over.
// False with a message when the directory cannot be made, or when id is
// given for a directory that exists (its files are never rewritten).
bool prepare_station(const std::string& dir, StationId id, std::string& error);

// vesnokat --check-station DIR: every finding on standard output; 0 when
// there are none, 1 when there are, 2 when DIR is no directory.
int check_station_command(const std::string& dir);

}  // namespace vesnokat_cli
