#include "support/simrun.h"

#include <atomic>
#include <fcntl.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/cp866.h"

// POSIX leaves this declaration to the program. Passing environ on hands the child the test's own
// environment, including a TZ set just before.
extern char** environ;

namespace testkit {

namespace fs = std::filesystem;

namespace {
// Numbers the scratch names of stations and commands alike. The process id in the same names keeps
// test programs that run side by side apart.
std::atomic<int> counter{0};

// A final newline adds no empty last line: "a\nb\n" gives two lines, and an empty text gives none.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::string line;
    std::istringstream s(text);
    while (std::getline(s, line)) out.push_back(line);
    return out;
}
}  // namespace

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    // A file of /proc whose process ends while it is read fails the read
    // (ESRCH), which the stream throws: what was read is all there is.
    try {
        s << f.rdbuf();
    } catch (const std::ios_base::failure&) {
    }
    return s.str();
}

// A quote inside the word closes the string, adds an escaped quote and opens it again: a'b becomes
// 'a'\''b'.
std::string shell_quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

Station::Station(bool empty) {
    fs::path base = fs::path(VK_BINARY_DIR) / "test-stations";
    fs::create_directories(base);
    dir_ = (base / ("st-" + std::to_string(::getpid()) + "-" + std::to_string(counter++))).string();
    // Process ids come round again, so a directory left by a run that was killed may have the same
    // name.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    if (!empty) fs::copy(fs::path(VK_SOURCE_DIR) / "examples" / "station", dir_, fs::copy_options::recursive);
}

Station::~Station() {
    // The calls below report through ec instead of throwing, because an exception leaving a
    // destructor would end the test program.
    std::error_code ec;
    // A test may have taken away the directory's permissions; without them its contents could not
    // be removed.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
    fs::remove_all(dir_ + ".out", ec);
}

void Station::write(const std::string& name, const std::string& bytes) const {
    std::ofstream f(path(name), std::ios::binary | std::ios::trunc);
    f << bytes;
}

std::string Station::read(const std::string& name) const { return slurp(path(name)); }
bool Station::exists(const std::string& name) const { return fs::exists(path(name)); }
void Station::remove(const std::string& name) const { fs::remove(path(name)); }

void Station::config(const std::vector<std::string>& utf8_lines, bool last_line_end) const {
    std::string bytes;
    for (std::size_t i = 0; i < utf8_lines.size(); ++i) {
        bytes += cp866(utf8_lines[i]);
        // With last_line_end false only the last line loses its CR LF: {"a", "b"} gives "a\r\nb".
        if (i + 1 < utf8_lines.size() || last_line_end) bytes += "\r\n";
    }
    write("VESNOKAT.CFG", bytes);
}

std::string cp866(const std::string& u) {
    std::string out;
    pf::utf8_to_cp866(u, out);
    return out;
}

std::string utf8(const std::string& b) { return pf::cp866_to_utf8(b); }

