// The spots (nearend/spot_rules.h, nearend/spot_lines.h): the line in the
// columns loggers read, and the rules that decide which station is spotted
// when, list after list.
#include <gtest/gtest.h>

#include <cstdlib>

#include "nearend/spot_lines.h"
#include "nearend/spot_rules.h"

namespace {

using nearend::SkimStation;
using nearend::Spot;
using nearend::SpotListing;
using nearend::SpotRules;

constexpr std::int64_t kSecond = 1'000'000;
constexpr std::int64_t kNoon = 1767441600;  // 2026-01-03 12:00:00 UTC

// The first word of a line from a column, as a logger reads the callsign.
std::string word_at(const std::string& line, std::size_t col) {
    std::size_t e = line.find(' ', col);
    return line.substr(col, e == std::string::npos ? std::string::npos : e - col);
}

Spot spot(double hz, const char* call, bool cq = true) {
    Spot s;
    s.hz = hz, s.call = call, s.band = "20m", s.contrast_db = 12, s.baud = 45, s.cq = cq, s.utc_s = kNoon + 34 * 60;
    return s;
}

TEST(SpotLine, StandsInTheColumnsLoggersRead) {
    struct Case {
        std::string own;
        double hz;
        const char* call;
        const char* spotter;
    } cases[] = {
        {"UA3TST", 14083500, "PY5RTN", "UA3TST-#"},
        {"ua3tst/p", 7040400, "DL1ABC", "UA3TST-#"},       // the main part, in capitals; a frequency of six figures
        {"RA3ABCD", 144083400, "R100ABCD/P", "RA3ABCD-#"},   // nine columns: the colon at 15
        {"R2026ABC", 28083400, "K1ABC", "R2026ABC"},        // too long for "-#": it goes without
        {"OH0/R2026ABCD", 21083400, "K1ABC", "R2026ABCD"},  // and a longer one is cut at nine
    };
    for (const Case& c : cases) {
        const std::string spotter = nearend::skimmer_spotter(c.own);
        EXPECT_EQ(spotter, c.spotter);
        const std::string line = nearend::dx_spot_line(spotter, spot(c.hz, c.call), false);
        EXPECT_EQ(line.size(), 75u) << line;
        EXPECT_EQ(line.rfind("DX de " + spotter + ":", 0), 0u) << line;
        EXPECT_LE(line.find(':'), 15u) << line;
        EXPECT_NEAR(std::atof(line.c_str() + 16), std::round(c.hz / 100) / 10, 1e-6) << line;
        EXPECT_EQ(line[23], nearend::khz_text(c.hz).back()) << line;
        EXPECT_EQ(word_at(line, 26), c.call) << line;
        EXPECT_EQ(line.substr(39, 20), "RTTY 12 dB 45 BPS CQ") << line;
        EXPECT_EQ(line.substr(69), " 1234Z") << line;
    }
    EXPECT_EQ(nearend::dx_spot_line("UA3TST-#", spot(14083500, "PY5RTN"), false),
              "DX de UA3TST-#:  14083.5  PY5RTN       RTTY 12 dB 45 BPS CQ           1234Z");
    // The loggers' own line shows the log's word; the command to a node never does.
    Spot s = spot(14083500, "PY5RTN", false);
    s.worked = nearend::Worked::this_band;
    EXPECT_EQ(nearend::dx_spot_line("UA3TST-#", s, true).substr(39, 21), "RTTY 12 dB 45 BPS dup");
    EXPECT_EQ(nearend::dx_command(s), "DX 14083.5 PY5RTN RTTY 12 dB 45 BPS");
    EXPECT_EQ(nearend::show_dx_line("UA3TST-#", s, false),
              "  14083.5  PY5RTN        3-Jan-2026 1234Z RTTY 12 dB 45 BPS              <UA3TST-#>");
}

SkimStation station(int channel, double offset_hz, const std::string& call, double contrast = 12, double baud = 45.45) {
    SkimStation s{.offset_hz = offset_hz, .callsign = call, .cq = true, .contrast_db = contrast, .age_s = 0.2,
                  .channel = channel, .words = "", .baud = baud};
    return s;
}

// A list on a dial of 14080 kHz, upper sideband: a station whose tones'
// middle is at 1000 Hz has its mark at 14081.085 kHz.
SpotListing listing(std::int64_t at_s, std::vector<SkimStation> stations, double dial_hz = 14080000) {
    SpotListing l;
    l.stations = std::move(stations);
    l.band_us = at_s * kSecond;
    l.utc_s = kNoon + at_s;
    l.air = nearend::AirFrequency(nearend::Dial{dial_hz, "USB"}, 0);
    return l;
}

std::string calls(const std::vector<Spot>& spots) {
    std::string s;
    for (const Spot& x : spots) s += (s.empty() ? "" : " ") + x.call + "@" + nearend::khz_text(x.hz);
    return s;
}

TEST(SpotRules, OnlyVotedCallsignsOfStationsKeyingInABand) {
    struct Case {
        const char* what;
        SpotListing l;
        const char* spots;
    } cases[] = {
        {"voted, decided, keyed", listing(0, {station(1, 1000, "PY5RTN")}), "PY5RTN@14081.1"},
        {"no callsign voted yet", listing(0, {station(1, 1000, "")}), ""},
        {"not of a callsign's shape", listing(0, {station(1, 1000, "RYRYRY")}), ""},
        {"speed not decided", listing(0, {station(1, 1000, "PY5RTN", 12, 0)}), ""},
        {"no longer keyed", listing(0, {station(1, 1000, "PY5RTN", -99)}), ""},
        {"outside every band", listing(0, {station(1, 1000, "PY5RTN")}, 14400000), ""},
        {"our own callsign", listing(0, {station(1, 1000, "UA3TST")}), ""},
        {"our own, portable", listing(0, {station(1, 1000, "UA3TST/P")}), ""},
        {"two channels, one callsign: the stronger",
         listing(0, {station(1, 1000, "PY5RTN", 8), station(2, 1900, "PY5RTN", 15)}), "PY5RTN@14082.0"},
    };
    for (Case& c : cases) {
        SpotRules rules("UA3TST");
        EXPECT_EQ(calls(rules.take(c.l)), c.spots) << c.what;
    }
    SpotRules rules("UA3TST");
    SpotListing no_dial = listing(0, {station(1, 1000, "PY5RTN")});
    no_dial.air = {};
    EXPECT_EQ(calls(rules.take(no_dial)), "") << "without a dial";
    const auto spots = rules.take(listing(1, {station(1, 1000, "PY5RTN", 11.6)}));
    ASSERT_EQ(spots.size(), 1u);
    EXPECT_EQ(spots[0].contrast_db, 12);
    EXPECT_EQ(spots[0].baud, 45);
    EXPECT_EQ(spots[0].band, "20m");
    EXPECT_EQ(spots[0].utc_s, kNoon + 1);
}

TEST(SpotRules, OneSpotPerCallsignAndBandUntilItMovesOrTenMinutesPass) {
    SpotRules rules("UA3TST");
    struct Step {
        std::int64_t at_s;
        std::vector<SkimStation> stations;
        double dial_hz;
        const char* spots;
    } steps[] = {
        {0, {station(1, 1000, "PY5RTN"), station(2, 1500, "DL1ABC")}, 14080000, "PY5RTN@14081.1 DL1ABC@14081.6"},
        {1, {station(1, 1000, "PY5RTN"), station(2, 1500, "DL1ABC")}, 14080000, ""},
        // The channel reopened 0.2 kHz off: the same spot.
        {60, {station(3, 1200, "PY5RTN")}, 14080000, ""},
        // 0.4 kHz away, the old channel still on: a copy, not a move.
        {70, {station(3, 1000, "PY5RTN"), station(4, 1400, "PY5RTN")}, 14080000, ""},
        // Gone from there and heard 0.4 kHz away: it has moved.
        {80, {station(4, 1400, "PY5RTN")}, 14080000, "PY5RTN@14081.5"},
        // The same callsign on another band is another spot.
        {90, {station(5, 1000, "PY5RTN")}, 21080000, "PY5RTN@21081.1"},
        // Ten minutes after their spots, again where they are.
        {599, {station(2, 1500, "DL1ABC")}, 14080000, ""},
        {600, {station(2, 1500, "DL1ABC")}, 14080000, "DL1ABC@14081.6"},
        {679, {station(4, 1400, "PY5RTN")}, 14080000, ""},
        {680, {station(4, 1400, "PY5RTN")}, 14080000, "PY5RTN@14081.5"},
    };
    for (Step& s : steps) EXPECT_EQ(calls(rules.take(listing(s.at_s, s.stations, s.dial_hz))), s.spots) << s.at_s;
}

TEST(SpotRules, NothingFromOurOwnTransmissions) {
    SpotRules rules("UA3TST");
    auto keyed = [](std::int64_t at_s, std::vector<SkimStation> st, bool on) {
        SpotListing l = listing(at_s, std::move(st));
        l.transmitting = on;
        l.tx_centre_hz = 2210;
        return l;
    };
    // While the transmitter is on: nothing; the channel on our tones
    // carries our own keying (a partner's callsign we sent).
    EXPECT_EQ(calls(rules.take(keyed(0, {station(1, 1000, "PY5RTN"), station(2, 2230, "DL1ABC")}, true))), "");
    // Three seconds after it goes off, still nothing.
    EXPECT_EQ(calls(rules.take(keyed(2, {station(1, 1000, "PY5RTN"), station(2, 2230, "DL1ABC")}, false))), "");
    // Then the others, never that channel.
    EXPECT_EQ(calls(rules.take(keyed(4, {station(1, 1000, "PY5RTN"), station(2, 2230, "DL1ABC")}, false))),
              "PY5RTN@14081.1");
    EXPECT_EQ(calls(rules.take(keyed(30, {station(2, 2230, "DL1ABC")}, false))), "");
    // A channel opened there later, after our keying, is a station like any other.
    EXPECT_EQ(calls(rules.take(keyed(40, {station(3, 2230, "DL1ABC")}, false))), "DL1ABC@14082.3");
}

}  // namespace
