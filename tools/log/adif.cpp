// The log as ADIF 3.1.4 (adif_export): each contact becomes one list of
// fields, written as ADI or as ADX.
// In: the contacts with the station's own callsign, the export's options
// Out: the whole ADIF text, and a warning for each record with no
//   callsign, no valid date and time, or a band ADIF does not know
// Called by: vesnokat-log export (tools/log/main.cpp)
//
// ADI is <NAME:LENGTH>value, the length in bytes of the value as written;
// ADX is XML, where the Cyrillic originals go into the _INTL fields beside
// their ASCII forms.
#include <cstdio>

#include "log/logtool.h"
#include "nearend/bands.h"
#include "platform/cp866.h"

namespace logtool {

namespace {

// Exports log records as ADIF in two stages. fields_of turns one record into an ordered list of
// fields, converting text, time and band on the way, and adi or adx then writes that list in its
// own syntax. The two writers share the list, so a new field needs adding only in fields_of.
// Trouble with a record goes into the caller's warnings, and the record is still written with the
// fields that could be made.
struct Field {
    std::string name;
    std::string value;  // ASCII
    std::string intl;   // UTF-8 original of a text field, when it differs
    bool app = false;   // an application-defined field of this program
};

// A string of blanks alone has no first non-blank and gives an empty string. Otherwise "  AB " has
// a = 2 and b = 3, so two characters are kept.
std::string trimmed(const std::string& s) {
    std::size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// Line ends and other control bytes as blanks, so that a value stays on its line.
std::string clean(std::string cp866) {
    // Without the cast, Cyrillic bytes from 0x80 up would be negative where char is signed, and
    // would be blanked as control bytes.
    for (char& c : cp866)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    // Trimming comes after the replacement, so a line end at the tail of a value goes away with
    // the blanks.
    return trimmed(cp866);
}

void add(std::vector<Field>& fs, const char* name, const std::string& value) {
    if (!value.empty()) fs.push_back({name, value, "", false});
}

void add_text(std::vector<Field>& fs, const char* name, const std::string& cp866) {
    std::string s = clean(cp866);
    if (s.empty()) return;
    Field f{name, translit(s), pf::cp866_to_utf8(s), false};
    // Plain ASCII text is the same in both forms; clearing intl keeps adx from writing an _INTL
    // copy of it.
    if (f.intl == f.value) f.intl.clear();
    fs.push_back(f);
}

// The name comes without a prefix. Each writer marks the field as the program's own, so "BAND"
// here cannot collide with the standard BAND.
void add_app(std::vector<Field>& fs, const char* name, const std::string& value) {
    if (!value.empty()) fs.push_back({name, value, "", true});
}

std::vector<Field> fields_of(const Contact& c, std::vector<std::string>& warnings) {
    const vk::CD& r = c.record;
    std::vector<Field> fs;
    std::string nr = "record " + std::to_string(r.number) + ": ";
    std::string call = callsign_ascii(clean(vk::member(r.name)));
    if (call.empty()) warnings.push_back(nr + "no callsign");
    add(fs, "CALL", call);
    if (auto utc = utc_of(vk::member(r.date), vk::member(r.tim))) {
        char date[16], time[8];
        std::snprintf(date, sizeof date, "%04d%02d%02d", utc->tm_year + 1900, utc->tm_mon + 1, utc->tm_mday);
        std::snprintf(time, sizeof time, "%02d%02d", utc->tm_hour, utc->tm_min);
        add(fs, "QSO_DATE", date);
        add(fs, "TIME_ON", time);
    } else {
        warnings.push_back(nr + "no valid date and time (\"" + pf::cp866_to_utf8(clean(vk::member(r.date))) +
                           "\", \"" + pf::cp866_to_utf8(clean(vk::member(r.tim))) +
                           "\"); QSO_DATE and TIME_ON left out");
    }
    std::string typed = clean(vk::member(r.diap));
    std::string band = nearend::band_of_typed(typed);
    add(fs, "BAND", band);
    if (band.empty() && !typed.empty()) {
        warnings.push_back(nr + "band \"" + pf::cp866_to_utf8(typed) +
                           "\" is no ADIF band; BAND left out, the typed text kept in APP_VESNOKAT_BAND");
        add_app(fs, "BAND", translit(typed));
    }
    add(fs, "MODE", "RTTY");
    add(fs, "RST_SENT", translit(clean(vk::member(r.rs1))));
    add(fs, "RST_RCVD", translit(clean(vk::member(r.rs2))));
    add_text(fs, "NAME", vk::member(r.namkor));
    add_text(fs, "QTH", vk::member(r.qth));
    add_text(fs, "NOTES", vk::member(r.category));
    add_text(fs, "COMMENT", vk::member(r.infor));
    // What a confirmation service checks an upload against.
    add(fs, "STATION_CALLSIGN", c.own_call);
    add(fs, "OPERATOR", c.own_call);
    add_app(fs, "NR", std::to_string(r.number));
    return fs;
}

// The length counts bytes, not letters, so value must already be in its final encoding: "Юра" in
// UTF-8 has length 6. The blank after the value lies outside that length.
void adi_field(std::string& out, const std::string& name, const std::string& value) {
    out += '<' + name + ':' + std::to_string(value.size()) + '>' + value + ' ';
}

// One pass over the input, so the '&' of an entity just written is not escaped again.
std::string xml(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

void adx_field(std::string& out, const std::string& name, const std::string& value) {
    out += "      <" + name + '>' + xml(value) + "</" + name + ">\n";
}

std::string adi(const std::vector<Contact>& log, const AdifOptions& o, std::vector<std::string>& warnings) {
    // Header text is free, but a '<' would open a field.
    std::string source;
    for (char c : o.source)
        if (c >= 0x20 && c < 0x7F && c != '<' && c != '>') source += c;
    std::string out = "QSO log " + source + " exported by vesnokat-log\n";
    adi_field(out, "ADIF_VER", "3.1.4");
    adi_field(out, "PROGRAMID", "VESNOKAT");
    adi_field(out, "PROGRAMVERSION", VESNOKAT_VERSION);
    out += "\n<EOH>\n";
    for (const Contact& r : log) {
        for (const Field& f : fields_of(r, warnings)) {
            const std::string& v = o.utf8 && !f.intl.empty() ? f.intl : f.value;
            adi_field(out, f.app ? "APP_VESNOKAT_" + f.name : f.name, v);
        }
        out += "<EOR>\n";
    }
    return out;
}

std::string adx(const std::vector<Contact>& log, std::vector<std::string>& warnings) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ADX>\n  <HEADER>\n";
    out += "    <ADIF_VER>3.1.4</ADIF_VER>\n    <PROGRAMID>VESNOKAT</PROGRAMID>\n";
    out += "    <PROGRAMVERSION>" VESNOKAT_VERSION "</PROGRAMVERSION>\n  </HEADER>\n  <RECORDS>\n";
    for (const Contact& r : log) {
        out += "    <RECORD>\n";
        for (const Field& f : fields_of(r, warnings)) {
            if (f.app) {
                out += "      <APP PROGRAMID=\"VESNOKAT\" FIELDNAME=\"" + f.name + "\">" + xml(f.value) + "</APP>\n";
                continue;
            }
            adx_field(out, f.name, f.value);
            if (!f.intl.empty()) adx_field(out, f.name + "_INTL", f.intl);
        }
        out += "    </RECORD>\n";
    }
    out += "  </RECORDS>\n</ADX>\n";
    return out;
}

}  // namespace

std::string adif_export(const std::vector<Contact>& log, const AdifOptions& o, std::vector<std::string>& warnings) {
    return o.adx ? adx(log, warnings) : adi(log, o, warnings);
}

}  // namespace logtool
