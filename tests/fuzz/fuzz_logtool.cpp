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
    // A file that is not a log is refused by every command alike (status
    // 2); a log never gives a usage error.
    int refused = -1;
    for (auto args : commands) {
        args.insert(args.begin(), "vesnokat-log");
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int status = vesnokat_log_main(static_cast<int>(args.size()), argv.data());
        if (refused < 0) refused = status == 2;
        if (refused ? status != 2 : status != 0 && status != 1) std::abort();
    }
    return 0;
}
