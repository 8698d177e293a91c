// vesnokat-log: the log listed, searched and exported as ADIF outside the terminal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <set>
#include <sstream>

#include "log/log_fixture.h"
#include "nearend/bands.h"

namespace {

using testkit::run_command;
using testkit::Station;

// What one run of the log tool left: its exit status and both output streams, kept apart so that
// warnings can be checked without touching the exported data.
struct Out {
    int status;
    std::string out, err;
};

// Runs the log tool in the given time zone. TZ is set in the test process and inherited by the
// child; it is set anew on each call, so a zone chosen by one test doesn't carry over into the
// next.
Out tool(std::vector<std::string> args, const char* tz = "UTC0") {
    setenv("TZ", tz, 1);
    // args is taken by value because the program's path is put in front of it here.
    args.insert(args.begin(), VK_LOG_TOOL_PATH);
    Out o;
    o.status = run_command(args, &o.err, &o.out);
    return o;
}

// The tool run in a directory, on its default files there.
Out tool_in(const std::string& dir, const std::vector<std::string>& args) {
    std::string cmd = "cd " + testkit::shell_quote(dir) + " && exec " + testkit::shell_quote(VK_LOG_TOOL_PATH);
    for (const auto& a : args) cmd += " " + testkit::shell_quote(a);
    Out o;
    o.status = run_command({"/bin/sh", "-c", cmd}, &o.err, &o.out);
    return o;
}

std::string today() {
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    char s[16];
    std::strftime(s, sizeof s, "%Y-%m-%d", &t);
    return s;
}

// The number columns of a listing's rows, and the file headings between them.
std::vector<std::string> listed(const std::string& out) {
    std::vector<std::string> rows;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.size() > 5 && line[5] == '|') rows.push_back(line.substr(0, 6));
        else if (!line.empty() && line.back() == ':') rows.push_back(line);
    return rows;
}

// A strict ADI reader: header text up to the first '<', then fields
// <NAME:LENGTH[:TYPE]> with exactly LENGTH bytes of value, <EOH>, and
// records ended by <EOR>. Anything malformed fails the test.
struct Adif {
    // Field names are stored in upper case, so lookups don't depend on how the export spells them.
    std::map<std::string, std::string> header;
    std::vector<std::map<std::string, std::string>> records;
};

// Reads a whole export and returns what it could parse. Faults are reported with EXPECT or
// ADD_FAILURE followed by break, since the ASSERT macros cannot be used in a function that returns
// a value.
Adif parse_adif(const std::string& s) {
    Adif a;
    // Skips the header text. With no '<' at all, i is npos, the loop never runs and the check for
    // <EOH> at the end fails the test.
    std::size_t i = s.find('<');
    EXPECT_NE(i, 0u) << "an ADI file starts with header text";
    bool in_header = true;
    std::map<std::string, std::string> rec;
    // At the top of each round i stands on a '<'. For "<CALL:6>UA9XYZ " close is at offset 7, the
    // value takes offsets 8 to 13, and next is 14, the blank.
    while (i != std::string::npos && i < s.size()) {
        std::size_t close = s.find('>', i);
        if (close == std::string::npos) {
            ADD_FAILURE() << "unclosed data specifier at " << i;
            break;
        }
        std::string specifier = s.substr(i + 1, close - i - 1);
        std::string upper;
        for (char c : specifier) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // The first byte after the tag or, for a field, after its value; each branch sets it.
        std::size_t next;
        if (upper == "EOH") {
            EXPECT_TRUE(in_header);
            in_header = false;
            next = close + 1;
        } else if (upper == "EOR") {
            EXPECT_FALSE(in_header);
            // The record is stored only at its <EOR>; rec is then emptied, so fields of one
            // contact cannot run into the next.
            a.records.push_back(rec);
            rec.clear();
            next = close + 1;
        } else {
            std::size_t colon = specifier.find(':');
            if (colon == std::string::npos) {
                ADD_FAILURE() << "no length in <" << specifier << ">";
                break;
            }
            // Taken from the upper-case copy; the colon stands at the same place in both strings,
            // as the case change works byte by byte.
            std::string name = upper.substr(0, colon);
            std::string len_text = specifier.substr(colon + 1);
            // Drops the optional type: in <NAME:5:S> the text after the first colon is "5:S" and
            // only "5" is left.
            if (auto c2 = len_text.find(':'); c2 != std::string::npos) len_text = len_text.substr(0, c2);
            for (char c : len_text) EXPECT_TRUE(c >= '0' && c <= '9') << specifier;
            for (char c : name) EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') << specifier;
            std::size_t len = std::stoul(len_text);
            // A value may end exactly at the end of the text, but not beyond it; substr would
            // silently cut it short.
            if (close + 1 + len > s.size()) {
                ADD_FAILURE() << "value of " << name << " runs past the end";
                break;
            }
            std::string value = s.substr(close + 1, len);
            // A length that is too large swallows the start of the next tag, and its '<' shows up
            // here. One that is too small leaves bytes for the stray-byte check below.
            EXPECT_EQ(value.find('<'), std::string::npos) << name;
            // The same name twice in one header or record would overwrite the first value
            // unnoticed, so it is checked before storing.
            EXPECT_EQ((in_header ? a.header : rec).count(name), 0u) << "twice: " << name;
            (in_header ? a.header : rec)[name] = value;
            next = close + 1 + len;
        }
        // Between fields only blanks and line ends.
        std::size_t lt = s.find('<', next);
        // Runs up to the next tag or, after the last one, to the end of the text.
        for (std::size_t k = next; k < (lt == std::string::npos ? s.size() : lt); ++k)
            EXPECT_TRUE(s[k] == ' ' || s[k] == '\n' || s[k] == '\r') << "stray byte after " << specifier;
        i = lt;
    }
    // Both checks are about input that stops early: a header never closed, or fields read after
    // the last <EOR>.
    EXPECT_FALSE(in_header) << "no <EOH>";
    EXPECT_TRUE(rec.empty()) << "a record without <EOR>";
    return a;
}

