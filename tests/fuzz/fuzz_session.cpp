// Random keys on the example station: every command, field entry, window,
// transmission and log operation the key table reaches. The first byte sets
// the pace of typing; each further byte is one key byte.
#include "fuzz_station.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static const char* const files[] = {"VESNOKAT.CFG", "qso_log.dat", "cq.msg", "f5.msg"};
    for (const char* f : files) fuzz_station::restore(f);
    const std::int64_t gap = data[0] * 8 + 5;
    fuzz_station::run({"--tx", fuzz_station::path("tx.out"), "--keys", "Enter " + fuzz_station::key_bytes(data + 1, size - 1, 300, gap),
             "--until", "120000"});
    return 0;
}
