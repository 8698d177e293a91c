// vesnokat: a new station directory, made from the example station.
#pragma once
#include <string>

namespace vesnokat_cli {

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

}  // namespace vesnokat_cli