// True for printable ASCII only, 0x20 to 0x7E. Control characters and line ends fail, and so does
// every byte of a Cyrillic letter in UTF-8. An empty string passes.
bool ascii(const std::string& v) {
    for (unsigned char c : v)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

// The names a BAND field may hold. The match is exact, so "20M" in capitals would fail.
const std::set<std::string> kBands = {"2190m", "630m", "560m", "160m", "80m", "60m", "40m", "30m", "20m", "17m",
                                      "15m", "12m", "10m", "8m", "6m", "5m", "4m", "2m", "1.25m", "70cm",
                                      "33cm", "23cm", "13cm", "9cm", "6cm", "3cm", "1.25cm", "6mm", "4mm",
                                      "2.5mm", "2mm", "1mm", "submm"};

// Every record as a strict reader wants it: the fields ASCII, the
// enumerations and the date and time well-formed.
void expect_valid(const Adif& a) {
    // The at() calls throw when a field is missing, which fails the test as well. Any 3.1.x
    // version is accepted.
    EXPECT_EQ(a.header.at("ADIF_VER").substr(0, 4), "3.1.");
    EXPECT_EQ(a.header.at("PROGRAMID"), "VESNOKAT");
    EXPECT_FALSE(a.header.at("PROGRAMVERSION").empty());
    for (const auto& r : a.records) {
        for (const auto& [name, value] : r) EXPECT_TRUE(ascii(value)) << name << "=" << value;
        EXPECT_EQ(r.at("MODE"), "RTTY");
        // BAND may be absent, as for a band the tool could not recognise, but when it is there it
        // must be a listed name.
        if (r.count("BAND")) EXPECT_TRUE(kBands.count(r.at("BAND"))) << r.at("BAND");
        // Date and time are left out together, so a record with a date must have a time too.
        if (r.count("QSO_DATE")) {
            const std::string& d = r.at("QSO_DATE");
            // The length is checked first because the substr and stoi calls below rely on eight
            // digits. A failed ASSERT leaves this function, but the calling test goes on.
            ASSERT_EQ(d.size(), 8u);
            int y = std::stoi(d.substr(0, 4)), m = std::stoi(d.substr(4, 2)), day = std::stoi(d.substr(6, 2));
            // A range check only: it would let 31 February through, which the export test looks at
            // by itself.
            EXPECT_TRUE(y >= 1930 && m >= 1 && m <= 12 && day >= 1 && day <= 31) << d;
            const std::string& t = r.at("TIME_ON");
            ASSERT_EQ(t.size(), 4u);
            EXPECT_TRUE(std::stoi(t.substr(0, 2)) < 24 && std::stoi(t.substr(2, 2)) < 60) << t;
        }
    }
}

// Three contacts built on the fixture's defaults: the first nearly plain, the second with Cyrillic
// text, the third with a band and a date that cannot be mapped. The numbers 9 to 11 cover one and
// two digits in the list's number column.
std::vector<lt::Rec> sample() {
    lt::Rec a{.number = 9}, b{.number = 10}, c{.number = 11};
    a.category = "R-150-C";
    a.infor = "tnx fer qso";
    b.call = "УА3АБЦ";  // captured in the Cyrillic shift
    b.diap = "3.5";
    b.date = " 02-04-2001";
    b.tim = " 01:30";
    b.name = "Жанна";
    b.qth = "Москва";
    c.call = "dl1abc";
    c.diap = "xyz";
    // Well formed but not in the calendar; the list shows it as it is and the export leaves it
    // out.
    c.date = " 31-02-2001";
    return {a, b, c};
}

TEST(LogTool, ListPrintsTheRowsAsTheTerminalDoes) {
    Station st;
    // The four extra bytes are too few for a record. The tool must list the whole records, mention
    // the rest on stderr and still end with 0.
    st.write("qso_log.dat", lt::stored_log(sample()) + "part");
    auto o = tool({"list", st.path("qso_log.dat")});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out,
              "  N    Диап.      Дата   Время    Позывной        Город    Мод.     Диплом\n"
              "  " + std::string(74, '=') + "\n"
              "   9 |  20|  01-04-2001| 12:00|   UA9XYZ |    Новосибирск|  RT|        R-150-C|\n"
              "  10 | 3.5|  02-04-2001| 01:30|   УА3АБЦ |         Москва|  RT|               |\n"
              "  11 | xyz|  31-02-2001| 12:00|   dl1abc |    Новосибирск|  RT|               |\n");
    EXPECT_NE(o.err.find("part of a record"), std::string::npos);
}

