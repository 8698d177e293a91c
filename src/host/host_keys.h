// The keys the host keeps for itself, taken out of the keyboard thread's
// bytes (take_host_keys).
// In: the keyboard thread's PC bytes (an extended key as 0 and its scan
//   code) and which scan codes are the host's
// Out: the bytes without those keys, each handed to the host's action,
//   which may leave keys for the system in its place
// Called by: the tuning keys (host/tuning.cpp) and the band map
//   (host/band_map.cpp)
#pragma once
#include <vector>

namespace host {

// `wanted(scan)` says whether an extended key is the host's; `act(scan,
// rest)` acts on it and may append to `rest` what the system is to get in
// its place. Every other key stays, an extended key whole. True if any was
// taken.
template <class Wanted, class Act>
bool take_host_keys(std::vector<unsigned char>& keys, Wanted wanted, Act act) {
    bool took = false;
    std::vector<unsigned char> rest;
    rest.reserve(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == 0 && i + 1 < keys.size() && wanted(keys[i + 1])) {
            act(keys[i + 1], rest);
            took = true;
            ++i;
            continue;
        }
        rest.push_back(keys[i]);
        if (keys[i] == 0 && i + 1 < keys.size()) rest.push_back(keys[++i]);
    }
    keys.swap(rest);
    return took;
}

}  // namespace host
