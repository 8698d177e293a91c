// The real program in a detached tmux session of its own, for the tests
// that drive it as a user would: keys sent as tmux key names, the screen
// read back with capture-pane, the terminal's modes compared before and
// after the program.
#pragma once
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/simrun.h"

namespace testkit {

class TmuxSession {
public:
    // Runs vesnokat with args in the station directory in a w x h terminal;
    // through `wrapper` where one is given (prlimit --fsize=N --).
    TmuxSession(const Station& st, const std::vector<std::string>& args, int w = 80, int h = 25,
                const std::string& term = "tmux-256color", const std::vector<std::string>& wrapper = {}) {
        static int n = 0;
        name_ = "vkhost" + std::to_string(getpid()) + "x" + std::to_string(n++);
        dir_ = st.dir() + ".tmux";
        std::filesystem::create_directories(dir_);
        std::string cmd = "ulimit -c 0; stty -a >" + quote("stty.before") + "; ";
        for (const auto& a : wrapper) cmd += shell_quote(a) + " ";
        cmd += shell_quote(VK_PROGRAM_PATH);
        for (const auto& a : args) cmd += " " + shell_quote(a);
        cmd += " 2>" + quote("stderr") + "; echo $? >" + quote("status.tmp") + "; stty -a >" + quote("stty.after") +
               "; mv " + quote("status.tmp") + " " + quote("status") + "; exec sleep 600";
        tmux({"-f", "/dev/null", "new-session", "-d", "-x", std::to_string(w), "-y", std::to_string(h), "-s", name_, "-c",
              st.dir(), "env LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=" + term + " sh -c " + shell_quote(cmd)});
    }
    ~TmuxSession() {
        tmux({"kill-server"});
        std::filesystem::remove_all(dir_);
    }
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    int tmux(const std::vector<std::string>& a, std::string* out = nullptr) {
        std::vector<std::string> argv = {"/usr/bin/tmux", "-L", name_};
        argv.insert(argv.end(), a.begin(), a.end());
        return run_command(argv, nullptr, out);
    }
    // Keys by tmux key name (F1, S-F1, C-F1, M-F1, Home, NPage, Escape, ...).
    void keys(const std::vector<std::string>& k) {
        std::vector<std::string> a = {"send-keys", "-t", name_};
        a.insert(a.end(), k.begin(), k.end());
        tmux(a);
    }
    // Text typed as it stands (UTF-8).
    void type(const std::string& text) { tmux({"send-keys", "-t", name_, "-l", text}); }
    void resize(int w, int h) {
        tmux({"resize-window", "-t", name_, "-x", std::to_string(w), "-y", std::to_string(h)});
    }
    // The screen, one UTF-8 string per row; with escapes, the attributes too.
    std::vector<std::string> screen(bool escapes = false) {
        std::string out;
        std::vector<std::string> a = {"capture-pane", "-p", "-N", "-t", name_};
        if (escapes) a.push_back("-e");
        tmux(a, &out);
        std::vector<std::string> rows;
        std::size_t pos = 0;
        while (pos < out.size()) {
            std::size_t e = out.find('\n', pos);
            if (e == std::string::npos) e = out.size();
            rows.push_back(out.substr(pos, e - pos));
            pos = e + 1;
        }
        return rows;
    }
    std::string all_text() {
        std::string s;
        for (auto& r : screen()) s += r + "\n";
        return s;
    }
    std::string display(const std::string& fmt) {
        std::string out;
        tmux({"display-message", "-p", "-t", name_, fmt}, &out);
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }
    // Waits until pred holds; false after timeout_ms.
    bool wait(const std::function<bool()>& pred, int timeout_ms) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (std::chrono::steady_clock::now() < until) {
            if (pred()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return pred();
    }
    bool wait_text(const std::string& utf8, int timeout_ms) {
        return wait([&] { return all_text().find(utf8) != std::string::npos; }, timeout_ms);
    }
    // The program's process: the child of the pane's shell.
    pid_t program_pid() {
        std::string shell = display("#{pane_pid}");
        std::string kids = slurp("/proc/" + shell + "/task/" + shell + "/children");
        return kids.empty() ? 0 : static_cast<pid_t>(std::stol(kids));
    }
    bool ended() { return std::filesystem::exists(dir_ + "/status"); }
    // The exit status once the program has ended, -1 if it has not in time.
    int status(int timeout_ms = 10000) {
        if (!wait([&] { return ended(); }, timeout_ms)) return -1;
        return std::stoi(slurp(dir_ + "/status"));
    }
    std::string file(const std::string& name) { return slurp(dir_ + "/" + name); }
    std::string path(const std::string& name) { return dir_ + "/" + name; }

private:
    std::string quote(const std::string& name) { return shell_quote(dir_ + "/" + name); }
    std::string name_, dir_;
};

}  // namespace testkit
