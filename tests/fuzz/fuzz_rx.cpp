// The simulator's --rx parser on any text: after a settings byte, each
// line of the input is one far station's text; a set that parses is keyed
// onto the CTS line to the receive decoder, and PgDn takes the callsign.
#include "fuzz_station.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const unsigned flags = data[0];
    std::vector<std::string> args = {"--keys", "Enter +100 PgUp +200 PgDn @100000 PgDn +500 Esc", "--until", "110000",
                                     "--rx-skorost", std::to_string(5 + flags % 7)};
    if (flags & 0x08) args.push_back("--rx-reversed");
    if (flags & 0x10) args.insert(args.end(), {"--rx-gap", std::to_string((flags >> 5) * 40)});
    std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::size_t pos = 0;
    while (pos <= rest.size()) {
        std::size_t end = rest.find('\n', pos);
        if (end == std::string::npos) end = rest.size();
        args.insert(args.end(), {"--rx", rest.substr(pos, end - pos)});
        pos = end + 1;
    }
    fuzz_station::run(args);
    return 0;
}
