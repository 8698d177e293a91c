// The Hamlib connection (rig_link.h): --rig parsed and written back,
// Hamlib's trace silenced, and Hamlib's calls on one RIG.
// In: the --rig value, the calls of the rig thread or the simulator
// Out: Hamlib's calls on one RIG and their answers as text a user can act
//   on
// Called by: host/rig.cpp, tools/sim/rig_sim.cpp, host/ptt.cpp, the options
//   (tools/vesnokat/options.cpp, tools/sim/options.cpp)
#include "host/rig_link.h"

#include <hamlib/rig.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace host {

namespace {

int quiet_hamlib(enum rig_debug_level_e, rig_ptr_t, const char*, va_list) { return 0; }

bool whole_number(const std::string& s, long lo, long hi, long& out) {
    if (s.empty() || s.size() > 9) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    out = std::strtol(s.c_str(), nullptr, 10);
    return out >= lo && out <= hi;
}

// A command that waits no longer than this for its answer: a rig that does
// not answer is noticed within it, and its link opened again later.
constexpr int kTimeoutMs = 1000;

}  // namespace

void silence_hamlib() {
    rig_set_debug(RIG_DEBUG_NONE);
    rig_set_debug_callback(quiet_hamlib, nullptr);
}

std::string hamlib_reason(int e) {
    std::string text = rigerror(e);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    std::size_t line = text.rfind('\n');
    return line == std::string::npos ? text : text.substr(line + 1);
}

bool parse_rig_spec(const std::string& v, RigSpec& out, std::string& error) {
    const std::string usage = " (none, or MODEL:PORT[:SPEED] with MODEL a Hamlib rig number: 2:127.0.0.1:4532 for "
                              "rigctld, 3073:/dev/ttyUSB0:19200 for a rig on a serial port)";
    out = RigSpec{};
    if (v == "none") return true;
    const std::size_t colon = v.find(':');
    long model;
    if (!whole_number(v.substr(0, colon), 1, 999999, model)) return error = "bad value for --rig: " + v + usage, false;
    out.model = model;
    if (colon == std::string::npos) return true;
    out.port = v.substr(colon + 1);
    // A device path may end in its speed; HOST:PORT ends in the network port.
    if (!out.port.empty() && out.port[0] == '/') {
        const std::size_t last = out.port.rfind(':');
        if (last != std::string::npos) {
            long speed;
            if (!whole_number(out.port.substr(last + 1), 50, 4000000, speed))
                return error = "bad value for --rig: " + v + usage, false;
            out.speed = static_cast<int>(speed);
            out.port.resize(last);
        }
    }
    if (out.port.empty()) return error = "bad value for --rig: " + v + usage, false;
    return true;
}

std::string rig_spec_text(const RigSpec& spec) {
    if (spec.none()) return "none";
    std::string s = std::to_string(spec.model);
    if (!spec.port.empty()) s += ":" + spec.port;
    if (spec.speed > 0) s += ":" + std::to_string(spec.speed);
    return s;
}

RigLink::RigLink(const RigSpec& spec) {
    name_ = "the rig (Hamlib model " + std::to_string(spec.model) + ")" + (spec.port.empty() ? "" : " on " + spec.port);
    silence_hamlib();
    rig_ = rig_init(static_cast<rig_model_t>(spec.model));
    if (!rig_) return;
    hamlib_port_t& port = rig_->state.rigport;
    if (!spec.port.empty()) std::strncpy(port.pathname, spec.port.c_str(), HAMLIB_FILPATHLEN - 1);
    if (spec.speed > 0) port.parm.serial.rate = spec.speed;
    // One try, a second at most: the rig thread tries again itself, and a
    // command to a rig that is gone must not hold push-to-talk's turn long.
    if (port.timeout <= 0 || port.timeout > kTimeoutMs) port.timeout = kTimeoutMs;
    port.retry = 0;
    // Push-to-talk through the rig's own commands, where its caps name no
    // other way (Hamlib's dummy rig among them).
    if (rig_->state.pttport.type.ptt == RIG_PTT_NONE) rig_->state.pttport.type.ptt = RIG_PTT_RIG;
}

RigLink::~RigLink() {
    close();
    if (rig_) rig_cleanup(rig_);
}

bool RigLink::failed(int code, const char* what, std::string& why) {
    why = name_ + " " + what + ": " + hamlib_reason(code);
    const int e = code < 0 ? -code : code;
    refused_ = e == RIG_EINVAL || e == RIG_ENIMPL || e == RIG_ERJCTED || e == RIG_ENAVAIL || e == RIG_ENTARGET ||
               e == RIG_EARG || e == RIG_EVFO || e == RIG_EDOM;
    return false;
}

bool RigLink::open(std::string& why) {
    if (!rig_) return why = name_ + ": Hamlib knows no such rig model", false;
    if (open_) return true;
    const int e = rig_open(rig_);
    if (e != RIG_OK) return failed(e, "cannot be reached", why);
    open_ = true;
    // Hamlib keeps what it read for a while and would answer from that.
    rig_set_cache_timeout_ms(rig_, HAMLIB_CACHE_ALL, 0);
    return true;
}

void RigLink::close() {
    if (open_) rig_close(rig_);
    open_ = false;
}

bool RigLink::read(nearend::Dial& d, std::string& why) {
    if (!open_) return why = name_ + " is not open", false;
    freq_t f = 0;
    int e = rig_get_freq(rig_, RIG_VFO_CURR, &f);
    if (e != RIG_OK) return failed(e, "did not give its frequency", why);
    rmode_t mode = RIG_MODE_NONE;
    pbwidth_t width = 0;
    e = rig_get_mode(rig_, RIG_VFO_CURR, &mode, &width);
    // A rig that cannot tell its mode still has its dial: no sideband, then.
    if (e != RIG_OK && e != -RIG_ENIMPL && e != -RIG_ENAVAIL) return failed(e, "did not give its mode", why);
    if (!(f > 0)) return why = name_ + " gave no frequency", false;
    d.hz = f;
    d.mode = e == RIG_OK ? rig_strrmode(mode) : "";
    return true;
}

bool RigLink::set_dial(double hz, std::string& why) {
    if (!open_) return why = name_ + " is not open", false;
    const int e = rig_set_freq(rig_, RIG_VFO_CURR, hz);
    return e == RIG_OK || failed(e, "did not take the frequency", why);
}

bool RigLink::set_mode(const std::string& mode, std::string& why) {
    if (!open_) return why = name_ + " is not open", false;
    const rmode_t m = rig_parse_mode(mode.c_str());
    if (m == RIG_MODE_NONE) return why = "Hamlib knows no mode " + mode, false;
    const int e = rig_set_mode(rig_, RIG_VFO_CURR, m, rig_passband_normal(rig_, m));
    return e == RIG_OK || failed(e, "did not take the mode", why);
}

bool RigLink::set_ptt(bool on, std::string& why) {
    if (!open_) return why = name_ + " is not open", false;
    const int e = rig_set_ptt(rig_, RIG_VFO_CURR, on ? RIG_PTT_ON : RIG_PTT_OFF);
    return e == RIG_OK || failed(e, on ? "did not take push-to-talk on" : "did not take push-to-talk off", why);
}

}  // namespace host