TEST(LogTool, FindMatchesAPrefixInEitherCase) {
    Station st;
    st.write("qso_log.dat", lt::stored_log(sample()));
    // The expected rows are given by their first six characters, the number column with its bar.
    // Status 1 means that nothing was found, and an empty callsign is a prefix of all of them.
    struct Case {
        const char* call;
        int status;
        std::vector<std::string> numbers;
    } cases[] = {
        {"DL1", 0, {"  11 |"}}, {"ua9xyz", 0, {"   9 |"}}, {"УА3", 0, {"  10 |"}}, {"", 0, {"   9 |", "  10 |", "  11 |"}},
        {"UA3ABC", 1, {}},  // Latin letters do not find Cyrillic ones, as in the terminal
    };
    for (const auto& c : cases) {
        auto o = tool({"find", c.call, st.path("qso_log.dat")});
        EXPECT_EQ(o.status, c.status) << c.call;
        std::vector<std::string> rows;  // the rows' number columns, after the header and the rule
        std::istringstream lines(o.out);
        int n = 0;
        // n counts every line of the output, so the first two, header and rule, are passed over.
        // The number column is ASCII, which makes six bytes six cells.
        for (std::string line; std::getline(lines, line); ++n)
            if (n >= 2) rows.push_back(line.substr(0, 6));
        // The header and the rule are printed even when no contact matches.
        EXPECT_EQ(n >= 2, true) << c.call;
        EXPECT_EQ(rows, c.numbers) << c.call;
    }
}

TEST(LogTool, ErrorsAreClearAndNonZero) {
    Station st;
    st.write("qso_log.dat", "");
    // Each case is a wrong call and a part of the message it must bring. Status 2 marks these
    // errors, apart from the 1 of a search without a result.
    struct Case {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"list", st.path("missing.dat")}, "cannot open"},
        {{"export", "--adif", st.dir()}, "cannot open"},
        {{"find"}, "needs a callsign"},
        {{"export", st.path("qso_log.dat")}, "--adif"},
        {{"lst"}, "unknown command"},
        {{}, "no command"},
    };
    for (const auto& c : cases) {
        auto o = tool(c.args);
        EXPECT_EQ(o.status, 2) << c.says;
        EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
    }
    // The default file is the log in the current directory; here there is none.
    auto o = tool({"list"});
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("qso_log.dat"), std::string::npos);
}

