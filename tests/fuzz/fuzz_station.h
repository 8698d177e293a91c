// Shared by the fuzz targets: one scratch station directory per fuzzing
// process, whose files each input rewrites, and one in-process run of the
// simulator in it. The simulator resets the system and the screen around
// every run, so runs do not see each other's state.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "sim/sim.h"

namespace fuzz_station {

namespace fs = std::filesystem;

inline const std::string& station() {
    static const std::string dir = [] {
        std::string tmpl = (fs::temp_directory_path() / "vk-fuzz-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        fs::copy(fs::path(VK_SOURCE_DIR) / "examples" / "station", tmpl, fs::copy_options::recursive);
        static std::string keep;
        keep = tmpl;
        std::atexit([] {
            std::error_code ec;
            fs::permissions(keep, fs::perms::owner_all, fs::perm_options::add, ec);
            fs::remove_all(keep, ec);
        });
        return tmpl;
    }();
    return dir;
}

inline std::string path(const std::string& name) { return station() + "/" + name; }

inline void put(const std::string& name, const void* data, std::size_t n) {
    std::ofstream f(path(name), std::ios::binary | std::ios::trunc);
    f.write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
}
inline void put(const std::string& name, const std::string& bytes) { put(name, bytes.data(), bytes.size()); }

// Puts back the example station's file of that name.
inline void restore(const std::string& name) {
    std::error_code ec;
    fs::remove_all(path(name), ec);
    fs::copy_file(fs::path(VK_SOURCE_DIR) / "examples" / "station" / name, path(name),
                  fs::copy_options::overwrite_existing, ec);
}

// Runs the whole program on the simulated PC in the station; returns its exit status.
inline int run(const std::vector<std::string>& args) {
    std::vector<std::string> a = {"vesnokat-sim", "--dir", station()};
    a.insert(a.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : a) argv.push_back(s.data());
    argv.push_back(nullptr);
    // The simulator enters the station directory; the fuzzer's own paths are
    // relative to where it was started, so go back there.
    static const fs::path home = fs::current_path();
    int status = sim::sim_main(static_cast<int>(a.size()), argv.data());
    fs::current_path(home);
    return status;
}

// The keyboard script for raw key bytes, from virtual time `at` ms, `gap` ms apart.
inline std::string key_bytes(const std::uint8_t* data, std::size_t n, std::int64_t at, std::int64_t gap) {
    static const char hex[] = "0123456789ABCDEF";
    std::string s = "@" + std::to_string(at);
    for (std::size_t i = 0; i < n; ++i) {
        s += " x";
        s += hex[data[i] >> 4];
        s += hex[data[i] & 15];
        s += " +" + std::to_string(gap);
    }
    return s;
}

}  // namespace fuzz_station
