// Test support: a scratch station directory and one run of vesnokat-sim in it,
// with every output read back.
#pragma once
#include <map>
#include <string>
#include <vector>

namespace testkit {

// A file's bytes (empty if it cannot be read).
std::string slurp(const std::string& path);
// A word for sh -c, in single quotes.
std::string shell_quote(const std::string& s);

// A fresh directory under the build tree, removed when the object goes.
class Station {
public:
    // Starts from a copy of examples/station unless empty is true.
    explicit Station(bool empty = false);
    ~Station();
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    const std::string& dir() const { return dir_; }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    // Writes bytes as they are (no line-end translation).
    void write(const std::string& name, const std::string& bytes) const;
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;
    void remove(const std::string& name) const;
    // A VESNOKAT.CFG from eleven (or any number of) lines, CP866 from UTF-8, CR LF ends.
    void config(const std::vector<std::string>& utf8_lines, bool last_line_end = true) const;

private:
    std::string dir_;
};

struct Run {
    int status = -1;
    std::vector<std::string> screen;               // 25 rows, UTF-8
    std::vector<std::vector<int>> attrs;           // 25 x 80
    std::vector<std::string> events;               // "TIME KIND VALUE"
    std::map<std::string, std::string> state;
    std::string stderr_text;
    std::string out_dir;                           // where the outputs are, for --tx and the like

    // Row r from column c, n cells (UTF-8).
    std::string text(int r, int c, int n) const;
    int attr(int r, int c) const { return attrs.at(r).at(c); }
    // Events of one kind ("MCR", "TONE", "BORDER", "EXIT") as "TIME VALUE".
    std::vector<std::string> of(const std::string& kind) const;
    std::string file(const std::string& name) const;  // an extra output in out_dir
};

// Runs vesnokat-sim --dir station with the given extra arguments and asks for
// --screen, --attrs, --events and --state. Extra outputs named "%NAME" in
// args are put into the run's output directory (read them with Run::file).
Run run_sim(const Station& st, const std::vector<std::string>& args);
// The same run as a user without privileges, for files whose permissions
// must refuse it: root opens any file whatever its mode.
Run run_sim_unprivileged(const Station& st, const std::vector<std::string>& args);

// The same run under a file-size limit of `bytes` (prlimit --fsize): every
// file the run writes meets it, as on a disk that is full from there on.
Run run_sim_with_file_limit(const Station& st, std::size_t bytes, const std::vector<std::string>& args);

// The raw command: status and stderr only.
int run_command(const std::vector<std::string>& argv, std::string* err = nullptr, std::string* out = nullptr);

std::string cp866(const std::string& utf8);
std::string utf8(const std::string& cp866_bytes);

}  // namespace testkit
