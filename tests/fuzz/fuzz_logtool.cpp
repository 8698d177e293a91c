// vesnokat-log on any log file: list, find and the three exports.
// Built with the tool's own sources, its main renamed to vesnokat_log_main.
#include <cstdio>

#include "fuzz_station.h"

int vesnokat_log_main(int argc, char** argv);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool quiet = [] { return std::freopen("/dev/null", "w", stdout) != nullptr; }();
    (void)quiet;
    fuzz_station::put("qso_log.dat", data, size);
    const std::string file = fuzz_station::path("qso_log.dat");
    const std::vector<std::vector<std::string>> commands = {
        {"list", file},           {"find", "ua", file},        {"find", "", file},
        {"export", "--adif", file}, {"export", "--adif", "--utf8", file}, {"export", "--adx", file},
    };
    for (auto args : commands) {
        args.insert(args.begin(), "vesnokat-log");
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int status = vesnokat_log_main(static_cast<int>(args.size()), argv.data());
        if (status != 0 && status != 1) std::abort();  // the file exists and reads: never a usage error
    }
    return 0;
}
