// The simulator's keyboard script parser on any text.
#include "fuzz_station.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<sim::KeyAt> keys;
    std::string error;
    if (!sim::parse_keys(std::string(reinterpret_cast<const char*>(data), size), keys, error) && error.empty())
        std::abort();  // a refused script always says why
    return 0;
}
