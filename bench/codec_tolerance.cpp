// How much a real line may stray before the decoder errs: the speed error
// and the glitches the program's receive decoder takes, for each speed.
// In: nothing but the program, run in virtual time against a far station
//   keying a 200-character text
// Out: a table on standard output
// Called by: the operator (build/bench_codec, bench/codec.cmake)
//
// For each speed:
//  - with the far station's elements longer (slow) or shorter (fast) by a
//    share, found by bisection: the largest error still received whole;
//  - with one glitch of H ms (skorost / 2) inverting the line at a random
//    place inside each character's data elements: the share of characters
//    received right.
// The decoder's timing is measured here, not tuned.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <random>

#include "codec/codec.h"
#include "core/bringup.h"
#include "core/core.h"
#include "farend/far_teleprinter.h"
#include "platform/video.h"
#include "sim/sim.h"

namespace {

constexpr std::int64_t kStartUs = 2000000;

struct Glitch {
    std::int64_t from, to;
};

// Keys the codes with elements scaled by (1 + err); one glitch per data
// character when glitch_us > 0.
std::vector<farend::LevelChange> far_line(const std::vector<int>& codes, int s, double err, std::int64_t glitch_us,
                                      std::mt19937& rng) {
    farend::Framing f = farend::framing_for(s);
    f.element_us = static_cast<std::int64_t>(f.element_us * (1 + err) + 0.5);
    f.stop_us = static_cast<std::int64_t>(f.stop_us * (1 + err) + 0.5);
    std::vector<farend::LevelChange> line;
    std::vector<Glitch> glitches;
    std::int64_t t = kStartUs;
    for (int c : codes) {
        if (glitch_us > 0 && c != vk::kShiftLa && c != vk::kShiftCif && c != vk::kShiftRu) {
            std::uniform_int_distribution<std::int64_t> at(t + f.element_us, t + 6 * f.element_us - glitch_us);
            std::int64_t g = at(rng);
            glitches.push_back({g, g + glitch_us});
        }
        t = farend::key_code(c, t, f, line);
    }
    if (glitches.empty()) return line;
    // Invert the line inside each glitch.
    std::vector<farend::LevelChange> out;
    std::size_t i = 0, j = 0;
    int level = 1, last = 1;
    bool inv = false;
    while (i < line.size() || j < glitches.size() * 2) {
        std::int64_t tg = j < glitches.size() * 2 ? (j % 2 ? glitches[j / 2].to : glitches[j / 2].from) : farend::kNever;
        std::int64_t tl = i < line.size() ? line[i].t_us : farend::kNever;
        std::int64_t tt = std::min(tg, tl);
        if (tl == tt) level = line[i++].level;
        if (tg == tt) inv = !(j++ % 2);
        int l = inv ? !level : level;
        if (l != last) out.push_back({tt, l}), last = l;
    }
    return out;
}

std::string receive(int s, std::vector<farend::LevelChange> line, std::int64_t until_ms) {
    sim::Options o;
    o.until_ms = until_ms;
    std::string keys = "Enter", err;
    for (int i = s; i < 11; ++i) keys += " F2";
    std::vector<sim::KeyAt> k;
    sim::parse_keys(keys, k, err);
    std::tm base{};
    base.tm_year = 101, base.tm_mon = 3, base.tm_mday = 1, base.tm_hour = 12;
    sim::SimBackend b(o, k, std::make_unique<farend::LevelLine>(std::move(line), 1), base);
    vk::run_system(b, 0, 0);
    std::string rx = b.received_text();
    pf::set_backend(nullptr);
    vk::system_reset();
    return rx;
}

// Characters of the text found in order in what arrived (longest common subsequence).
std::size_t right_chars(const std::string& a, const std::string& b) {
    std::vector<std::size_t> prev(b.size() + 1), cur(b.size() + 1);
    for (char ca : a) {
        for (std::size_t j = 1; j <= b.size(); ++j)
            cur[j] = ca == b[j - 1] ? prev[j - 1] + 1 : std::max(prev[j], cur[j - 1]);
        std::swap(prev, cur);
    }
    return prev[b.size()];
}

}  // namespace

int main() {
    if (::chdir(VK_SOURCE_DIR "/examples/station") != 0) {
        std::perror("examples/station");
        return 1;
    }
    std::mt19937 rng(1);
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ,.-/?";
    std::string text;
    std::uniform_int_distribution<int> pick(0, sizeof alphabet - 2);
    for (int i = 0; i < 200; ++i) text += alphabet[pick(rng)];
    farend::TextKeyer keyer;
    std::vector<int> codes;
    keyer.text(text, codes);

    std::printf("200 characters, %zu codes with shifts; glitch share over 5 runs of 200 characters\n",
                codes.size());
    std::printf(" S  baud  slowest ok  fastest ok  glitch H ms  received right\n");
    for (int s = 5; s <= 11; ++s) {
        const std::int64_t until = kStartUs / 1000 + static_cast<std::int64_t>(codes.size()) * 15 * s * 3 / 2 + 2000;
        auto ok = [&](double err) { return receive(s, far_line(codes, s, err, 0, rng), until) == text; };
        double lim[2];
        for (int dir = 0; dir < 2; ++dir) {
            double lo = 0, hi = 0.5;
            if (!ok(0)) {
                lim[dir] = -1;
                continue;
            }
            while (hi - lo > 0.0005) {
                double mid = (lo + hi) / 2;
                (ok(dir == 0 ? mid : -mid) ? lo : hi) = mid;
            }
            lim[dir] = lo * 100;
        }
        const int h = s / 2;
        std::size_t right = 0, total = 0;
        for (int run = 0; run < 5; ++run) {
            std::string rx = receive(s, far_line(codes, s, 0, h * 1000LL, rng), until);
            right += right_chars(text, rx);
            total += text.size();
        }
        std::printf("%2d %5.1f  %+8.2f %%  %+8.2f %%  %11d  %12.1f %%\n", s, 1000.0 / (2 * s), lim[0], -lim[1], h,
                    100.0 * right / total);
    }
    return 0;
}