TEST(LogTool, ExportWritesStrictAdifInUtc) {
    Station st;
    st.write("qso_log.dat", lt::stored_log(sample()));
    // In a POSIX zone string the sign is reversed: MSK-3 lies three hours ahead of UTC, so the
    // first contact's 12:00 becomes 0900.
    auto o = tool({"export", "--adif", st.path("qso_log.dat")}, "MSK-3");
    EXPECT_EQ(o.status, 0) << o.err;
    Adif a = parse_adif(o.out);
    expect_valid(a);
    ASSERT_EQ(a.records.size(), 3u);
    // Looking up a missing field with [] gives an empty string, so the comparison fails instead of
    // throwing. Because [] also inserts the name, absence is tested with count().
    auto& r0 = a.records[0];
    EXPECT_EQ(r0["CALL"], "UA9XYZ");
    EXPECT_EQ(r0["QSO_DATE"], "20010401");
    EXPECT_EQ(r0["TIME_ON"], "0900");
    EXPECT_EQ(r0["BAND"], "20m");
    EXPECT_EQ(r0["RST_SENT"], "599");
    EXPECT_EQ(r0["RST_RCVD"], "579");
    EXPECT_EQ(r0["NAME"], "Petr");
    EXPECT_EQ(r0["QTH"], "Novosibirsk");
    EXPECT_EQ(r0["NOTES"], "R-150-C");
    EXPECT_EQ(r0["COMMENT"], "tnx fer qso");
    auto& r1 = a.records[1];
    EXPECT_EQ(r1["CALL"], "UA3ABC");     // the Latin letters of the same teleprinter codes
    EXPECT_EQ(r1["QSO_DATE"], "20010401");  // 01:30 in Moscow is the evening before in UTC
    EXPECT_EQ(r1["TIME_ON"], "2230");
    // Typed as 3.5, a frequency in MHz, and exported as the wavelength band.
    EXPECT_EQ(r1["BAND"], "80m");
    EXPECT_EQ(r1["NAME"], "Zhanna");
    EXPECT_EQ(r1["APP_VESNOKAT_NR"], "10");
    auto& r2 = a.records[2];
    EXPECT_EQ(r2["CALL"], "DL1ABC");
    EXPECT_EQ(r2.count("QSO_DATE"), 0u);  // 31 February
    EXPECT_EQ(r2.count("BAND"), 0u);
    // The band that could not be mapped is not lost but kept under a field of the program's own.
    EXPECT_EQ(r2["APP_VESNOKAT_BAND"], "xyz");
    // The impossible date is reported by record number, while the export as a whole still ends
    // with status 0.
    EXPECT_NE(o.err.find("record 11"), std::string::npos);
}

TEST(LogTool, SummerTimeFollowsTheZoneRules) {
    Station st;
    lt::Rec winter{.number = 1}, summer{.number = 2};
    winter.date = " 15-01-2001";
    summer.date = " 15-07-2001";
    st.write("qso_log.dat", lt::stored_log({winter, summer}));
    // One hour ahead of UTC in winter and two from the last Sunday of March to the last Sunday of
    // October, so the same local 12:00 gives 1100 in January and 1000 in July.
    auto o = tool({"export", "--adif", st.path("qso_log.dat")}, "CET-1CEST,M3.5.0,M10.5.0/3");
    Adif a = parse_adif(o.out);
    ASSERT_EQ(a.records.size(), 2u);
    EXPECT_EQ(a.records[0]["TIME_ON"], "1100");
    EXPECT_EQ(a.records[1]["TIME_ON"], "1000");
}

