// A station's signal rebuilt from its decided keying (rebuild_keying), to
// be taken out of its neighbours' channels.
// In: its level changes (where in a channel's samples each came), its two
//   tones' frequencies there and the channel's samples around the stretch
//   wanted
// Out: the station as those samples hold it over that stretch
// Called by: the skimmer (skimmer.cpp) and bench/skim_neighbour
//
// The tones are rebuilt phase continuous (the station's tones keyed as the
// decisions say, as an AFSK or FSK transmitter keys them), each tone's gain
// and phase taken from the samples over a few elements around each sample
// (the fading and the paths, each tone's its own), the common offset of
// both tones from the frequencies given measured first (the AFC's steps
// are 5 Hz apart). Only where the station was keying characters: outside
// its decisions the samples are left as they are.
#pragma once
#include <complex>
#include <cstdint>
#include <vector>

namespace modem {

struct KeyingEdge {
    double at;  // the channel sample (fractional) where the level changed
    int level;  // 1 mark, 0 space, from there on
};

struct RebuildSpan {
    std::int64_t from = 0, to = 0;  // the samples rebuilt, [from, to)
    int pad = 0;                    // y holds `pad` samples either side of them
};

// The station keyed by `edges` (in order), an element `element` samples
// long, its tones mark_cps and space_cps cycles a sample; y the channel's
// samples from span.from - pad to span.to + pad. Its rebuilt samples over
// the span are added to out (span.to - span.from of them).
void rebuild_keying(const std::vector<KeyingEdge>& edges, double element, double mark_cps, double space_cps,
                    const std::complex<float>* y, const RebuildSpan& span, std::complex<float>* out);

// How many samples either side a rebuild needs of y, for an element of
// that length.
int rebuild_pad(double element);

}  // namespace modem
