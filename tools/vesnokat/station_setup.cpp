// A new station directory, made from the example station. In: the --dir
// the program was given, where the program itself lies; out: the directory
// made and where it came from. Called by main before it enters the station
// directory. Where the example station lies is set by tools/vesnokat/tool.cmake.
#include "vesnokat/station_setup.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace vesnokat_cli {

namespace {

// Where the example station should be for this program, found or not.
fs::path example_station_place() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    fs::path bin = exe.parent_path();
    if (fs::equivalent(bin, VESNOKAT_BUILD_DIR, ec)) return VESNOKAT_SOURCE_STATION;
    return (bin / VESNOKAT_STATION_FROM_BINDIR).lexically_normal();
}

}  // namespace

std::string example_station() {
    fs::path p = example_station_place();
    std::error_code ec;
    return !p.empty() && fs::is_directory(p, ec) ? p.string() : "";
}

bool make_station_if_missing(const std::string& dir, std::string& made_from, std::string& error) {
    made_from.clear();
    std::error_code ec;
    fs::path d = fs::path(dir).lexically_normal();
    if (!d.empty() && !d.has_filename()) d = d.parent_path();  // "new/" is "new"
    if (d.empty() || fs::symlink_status(d, ec).type() != fs::file_type::not_found)
        return true;  // something is there: entering it says what is wrong with it
    const std::string what = "cannot make the station directory " + dir + ": ";
    fs::path parent = fs::absolute(d, ec).parent_path();
    if (!fs::is_directory(parent, ec)) {
        error = what + "there is no directory " + parent.string() + " to make it in";
        return false;
    }
    std::string from = example_station();
    if (from.empty()) {
        error = what + "no example station at " + example_station_place().string();
        return false;
    }
    if (!fs::create_directory(d, ec)) {
        if (!ec) return true;  // made by someone else in the meantime: theirs
        error = what + ec.message();
        return false;
    }
    fs::copy(from, d, fs::copy_options::recursive, ec);
    // The copies are the user's to edit, whatever the installed files allow.
    for (auto it = fs::recursive_directory_iterator(d, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        fs::perms add = it->is_directory() ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write;
        fs::permissions(it->path(), add, fs::perm_options::add, ec);
    }
    if (ec) {
        error = what + ec.message();
        std::error_code ignored;
        fs::remove_all(d, ignored);
        return false;
    }
    made_from = from;
    return true;
}

}  // namespace vesnokat_cli