TEST(LogTool, TypedBandsMapToTheAdifEnumeration) {
    // The typed text may be a wavelength or a frequency in MHz, with a point or a comma: "20" is
    // metres and gives 20m, "21" is MHz and gives 15m, "3,6" gives 80m.
    struct Case {
        const char* typed;
        const char* band;  // "" for none
    } cases[] = {
        {"160", "160m"}, {"1.8", "160m"}, {"80", "80m"}, {"3.5", "80m"}, {"3,6", "80m"}, {"40", "40m"},
        {"7", "40m"}, {"30", "30m"}, {"20", "20m"}, {"20m", "20m"}, {"20M", "20m"}, {"14", "20m"},
        {"17", "17m"}, {"18", "17m"}, {"15", "15m"}, {"21", "15m"}, {"12", "12m"}, {"24", "12m"},
        {"10", "10m"}, {"28", "10m"}, {"6", "6m"}, {"50", "6m"}, {"2", "2m"}, {"144", "2m"},
        {"70cm", "70cm"}, {"432", "70cm"}, {"1.25", "1.25m"}, {"0", ""}, {"99", ""}, {"1..2", ""},
        {"abc", ""}, {"", ""},
    };
    std::vector<lt::Rec> log;
    unsigned short nr = 1;
    for (const auto& c : cases) {
        lt::Rec r{.number = nr};
        // Numbers follow the program's own sequence, which is not simply one more each time.
        nr = vk::next_nomer(nr);
        r.diap = c.typed;
        log.push_back(r);
    }
    Station st;
    st.write("qso_log.dat", lt::stored_log(log));
    auto o = tool({"export", "--adif", st.path("qso_log.dat")});
    Adif a = parse_adif(o.out);
    expect_valid(a);
    ASSERT_EQ(a.records.size(), log.size());
    for (std::size_t i = 0; i < log.size(); ++i) {
        auto& r = a.records[i];
        // A missing BAND counts as "". The typed text must then be in APP_VESNOKAT_BAND, so "99"
        // is kept there, while an empty entry gives neither field.
        EXPECT_EQ(r.count("BAND") ? r["BAND"] : "", cases[i].band) << cases[i].typed;
        // A band that names none is kept as typed.
        EXPECT_EQ(r.count("APP_VESNOKAT_BAND") ? r["APP_VESNOKAT_BAND"] : "",
                  *cases[i].band ? "" : cases[i].typed) << cases[i].typed;
    }
}

// The band the terminal offers at F11 from the rig's dial reads back, in
// the export, as the band the dial is in: for every band whose name fits
// the record's band.
TEST(LogTool, TheBandOfferedFromTheRigsDialExportsAsItsBand) {
    std::vector<lt::Rec> log;
    std::vector<std::string> bands;
    unsigned short nr = 1;
    for (const nearend::Band& b : nearend::kBands) {
        const std::string offer = nearend::log_band_of_hz((b.low_mhz + b.high_mhz) / 2 * 1e6);
        if (offer.empty()) continue;
        lt::Rec r{.number = nr};
        nr = vk::next_nomer(nr);
        r.diap = offer;
        log.push_back(r);
        bands.push_back(b.name);
    }
    ASSERT_GE(bands.size(), 25u);
    Station st;
    st.write("qso_log.dat", lt::stored_log(log));
    Adif a = parse_adif(tool({"export", "--adif", st.path("qso_log.dat")}).out);
    ASSERT_EQ(a.records.size(), bands.size());
    for (std::size_t i = 0; i < bands.size(); ++i) EXPECT_EQ(a.records[i]["BAND"], bands[i]) << log[i].diap;
}

TEST(LogTool, Utf8ExportCountsBytes) {
    Station st;
    st.write("qso_log.dat", lt::stored_log(sample()));
    auto o = tool({"export", "--adif", "--utf8", st.path("qso_log.dat")});
    // Four Cyrillic letters take two bytes each in UTF-8, so the length is 8, not 4.
    EXPECT_NE(o.out.find("<NAME:8>Пётр "), std::string::npos);
    Adif a = parse_adif(o.out);
    EXPECT_EQ(a.records.at(1)["QTH"], "Москва");
    EXPECT_EQ(a.records.at(1)["CALL"], "UA3ABC");  // a callsign stays ASCII
}

