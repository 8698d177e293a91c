// The log as ADIF 3.1.4 (the ADI form): a header, then one record per
// contact with every field written as <NAME:LENGTH>value, the length in
// bytes of the value as written.
#include <cstdio>

#include "log/logtool.h"
#include "platform/cp866.h"

namespace logtool {

namespace {

std::string trimmed(const std::string& s) {
    std::size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

void field(std::string& out, const char* name, const std::string& value) {
    if (value.empty()) return;
    out += '<';
    out += name;
    out += ':';
    out += std::to_string(value.size());
    out += '>';
    out += value;
    out += ' ';
}

// A text member for a plain field: ASCII, or UTF-8 where asked for; line
// ends and other control bytes as blanks, so that a record stays on its line.
std::string text(const std::string& cp866, const AdifOptions& o) {
    std::string s = cp866;
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    s = trimmed(s);
    if (!o.utf8) return translit(s);
    return pf::cp866_to_utf8(s);
}

std::string ascii(const std::string& cp866) {
    std::string s = translit(cp866);
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    return trimmed(s);
}

}  // namespace

std::string adif_export(const std::vector<vk::CD>& log, const AdifOptions& o, std::vector<std::string>& warnings) {
    // Header text is free, but a '<' would open a field.
    std::string source;
    for (char c : o.source)
        if (c >= 0x20 && c < 0x7F && c != '<' && c != '>') source += c;
    std::string out = "QSO log " + source + " exported by vesnokat-log\n";
    field(out, "ADIF_VER", "3.1.4");
    field(out, "PROGRAMID", "VESNOKAT");
    field(out, "PROGRAMVERSION", VESNOKAT_VERSION);
    out += "\n<EOH>\n";
    for (const vk::CD& r : log) {
        std::string nr = "record " + std::to_string(r.number) + ": ";
        std::string call = callsign_ascii(trimmed(vk::member(r.name)));
        if (call.empty()) warnings.push_back(nr + "no callsign");
        field(out, "CALL", call);
        if (auto utc = utc_of(vk::member(r.date), vk::member(r.tim))) {
            char date[16], time[8];
            std::snprintf(date, sizeof date, "%04d%02d%02d", utc->tm_year + 1900, utc->tm_mon + 1, utc->tm_mday);
            std::snprintf(time, sizeof time, "%02d%02d", utc->tm_hour, utc->tm_min);
            field(out, "QSO_DATE", date);
            field(out, "TIME_ON", time);
        } else {
            warnings.push_back(nr + "no valid date and time (\"" + pf::cp866_to_utf8(trimmed(vk::member(r.date))) +
                               "\", \"" + pf::cp866_to_utf8(trimmed(vk::member(r.tim))) + "\"); QSO_DATE and TIME_ON left out");
        }
        std::string typed = trimmed(vk::member(r.diap));
        std::string band = adif_band(typed);
        field(out, "BAND", band);
        if (band.empty() && !typed.empty()) {
            warnings.push_back(nr + "band \"" + pf::cp866_to_utf8(typed) +
                               "\" is no ADIF band; BAND left out, the typed text kept in APP_VESNOKAT_BAND");
            field(out, "APP_VESNOKAT_BAND", ascii(typed));
        }
        field(out, "MODE", "RTTY");
        field(out, "RST_SENT", ascii(vk::member(r.rs1)));
        field(out, "RST_RCVD", ascii(vk::member(r.rs2)));
        field(out, "NAME", text(vk::member(r.namkor), o));
        field(out, "QTH", text(vk::member(r.qth), o));
        field(out, "NOTES", text(vk::member(r.category), o));
        field(out, "COMMENT", text(vk::member(r.infor), o));
        field(out, "APP_VESNOKAT_NR", std::to_string(r.number));
        out += "<EOR>\n";
    }
    return out;
}

}  // namespace logtool
