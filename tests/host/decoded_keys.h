// The key tests' view of the keyboard: a terminal's bytes through the key
// decoder to PC bytes, and those as the scan codes of extended keys (-1 for
// an ordinary one).
#pragma once
#include <string>
#include <vector>

#include "host/keydecode.h"

namespace keytest {

inline std::vector<unsigned char> decode(const std::string& s) {
    host::KeyDecoder d;
    std::vector<unsigned char> out;
    d.feed(reinterpret_cast<const unsigned char*>(s.data()), s.size(), 0, out);
    d.flush(host::KeyDecoder::kEscWaitUs, out);
    return out;
}

inline std::vector<int> scans(const std::vector<unsigned char>& b) {
    std::vector<int> out;
    for (std::size_t i = 0; i + 1 < b.size(); i += 2) out.push_back(b[i] == 0 ? b[i + 1] : -1);
    return out;
}

}  // namespace keytest
