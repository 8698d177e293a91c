// liquid-dsp's one header, with its modulator type `modem` renamed, as it
// would clash with this folder's namespace.
// In: nothing of this program's
// Out: liquid-dsp's declarations, `modem` as liquid_modem
// Called by: the modem's files that use liquid-dsp (modem/channelizer.cpp,
//   modem/narrow_channel.cpp), never a header of theirs
#pragma once
#include <complex>  // first: liquid-dsp then takes std::complex<float> for its complex type
#define modem liquid_modem
#include <liquid/liquid.h>
#undef modem