TEST(LogTool, AdxKeepsTheCyrillicInTheIntlFields) {
    auto log = sample();
    // Holds the characters that XML reserves, to see them come out as entities.
    log[0].infor = "QSL <via> & \"bureau\"";
    Station st;
    st.write("qso_log.dat", lt::stored_log(log));
    auto o = tool({"export", "--adx", st.path("qso_log.dat")});
    EXPECT_EQ(o.status, 0);
    // rfind with position 0 can match only at the start, so this asks whether the output begins
    // with this text.
    EXPECT_EQ(o.out.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ADX>\n", 0), 0u);
    EXPECT_NE(o.out.find("<ADIF_VER>3.1.4</ADIF_VER>"), std::string::npos);
    for (const char* part : {"<CALL>UA3ABC</CALL>", "<NAME>Zhanna</NAME>", "<NAME_INTL>Жанна</NAME_INTL>",
                             "<QTH_INTL>Москва</QTH_INTL>", "<COMMENT>QSL &lt;via&gt; &amp; &quot;bureau&quot;</COMMENT>",
                             "<APP PROGRAMID=\"VESNOKAT\" FIELDNAME=\"NR\">10</APP>"})
        EXPECT_NE(o.out.find(part), std::string::npos) << part;
    EXPECT_EQ(o.out.find("<COMMENT_INTL>"), std::string::npos);  // ASCII needs no second form
    std::size_t records = 0;
    // The ++at steps past the match just counted, or find would return the same place for ever.
    for (std::size_t at = 0; (at = o.out.find("<RECORD>", at)) != std::string::npos; ++at) ++records;
    EXPECT_EQ(records, 3u);
    // The last 20 bytes are exactly these two closing lines, so nothing may follow them.
    EXPECT_EQ(o.out.substr(o.out.size() - 20), "  </RECORDS>\n</ADX>\n");
    // The --utf8 option is refused together with --adx.
    EXPECT_EQ(tool({"export", "--adx", "--utf8", st.path("qso_log.dat")}).status, 2);
}

TEST(LogTool, ThirtyContactsEnteredInTheTerminalListAndExport) {
    Station st;
    st.write("qso_log.dat", "");
    const char* bands[] = {"20", "40", "80", "14", "3.5", "144"};
    const char* names[] = {"Иван", "Hans", "Пётр"};
    std::string keys = "Enter +100";
    std::vector<std::string> calls;
    for (int i = 0; i < 30; ++i) {
        // The letter runs from A to Z and the digit counts the rounds, so no call repeats: 0 gives
        // UA3AA0, 25 gives UA3AZ0, 26 gives UA3AA1.
        std::string call = "UA3A" + std::string(1, static_cast<char>('A' + i % 26)) + std::to_string(i / 26);
        calls.push_back(call);
        // One contact: callsign, name, then the log entry with band, report and category. The
        // +1100 wait after F11 comes before the first answer; the +100 separates the contacts.
        keys += " F6 '" + call + "' Enter F7 '" + names[i % 3] + "' Enter F11 +1100 Enter '" + bands[i % 6] +
                "' Enter '5" + std::to_string(i % 10) + "9' Enter 'R-" + std::to_string(i) + "' Enter Enter +100";
    }
    auto run = testkit::run_sim(st, {"--clock", "2001-04-01 20:00:00", "--until", "300000", "--keys", keys + " Esc"});
    // Status 1 shows that the closing Esc was reached; 124 would mean that time ran out with keys
    // still to be typed.
    ASSERT_EQ(run.status, 1);
    // The next number to be given, one past the last contact's 32.
    EXPECT_EQ(run.state["nomer"], "33");

    auto listed = tool({"list", st.path("qso_log.dat")});
    EXPECT_EQ(listed.status, 0);
    std::istringstream lines(listed.out);
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);) rows.push_back(line);
    // Header, rule and thirty contacts. Row 14 is the 13th contact but carries 14, and the 30th
    // carries 32, so two numbers are skipped on the way, one of them before 14.
    ASSERT_EQ(rows.size(), 32u);
    EXPECT_EQ(rows[2].substr(0, 6), "   1 |");
    EXPECT_EQ(rows[14].substr(0, 6), "  14 |");
    EXPECT_EQ(rows[31].substr(0, 6), "  32 |");
    EXPECT_NE(rows[31].find(calls[29]), std::string::npos);

    auto o = tool({"export", "--adif", st.path("qso_log.dat")}, "MSK-3");
    EXPECT_EQ(o.status, 0);
    // No record may bring a warning, as everything typed here can be mapped.
    EXPECT_EQ(o.err, "");
    Adif a = parse_adif(o.out);
    expect_valid(a);
    ASSERT_EQ(a.records.size(), 30u);
    // The same order as bands above, with frequencies turned into wavelengths: 14 gives 20m, 3.5
    // gives 80m and 144 gives 2m.
    const char* adif_bands[] = {"20m", "40m", "80m", "20m", "80m", "2m"};
    const char* adif_names[] = {"Ivan", "Hans", "Petr"};
    for (int i = 0; i < 30; ++i) {
        auto& r = a.records[i];
        EXPECT_EQ(r["CALL"], calls[i]);
        EXPECT_EQ(r["QSO_DATE"], "20010401");
        // The contacts begin at 20:00 in Moscow, 17:00 in UTC, and the run lasts five minutes at
        // most. The last digit of the minute depends on the typing and is left open.
        EXPECT_EQ(r["TIME_ON"].substr(0, 3), "170");
        EXPECT_EQ(r["BAND"], adif_bands[i % 6]);
        // The report typed in the log entry is the received one; no key here enters the sent one,
        // which stays 599.
        EXPECT_EQ(r["RST_SENT"], "599");
        EXPECT_EQ(r["RST_RCVD"], "5" + std::to_string(i % 10) + "9");
        EXPECT_EQ(r["NAME"], adif_names[i % 3]);
        EXPECT_EQ(r["NOTES"], "R-" + std::to_string(i));
    }
}

