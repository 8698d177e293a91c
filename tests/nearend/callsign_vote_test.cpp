// The callsign vote's shape of a callsign: the words it votes for after
// "DE" and the words it passes over. The vote itself is tested on the
// simulated bands of skim_test.cpp, where fades garble the calls.
#include <gtest/gtest.h>

#include "nearend/callsign_vote.h"

namespace {

TEST(Skimmer, TakesOnlyCallsignShapedWords) {
    const struct {
        const char* word;
        bool call;
    } cases[] = {
        {"K1ABC", true},   {"UA3XYZ", true}, {"2E0ABC", true}, {"DL1ABC/P", true}, {"F/G4KLM", true},
        {"599", false},    {"QTH", false},   {"K1", false},    {"K1AB9", false},
        {"K1A#C", false},  {"/K1A", false},  {"K1ABCDEFGHJ", false}, {"ABC1", false},
    };
    for (const auto& c : cases) EXPECT_EQ(nearend::callsign_shaped(c.word), c.call) << c.word;
}

}  // namespace
