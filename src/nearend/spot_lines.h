// A spot in the DX cluster network's own words.
// In: a spot (spot_rules.h) and the spotter's callsign
// Out: the line a cluster node sends its users for it (dx_spot_line), the
//   line SH/DX lists it with (show_dx_line), the DX command that posts it
//   to a node (dx_command), the spotter's name a skimmer spots as
// Called by: the terminal's spot node (host/spot_node.cpp), vesnokat-skim's
//   --spots-out (tools/skim/main.cpp) and the tests
//
// The spot line, in the fixed columns every cluster node and skimmer sends
// and loggers read (counted from 0):
//
//   DX de UA3TST-#:  14083.5  PY5RTN       RTTY 12 dB 45 BPS CQ          1234Z
//   0     6        ^15      23  26           39                          70  74
//
// "DX de " at 0, the spotter and a colon from 6 (ending by column 15), the
// frequency in kHz with one decimal ending at column 23, the callsign from
// 26, the comment from 39 in 30 columns, the UTC time "HHMMZ" at 70: 75
// characters. A skimmer marks itself by "-#" after its callsign.
#pragma once
#include <string>

#include "nearend/spot_rules.h"

namespace nearend {

// The spotter's name in a skimmer's spots: the main part of the station's
// callsign with "-#", within the nine columns the spotter has (a callsign
// too long for it goes without the "-#", and is cut at nine).
std::string skimmer_spotter(const std::string& own_call);

// "RTTY 12 dB 45 BPS CQ": the mode, the contrast, the speed, CQ when the
// station calls CQ; with_worked: and the log's word ("new", "wkd", "dup").
std::string spot_comment(const Spot& s, bool with_worked);

// The spot line (75 characters, no line end).
std::string dx_spot_line(const std::string& spotter, const Spot& s, bool with_worked);

// SH/DX's line for it, as cluster nodes list past spots:
// "  14083.5  PY5RTN       3-Jan-2026 1234Z RTTY 12 dB 45 BPS CQ     <UA3TST-#>"
std::string show_dx_line(const std::string& spotter, const Spot& s, bool with_worked);

// The command that posts it to a node: "DX 14083.5 PY5RTN RTTY 12 dB 45 BPS CQ".
std::string dx_command(const Spot& s);

}  // namespace nearend
