// The log reader behind the contact numbering, the listing and the lookup,
// and an entry appended behind whatever the file holds: any bytes as
// qso_log.dat (truncated records, 0x1A and CR anywhere). Whatever happens,
// the bytes that were in the log stay there, but for the 0x1A bytes that
// ended it, which an entry takes away.
#include <cstring>

#include "fuzz_station.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_station::put("qso_log.dat", data, size);
    std::string keys = "Enter +300 S-F4";
    for (int i = 0; i < 260; ++i) keys += " +5 Space";
    keys += " +200 Enter +300 F6 'UA3' Enter +500 PgDn +500 F11 +1500 Space"
            " +300 '14' Enter +100 '599' Enter +100 'R6' Enter +100 'test' Enter +1000 Esc";
    fuzz_station::run({"--keys", keys, "--until", "60000"});

    std::ifstream f(fuzz_station::path("qso_log.dat"), std::ios::binary);
    std::string after((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::size_t kept = size;
    while (kept > 0 && data[kept - 1] == 0x1A) --kept;
    if (after.size() < kept || std::memcmp(after.data(), data, kept) != 0) std::abort();  // the log lost bytes
    return 0;
}
