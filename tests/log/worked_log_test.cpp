// Worked-before from the log (tools/common/worked_log.h): the lookup's own
// callsign match and the log's typed band, read again when the log changes.
#include <gtest/gtest.h>

#include <fstream>

#include "common/worked_log.h"
#include "log/log_fixture.h"

namespace {

using nearend::Worked;

TEST(WorkedLog, MarksByTheLookupsMatchAndTheTypedBand) {
    testkit::Station st;
    lt::Rec a{.number = 1}, b{.number = 2}, c{.number = 3};
    a.call = "DL1ABC", a.diap = "20";
    b.call = "ua3xyz/p", b.diap = "7";    // small letters, the band as MHz
    c.call = "OH2XYZ", c.diap = "";       // no band typed
    st.write("qso_log.dat", lt::stored_log({a, b, c}));
    station::WorkedLog log(st.path("qso_log.dat"));
    log.refresh();
    struct Case {
        const char* call;
        const char* band;
        Worked want;
    } cases[] = {
        {"DL1ABC", "20m", Worked::this_band},
        {"DL1ABC", "40m", Worked::before},
        {"DL1ABC", "", Worked::before},     // the band not known
        {"DL1AB", "20m", Worked::this_band},  // a prefix finds the longer callsign, as the lookup does
        {"DL1ABCD", "20m", Worked::new_call},  // a longer one does not
        {"UA3XYZ", "40m", Worked::this_band},
        {"OH2XYZ", "20m", Worked::before},
        {"PY5RTN", "20m", Worked::new_call},
        {"", "20m", Worked::unknown},
    };
    for (const Case& x : cases) EXPECT_EQ(log.worked(x.call, x.band), x.want) << x.call << " " << x.band;

    // F11 appends a record: the next refresh reads it.
    lt::Rec d{.number = 4};
    d.call = "PY5RTN", d.diap = "14";
    {
        std::ofstream f(st.path("qso_log.dat"), std::ios::binary | std::ios::app);
        f << lt::stored(lt::make(d));
    }
    EXPECT_EQ(log.worked("PY5RTN", "20m"), Worked::new_call);
    log.refresh();
    EXPECT_EQ(log.worked("PY5RTN", "20m"), Worked::this_band);

    // No log to read: no marks.
    std::remove(st.path("qso_log.dat").c_str());
    log.refresh();
    EXPECT_EQ(log.worked("DL1ABC", "20m"), Worked::unknown);
}

}  // namespace