// Returns the child's exit status, 128 plus the signal number if a signal ended it (139 for signal
// 11), or -1 if it could not be started. No shell is involved and PATH is not searched, so argv[0]
// must be a path.
int run_command(const std::vector<std::string>& argv, std::string* err, std::string* out) {
    std::string tag = fs::path(VK_BINARY_DIR).string() + "/test-stations/cmd-" + std::to_string(::getpid()) + "-" +
                      std::to_string(counter++);
    fs::create_directories(fs::path(tag).parent_path());
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    // Output goes to files, not pipes, so a child that writes much to both streams cannot block
    // while the parent waits.
    posix_spawn_file_actions_addopen(&fa, 1, (tag + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, (tag + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> args;
    // The pointers lead into argv's own strings, which outlive the call; the list must end with a
    // null pointer.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    int status = -1;
    if (rc == 0) {
        int ws;
        waitpid(pid, &ws, 0);
        status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    }
    // A sanitizer report in a child fails the test whatever the child's status.
    std::string child_err = slurp(tag + ".err");
    // The undefined-behaviour sanitizer prints "runtime error:" and by default carries on, so the
    // status alone could still be 0.
    if (child_err.find("Sanitizer") != std::string::npos || child_err.find("runtime error:") != std::string::npos)
        ADD_FAILURE() << argv[0] << " reported a fault:\n" << child_err;
    if (err) *err = child_err;
    if (out) *out = slurp(tag + ".out");
    fs::remove(tag + ".out");
    fs::remove(tag + ".err");
    return status;
}

namespace {
Run run_sim_as(const Station& st, const std::vector<std::string>& args, const std::vector<std::string>& prefix);
}

Run run_sim(const Station& st, const std::vector<std::string>& args) { return run_sim_as(st, args, {}); }

Run run_sim_unprivileged(const Station& st, const std::vector<std::string>& args) {
    if (::geteuid() != 0) return run_sim_as(st, args, {});
    fs::remove_all(st.dir() + ".out");  // outputs of an earlier run belong to root
    fs::create_directories(st.dir() + ".out");
    // The other user has to create the output files here. The station's own permissions stay as
    // the test set them.
    fs::permissions(st.dir() + ".out", fs::perms::all);
    return run_sim_as(st, args, {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
}

Run run_sim_with_file_limit(const Station& st, std::size_t bytes, const std::vector<std::string>& args) {
    return run_sim_as(st, args, {"/usr/bin/prlimit", "--fsize=" + std::to_string(bytes), "--"});
}

namespace {
Run run_sim_as(const Station& st, const std::vector<std::string>& args, const std::vector<std::string>& prefix) {
    Run r;
    r.out_dir = st.dir() + ".out";
    fs::create_directories(r.out_dir);
    std::vector<std::string> argv = prefix;
    argv.insert(argv.end(), {VK_SIM_PATH, "--dir", st.dir(),
                                     "--screen", r.out_dir + "/screen", "--attrs", r.out_dir + "/attrs",
                                     "--events", r.out_dir + "/events", "--state", r.out_dir + "/state"});
    for (const auto& a : args) {
        // "%tx" becomes the path of tx in the output directory; a lone "%" is passed on as it is.
        if (a.size() > 1 && a[0] == '%') argv.push_back(r.out_dir + "/" + a.substr(1));
        else argv.push_back(a);
    }
    r.status = run_command(argv, &r.stderr_text);
    r.screen = lines_of(slurp(r.out_dir + "/screen"));
    for (const auto& line : lines_of(slurp(r.out_dir + "/attrs"))) {
        std::vector<int> row;
        std::istringstream s(line);
        std::string hex;
        while (s >> hex) row.push_back(std::stoi(hex, nullptr, 16));
        r.attrs.push_back(row);
    }
    r.events = lines_of(slurp(r.out_dir + "/events"));
    for (const auto& line : lines_of(slurp(r.out_dir + "/state"))) {
        // Splits at the first '=', so a value may contain more of them.
        auto eq = line.find('=');
        if (eq != std::string::npos) r.state[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return r;
}
}  // namespace

// Counts one cell for each code point, not byte, so Cyrillic text keeps its columns. A row that
// ends early gives a shorter string, and a row number out of range throws.
std::string Run::text(int r, int c, int n) const {
    const std::string& row = screen.at(r);
    // Walk UTF-8 code points to the column.
    std::size_t i = 0;
    int col = 0;
    std::string out;
    while (i < row.size() && col < c + n) {
        std::size_t start = i;
        pf::utf8_next(row, i);
        if (col >= c) out += row.substr(start, i - start);
        ++col;
    }
    return out;
}

std::vector<std::string> Run::of(const std::string& kind) const {
    std::vector<std::string> out;
    for (const auto& e : events) {
        auto sp = e.find(' ');
        if (sp == std::string::npos) continue;
        auto sp2 = e.find(' ', sp + 1);
        // For "2000.000 EXIT 1" and kind EXIT the result is "2000.000 1". Without a value sp2 is
        // npos, the length becomes huge and compare cuts it at the end of the line.
        if (e.compare(sp + 1, sp2 - sp - 1, kind) == 0)
            out.push_back(e.substr(0, sp) + (sp2 == std::string::npos ? "" : e.substr(sp2)));
    }
    return out;
}

std::string Run::file(const std::string& name) const { return slurp(out_dir + "/" + name); }

}  // namespace testkit
