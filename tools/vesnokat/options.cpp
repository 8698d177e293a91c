// The command line of vesnokat: one table gives every option, its
// argument, its help line and what it sets.
#include <functional>
#include <vector>

#include "platform/host/line_registry.h"
#include "vesnokat/vesnokat.h"

namespace front {

namespace {

struct Opt {
    const char* name;
    const char* arg;  // nullptr for a flag
    const char* help;
    std::function<bool(Options&, const std::string&, std::string&)> set;
};

const std::vector<Opt>& table() {
    static const std::vector<Opt> t = {
        {"--dir", "DIR", "run in the station directory DIR (default: the current directory)",
         [](Options& o, const std::string& v, std::string&) { o.dir = v; return true; }},
        {"--line", "SPEC", "the modem line, one of the lines below (default: demo)",
         [](Options& o, const std::string& v, std::string&) { o.line = v; return true; }},
        {"--speaker", "KIND", "the monitor speaker: console, audio or off (default: the best that works)",
         [](Options& o, const std::string& v, std::string& e) {
             if (v != "console" && v != "audio" && v != "off") return e = "bad value for --speaker: " + v, false;
             o.speaker = v;
             return true;
         }},
        {"--key-log", "FILE", "write every key code the program reads to FILE, one per line",
         [](Options& o, const std::string& v, std::string&) { o.key_log = v; return true; }},
        {"--mcr-log", "FILE", "write every modem-control write to FILE as \"MICROSECONDS VALUE\"",
         [](Options& o, const std::string& v, std::string&) { o.mcr_log = v; return true; }},
        {"--help", nullptr, "show this help and end",
         [](Options& o, const std::string&, std::string&) { o.help = true; return true; }},
        {"--version", nullptr, "show the version and end",
         [](Options& o, const std::string&, std::string&) { o.version = true; return true; }},
    };
    return t;
}

}  // namespace

bool parse_options(int argc, char** argv, Options& o, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        std::string value;
        bool inline_value = false;
        if (auto eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = a.substr(eq + 1);
            a = a.substr(0, eq);
            inline_value = true;
        }
        const Opt* opt = nullptr;
        for (const Opt& x : table())
            if (a == x.name) opt = &x;
        if (!opt) {
            error = "unknown argument " + std::string(argv[i]) + " (see --help)";
            return false;
        }
        if (opt->arg && !inline_value) {
            if (i + 1 >= argc) {
                error = std::string(opt->name) + " needs " + opt->arg;
                return false;
            }
            value = argv[++i];
        } else if (!opt->arg && inline_value) {
            error = std::string(opt->name) + " takes no value";
            return false;
        }
        std::string e;
        if (!opt->set(o, value, e)) {
            error = e.empty() ? "bad value for " + std::string(opt->name) + ": " + value : e;
            return false;
        }
    }
    return true;
}

std::string help_text() {
    std::string s = "Usage: vesnokat [OPTION]...\nThe RTTY terminal, run in a station directory.\n\n";
    for (const Opt& x : table()) {
        std::string head = std::string("  ") + x.name + (x.arg ? std::string(" ") + x.arg : "");
        if (head.size() < 24) head.resize(24, ' ');
        s += head + " " + x.help + "\n";
    }
    s += "\nLines (--line):\n" + host::line_help();
    s += "\nExit status: 1 for Esc and the exit question, 0 or 1 where the station files\n"
         "say so, 2 for a bad command line or a line that cannot be used.\n";
    return s;
}

}  // namespace front
