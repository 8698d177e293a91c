// The benchmarks' character error count: the edit distance (insertions,
// deletions and substitutions) between a received and a sent text.
// In: two texts
// Out: the fewest edits that turn one into the other
// Called by: bench/modem_cer.cpp, bench/skim_band.cpp and the skimmer's
//   test (tests/nearend/skim_test.cpp)
#pragma once
#include <algorithm>
#include <string>
#include <vector>

namespace bench {

inline std::size_t edit_distance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> prev(b.size() + 1), cur(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) prev[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        cur[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j)
            cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] != b[j - 1])});
        std::swap(prev, cur);
    }
    return prev[b.size()];
}

}  // namespace bench
