// The configuration reader: any bytes as VESNOKAT.CFG, then start-up, a
// redraw, the calls built from its fields and the end.
#include "fuzz_station.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_station::put("VESNOKAT.CFG", data, size);
    fuzz_station::run({"--keys", "Enter +200 F12 +200 Home +6000 A-F4 +10000 End +6000 Esc", "--until", "30000"});
    return 0;
}
