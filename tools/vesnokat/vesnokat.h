// vesnokat: the command line of the terminal program and the station's
// settings file (settings.cpp), both from one option table.
// In: argc and argv, the settings file
// Out: the Options the program runs with
// Called by: the terminal program's files (tools/vesnokat/main.cpp,
//   options.cpp, settings.cpp, station_setup.cpp)
#pragma once
#include <string>
#include <vector>

#include "common/option_table.h"

#include "host/hearing.h"
#include "host/line_options.h"
#include "host/rig_link.h"
#include "vesnokat/station_setup.h"

namespace vesnokat_cli {

struct Options {
    std::string dir = ".";
    std::string line = "serial";
    std::string speaker;  // "" for the best that works here
    std::string key_log, mcr_log;
    bool help = false, version = false;
    bool list_audio = false;  // --list-audio: list the ALSA devices and end
    bool list_sdr = false;    // --list-sdr: list the SDR devices and end
    bool skim_band = false;   // --skim-band: the band map's skimmer runs from the start
    bool rx_usos = false, tx_usos = false;  // unshift on space (vk::usos_rx, vk::usos_tx)
    bool type_ahead = true;   // --type-ahead: what is typed while Alt-F8 keys waits for the keyer
    bool save_settings = false;  // --save-settings: write the settings in force and end
    host::LineOptions lines;  // what the modem lines are made with
    host::RigSpec rig;        // --rig; none by default
    double dial_khz = 0;      // --dial: the radio's dial without a rig, 0 for none
    bool lsb = false;         // --lsb (--usb the default) with --dial
    std::string spots;        // --spots [ADDRESS:]PORT: the spot server for loggers
    std::string spot_to;      // --spot-to HOST:PORT: the cluster node the spots are posted to
    host::SaveOptions save;   // --save, --save-file
    vesnokat_cli::StationId station;  // --call, --name, --qth for a new station directory
    std::string check_station;        // --check-station DIR

    // Not an option: where a relative path is taken from ("" for the
    // current directory); the station directory while its settings are read.
    std::string base;
};

// Every option of the terminal program; the rows with a get() are the
// settings of the station's settings file.
const std::vector<cli::Opt<Options>>& option_table();

// Options as the program starts with them: the defaults, the environment's
// port devices (VESNOKAT_COM1 .. 4) over them.
Options default_options();

// Parses the command line over o; false with a message naming the bad
// argument. The settings are checked for the line they are for unless the
// command line asks for an action that opens no line (--help and the like).
bool parse_options(int argc, char** argv, Options& o, std::string& error);
// The same check on its own: settings that cannot work on the chosen line.
bool check_line_settings(const Options& o, std::string& error);
std::string help_text();

// The station's settings file, beside its VESNOKAT.CFG (settings.cpp).
inline constexpr const char* kSettingsFile = "vesnokat.toml";

// Reads the settings file at path over o (a relative path in it is taken
// from the file's directory). False with every unknown or bad entry, each
// as "PATH:LINE: what is wrong", one a line; o is then as the good ones left it.
bool read_settings(const std::string& path, Options& o, std::string& error);
// The settings file for o: every setting with its help as a comment, those
// at their default commented out.
std::string settings_text(const Options& o);
// Writes settings_text(o) to path, whole or not at all; false with a message.
bool write_settings(const std::string& path, const Options& o, std::string& error);
// The options in force for the station directory o.dir: the defaults, its
// settings file when it has one, the command line over them, checked for
// the line. False with a message.
bool settle_options(int argc, char** argv, Options& o, std::string& error);

}  // namespace vesnokat_cli
