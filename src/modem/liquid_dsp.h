// liquid-dsp, for the modem's files that use it (never in a header of
// theirs): its one header, with its modulator type `modem` renamed, as it
// would clash with this folder's namespace.
#pragma once
#include <complex>  // first: liquid-dsp then takes std::complex<float> for its complex type
#define modem liquid_modem
#include <liquid/liquid.h>
#undef modem