// A file that is not a log (no zero ending a record's text member, as every
// writer of the log stores one) is refused by every command with status 2,
// and `new` leaves it where it is; a log with a cut-short record at its end
// still reads.
TEST(LogTool, AFileThatIsNotALogIsRefused) {
    Station st;
    vk::CD bad = lt::make(lt::Rec{.number = 2});
    std::memset(bad.qth, 'x', sizeof bad.qth);
    struct Case {
        std::string bytes;
        const char* says;
    } cases[] = {
        {testkit::slurp(VK_SOURCE_DIR "/README.md"), "record 1 (bytes 0 to 156) has no zero byte ending its callsign"},
        {"hello\n", "its 6 bytes hold no zero byte"},
        {lt::stored_log({lt::Rec{.number = 1}}) + lt::stored(bad), "record 2 (bytes 157 to 313) has no zero byte ending its town"},
    };
    for (const Case& c : cases) {
        st.write("not.dat", c.bytes);
        for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
                 {"list"}, {"find", "UA"}, {"export", "--adif"}, {"export", "--adx"}, {"new"}}) {
            args.push_back(st.path("not.dat"));
            auto o = tool(args);
            EXPECT_EQ(o.status, 2) << args[0] << " " << c.says;
            EXPECT_NE(o.err.find(st.path("not.dat") + " is not a QSO log: " + c.says), std::string::npos) << o.err;
            EXPECT_EQ(o.out, "") << args[0];
        }
        EXPECT_EQ(st.read("not.dat"), c.bytes);
        EXPECT_FALSE(st.exists("not-" + today() + ".dat"));
    }
    st.write("qso_log.dat", lt::stored_log(sample()) + std::string("UA1\0", 4));
    EXPECT_EQ(tool({"list", st.path("qso_log.dat")}).status, 0);
}

// `new` moves a full log aside under today's date (a second one the same day
// under -2), starts an empty log, and the terminal numbers from 1 on it.
TEST(LogTool, NewMovesTheLogAsideAndTheTerminalStartsAgainAtOne) {
    Station st;
    std::vector<lt::Rec> full;
    for (unsigned short nr = 1; nr < vk::log_full; nr = vk::next_nomer(nr)) full.push_back(lt::Rec{.number = nr});
    const std::string old = lt::stored_log(full);
    st.write("qso_log.dat", old);
    auto o = tool_in(st.dir(), {"new"});
    EXPECT_EQ(o.status, 0) << o.err;
    const std::string moved = "qso_log-" + today() + ".dat";
    EXPECT_NE(o.out.find("qso_log.dat, 247 contacts, is now " + moved + "; qso_log.dat is empty and its first "
                         "contact gets number 1"),
              std::string::npos)
        << o.out;
    EXPECT_EQ(st.read(moved), old);
    EXPECT_EQ(st.read("qso_log.dat"), "");

    auto run = testkit::run_sim(st, {"--until", "30000", "--keys",
                                     "Enter +100 F6 'DL1ABC' Enter F11 +1100 Enter '20' Enter '579' Enter 'x' Enter "
                                     "Enter +100 Esc"});
    ASSERT_EQ(run.status, 1);
    EXPECT_EQ(listed(tool({"list", st.path("qso_log.dat")}).out), (std::vector<std::string>{"   1 |"}));

    o = tool({"new", st.path("qso_log.dat")});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(st.read("qso_log-" + today() + "-2.dat").size(), 157u);
    EXPECT_EQ(st.read(moved), old);
    EXPECT_EQ(tool({"new", st.path("qso_log.dat")}).out, st.path("qso_log.dat") +
                                                          " is empty already: its first contact gets number 1\n");
}

