// The modem lines the host program can run on, chosen with
// --line NAME[:ARG]: demo, serial, audio, wav and sdr.
// In: a --line value and the line options (with their hooks)
// Out: the HostLine it names, what it gives the near side to hear, the
//   lines for --help
// Called by: the terminal program's main and options
//   (tools/vesnokat/main.cpp, tools/vesnokat/options.cpp)
//
// Each kind of line is one row of the table in line_registry.cpp.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "host/host_line.h"
#include "host/line_options.h"
#include "nearend/line_tuning.h"

namespace host {

struct LineKind {
    const char* name;      // before the colon
    const char* arg;       // what may follow the colon, for --help ("" if nothing)
    const char* help;      // one line for --help
    // Makes the line from what follows the colon and the command line's
    // settings; nullptr with a message.
    std::unique_ptr<HostLine> (*make)(const std::string& arg, const LineOptions& options, std::string& error);
    // What the line gives the near side to hear, with these settings.
    nearend::LineAudio (*audio)(const LineOptions& options);
};

const std::vector<LineKind>& line_kinds();
// The line a --line value names; nullptr with a message naming the bad value.
std::unique_ptr<HostLine> make_line(const std::string& spec, const LineOptions& options, std::string& error);
// What the line a --line value names gives the near side to hear (none
// for a value that names no line).
nearend::LineAudio line_audio(const std::string& spec, const LineOptions& options);
// The lines, one per row, for --help.
std::string line_help();

}  // namespace host
