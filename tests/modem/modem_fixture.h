// Test support for the sound-card modem: audio keyed from five-unit codes,
// noise, a reader of the demodulated level that samples it the way the
// program's decoder does, and a score of the codes it read.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "farend/far_teleprinter.h"
#include "modem/demodulator.h"
#include "modem/modulator.h"

namespace modemtest {

// What a shell command prints on its standard output (minimodem, sox).
inline std::string sh(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

struct Keyed {
    std::vector<float> audio;
    std::vector<std::int64_t> starts_us;  // each character's start edge, audio time
};

// Keys the codes through the modulator (RTS on, DTR for space), after
// lead_ms of steady mark; stop elements of stop_elements; hard keying, or
// shaped over shape_elements.
inline Keyed key_codes(const std::vector<int>& codes, double mark, double space, int skorost = 11,
                       double rate = 48000, double lead_ms = 300, double stop_elements = 1.5,
                       modem::Keying keying = modem::Keying::hard, double shape_elements = 0) {
    modem::TxConfig c{rate, mark, space, 0.5};
    c.keying = keying;
    c.shape_s = shape_elements * 2e-3 * skorost;
    modem::Modulator m(c);
    Keyed k;
    std::int64_t t = 100000;
    m.mcr(t, 2);
    t += static_cast<std::int64_t>(lead_ms * 1000);
    const std::int64_t el = 2000LL * skorost;
    for (int code : codes) {
        k.starts_us.push_back(t + m.delay_us());
        m.mcr(t, 3);
        for (int b = 4; b >= 0; --b) {
            t += el;
            m.mcr(t, (code >> b & 1) ? 2 : 3);
        }
        t += el;
        m.mcr(t, 2);
        t += static_cast<std::int64_t>(el * stop_elements);
    }
    t += 300000;
    m.mcr(t, 0);
    m.render_until(t + m.delay_us() + 200000, k.audio);
    return k;
}

inline void add_noise(std::vector<float>& a, double snr_db, double rate, unsigned seed) {
    double p = 0;
    for (float x : a) p += double(x) * x;
    p /= a.size();
    double sigma = std::sqrt(p / std::pow(10, snr_db / 10) * (rate / 2) / 3000);
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> g(0, sigma);
    for (float& x : a) x += static_cast<float>(g(rng));
}

// Samples the level as the program's decoder does: the first space after
// mark is the start edge; each element is read three times and the
// majority decides. Returns the codes with their edge times.
struct Read {
    std::vector<int> codes;
    std::vector<std::int64_t> edges_us;  // output time
};
inline Read read_level(const std::vector<modem::Demodulator::Change>& ch, int s = 11) {
    auto level = [&](std::int64_t t) {
        int l = 1;
        for (const auto& c : ch) {
            if (c.t_us > t) break;
            l = c.level;
        }
        return l;
    };
    Read r;
    const int h = s / 2;
    std::int64_t t = 0;
    auto next = [&](std::int64_t after, int want) -> std::int64_t {
        for (const auto& c : ch)
            if (c.t_us > after && c.level == want) return c.t_us;
        return -1;
    };
    for (;;) {
        if (level(t) == 0) {
            t = next(t, 1);
            if (t < 0) break;
        }
        std::int64_t edge = next(t, 0);
        if (edge < 0) break;
        std::int64_t x = edge + (s + h) * 1000;
        int code = 0;
        for (int e = 0; e < 5; ++e) {
            x += s * 1000;
            int z1 = level(x);
            x += h * 1000;
            int z2 = level(x);
            x += h * 1000;
            int z3 = level(x);
            code = code * 2 + (z1 == z2 ? z2 : z3);
        }
        r.codes.push_back(code);
        r.edges_us.push_back(edge);
        t = x;
    }
    return r;
}

// The received codes against the sent ones, by their best alignment:
// those received right and those made up (received where none was sent).
struct Score {
    int right = 0, made_up = 0;
};
inline Score score(const std::vector<int>& got, const std::vector<int>& sent) {
    const std::size_t n = got.size(), m = sent.size();
    std::vector<std::vector<int>> d(n + 1, std::vector<int>(m + 1, 0));
    for (std::size_t i = 0; i <= n; ++i) d[i][0] = static_cast<int>(i);
    for (std::size_t j = 0; j <= m; ++j) d[0][j] = static_cast<int>(j);
    for (std::size_t i = 1; i <= n; ++i)
        for (std::size_t j = 1; j <= m; ++j)
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (got[i - 1] != sent[j - 1])});
    Score s;
    for (std::size_t i = n, j = m; i > 0 || j > 0;) {
        if (i > 0 && j > 0 && d[i][j] == d[i - 1][j - 1] + (got[i - 1] != sent[j - 1])) {
            s.right += got[i - 1] == sent[j - 1];
            --i, --j;
        } else if (i > 0 && d[i][j] == d[i - 1][j] + 1) {
            ++s.made_up;
            --i;
        } else {
            --j;
        }
    }
    return s;
}

inline std::vector<modem::Demodulator::Change> demodulate(const std::vector<float>& a,
                                                              modem::RxConfig c) {
    modem::Demodulator d(c);
    d.push(a.data(), a.size());
    std::vector<float> tail(static_cast<std::size_t>(c.sample_rate), 0.0f);
    d.push(tail.data(), tail.size());
    return {d.changes().begin(), d.changes().end()};
}

}  // namespace modemtest
