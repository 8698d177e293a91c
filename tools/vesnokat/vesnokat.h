// vesnokat: the command line of the terminal program.
#pragma once
#include <string>

#include "host/hearing.h"
#include "host/line_options.h"
#include "vesnokat/station_setup.h"

namespace vesnokat_cli {

struct Options {
    std::string dir = ".";
    std::string line = "serial";
    std::string speaker;  // "" for the best that works here
    std::string key_log, mcr_log;
    bool help = false, version = false;
    bool list_audio = false;  // --list-audio: list the ALSA devices and end
    bool skim_band = false;   // --skim-band: the band map's skimmer runs from the start
    bool rx_usos = false, tx_usos = false;  // unshift on space (vk::usos_rx, vk::usos_tx)
    host::LineOptions lines;  // what the modem lines are made with
    host::SaveOptions save;   // --save, --save-file
    vesnokat_cli::StationId station;  // --call, --name, --qth for a new station directory
    std::string check_station;        // --check-station DIR
};

// Parses the command line; false with a message naming the bad argument.
bool parse_options(int argc, char** argv, Options& o, std::string& error);
std::string help_text();

}  // namespace vesnokat_cli