// find without a file searches the log and every log moved aside beside it;
// list, find and export take several files, each listed under its name.
TEST(LogTool, SeveralLogsAreListedSearchedAndExportedTogether) {
    Station st;
    lt::Rec a{.number = 5}, b{.number = 1}, c{.number = 2};
    c.call = "DL1ABC";
    st.write("qso_log-2026-01-01.dat", lt::stored_log({a}));
    st.write("qso_log.dat", lt::stored_log({b, c}));
    auto o = tool_in(st.dir(), {"find", "ua9"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(listed(o.out), (std::vector<std::string>{"qso_log-2026-01-01.dat:", "   5 |", "qso_log.dat:", "   1 |"}));
    o = tool_in(st.dir(), {"find", "DL1"});
    EXPECT_EQ(listed(o.out), (std::vector<std::string>{"qso_log.dat:", "   2 |"}));
    o = tool_in(st.dir(), {"find", "K1ABC"});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("no contact with K1ABC in 2 logs"), std::string::npos) << o.err;

    o = tool({"list", st.path("qso_log-2026-01-01.dat"), st.path("qso_log.dat")});
    EXPECT_EQ(listed(o.out), (std::vector<std::string>{st.path("qso_log-2026-01-01.dat") + ":", "   5 |",
                                                        st.path("qso_log.dat") + ":", "   1 |", "   2 |"}));
    // One file alone is listed as before, without its name.
    EXPECT_EQ(listed(tool_in(st.dir(), {"list"}).out), (std::vector<std::string>{"   1 |", "   2 |"}));

    o = tool({"export", "--adif", st.path("qso_log-2026-01-01.dat"), st.path("qso_log.dat")});
    Adif x = parse_adif(o.out);
    ASSERT_EQ(x.records.size(), 3u);
    EXPECT_EQ(x.records[0]["APP_VESNOKAT_NR"], "5");
    EXPECT_EQ(x.records[2]["CALL"], "DL1ABC");
}

// The export names the logging station, from the own callsign of the
// VESNOKAT.CFG beside each log, or --call; without either it says so.
TEST(LogTool, ExportNamesTheStationsOwnCallsign) {
    Station st, bare(true);
    st.config({"COM1", "r2abc/p", "", "", "", "", "", "", "", "", "599"});
    st.write("qso_log.dat", lt::stored_log(sample()));
    bare.write("qso_log.dat", lt::stored_log({lt::Rec{.number = 1}}));
    struct Case {
        std::vector<std::string> args;
        std::string call;  // "" for none
    } cases[] = {
        {{"export", "--adif", st.path("qso_log.dat")}, "R2ABC/P"},
        {{"export", "--adif", "--call", "ua3tst", st.path("qso_log.dat")}, "UA3TST"},
        {{"export", "--adif", bare.path("qso_log.dat")}, ""},
        {{"export", "--adif", "--call", "K1A", bare.path("qso_log.dat")}, "K1A"},
    };
    for (const Case& c : cases) {
        auto o = tool(c.args);
        EXPECT_EQ(o.status, 0) << o.err;
        Adif a = parse_adif(o.out);
        expect_valid(a);
        ASSERT_FALSE(a.records.empty());
        for (auto& r : a.records) {
            EXPECT_EQ(r.count("STATION_CALLSIGN") ? r["STATION_CALLSIGN"] : "", c.call);
            EXPECT_EQ(r.count("OPERATOR") ? r["OPERATOR"] : "", c.call);
        }
        EXPECT_EQ(o.err.find("STATION_CALLSIGN and OPERATOR left out") != std::string::npos, c.call.empty()) << o.err;
    }
    auto x = tool({"export", "--adx", st.path("qso_log.dat")});
    EXPECT_NE(x.out.find("<STATION_CALLSIGN>R2ABC/P</STATION_CALLSIGN>"), std::string::npos);
}

}  // namespace
