// Where on the air the program listens and keys: the rig's dial (Dial,
// RigView), the arithmetic from audio to radio frequency (AirFrequency) and
// what the panels show (RadioView).
// In: the rig's dial and mode as last read (the host's rig thread, the
//   simulator's rig, vesnokat-skim's --dial, an SDR's centre), the
//   operator's configured mark tone, audio tones
// Out: radio frequencies, the mark sense the sideband asks for, the dial
//   that puts a station on given tones, and the figures operators write
//   ("14083.5", the band "20 m")
// Called by: the tuning display (tuning_view.cpp), the band map
//   (band_map_choice.cpp, band_map_view.cpp), the skimmer's text and spots
//   (skim_text.cpp, spot_rules.cpp, spot_lines.cpp), the save file's
//   direction lines (transcript.cpp, with the terminal's main and the
//   simulator's backend), the log's band offer and the QSY key (host/rig.*,
//   host/sdr_line.cpp, tools/sim/rig_sim.cpp); nearend/channel_dial.h and
//   host/rig_link.h hold its Dial
//
// The one place of this arithmetic: the tuning display, the band map, the
// save file, the log's band offer, the QSY key and the spots take their
// frequencies from here.
//
// A station's frequency is its mark's: amateur RTTY keys mark on the
// higher radio frequency of its pair, and spots and logs give that one.
//
// The modes, as Hamlib names them:
//   USB, PKTUSB (DATA-U), ECSSUSB, SAH       upper sideband: RF = dial + audio
//   LSB, PKTLSB (DATA-L), ECSSLSB, SAL       lower sideband: RF = dial - audio
//   RTTY                                      the rig's own RTTY, lower
//                                             sideband, the dial on the mark:
//                                             RF = dial - (audio - mark tone)
//   RTTYR                                     RTTY on the reverse (upper)
//                                             sideband, the dial on the mark:
//                                             RF = dial + (audio - mark tone)
//   IQ                                        an SDR's I/Q band, the dial its
//                                             centre: RF = dial + offset,
//                                             the offset of either sign
//   AM, FM, CW (whose dial stands off the     no sideband: the dial alone
//   audio by the rig's own pitch) and the rest
// so that on USB the mark is the upper audio tone of a pair and on LSB and
// RTTY the lower one.
#pragma once
#include <algorithm>
#include <string>

#include "modem/spectrum.h"

namespace nearend {

// The rig's dial and mode as last read; hz 0 while none is known.
struct Dial {
    double hz = 0;
    std::string mode;  // Hamlib's name: "USB", "PKTUSB", "LSB", "RTTY", ...
    bool known() const { return hz > 0; }
};

// What the operator and the front ends know of the rig: whether there is
// one, whether it answers, and its dial as last read (kept while it does
// not answer, for the figures already written).
struct RigView {
    bool rig = false;        // a rig is set (--rig)
    bool answering = false;  // its last poll answered
    Dial dial;
};

// The radio frequencies of audio on a dial. Linear in the audio: RF =
// dial + sign * (audio - reference), sign and reference from the mode.
class AirFrequency {
public:
    // An unknown dial, or a mode without a sideband, gives none (known()
    // false). mark_hz: the configured mark tone, where the rig's RTTY modes
    // stand the dial.
    AirFrequency() = default;
    AirFrequency(const Dial& d, double mark_hz);

    bool known() const { return sign_ != 0; }
    // +1 on an upper sideband, -1 on a lower one, 0 without.
    int sign() const { return sign_; }
    double dial_hz() const { return dial_; }

    // The RF of an audio frequency, and the audio of an RF.
    double rf(double audio_hz) const { return dial_ + sign_ * (audio_hz - reference_); }
    double audio(double rf_hz) const { return reference_ + sign_ * (rf_hz - dial_); }
    // A station's frequency: its mark's, the higher RF of its pair of
    // tones; or of the pair whose middle is at centre_hz with the shift.
    double mark_rf(double tone_a, double tone_b) const { return std::max(rf(tone_a), rf(tone_b)); }
    double station(double centre_hz, double shift_hz) const { return rf(centre_hz) + shift_hz / 2; }
    // The dial that puts the pair now heard with its middle at from_hz onto
    // the middle to_hz, the station staying where it is on the air.
    double dial_for(double from_hz, double to_hz) const { return dial_ + sign_ * (from_hz - to_hz); }
    // Whether this sideband hears the mark (the higher RF) as the upper
    // audio tone of a pair.
    bool mark_upper() const { return sign_ > 0; }

private:
    double dial_ = 0, reference_ = 0;
    int sign_ = 0;
};

// What the host's panels show of the radio: the rig as last read and the
// radio frequencies of its dial, which are known only while it answers.
struct RadioView {
    RigView rig;
    AirFrequency air;
};

// Where on the air the program listens and keys now: the frequency (the
// mark's) of the receiver's pair after AFC, or of the transmit pair, of the
// line's tuning point; on a line without one (a serial modem, the demo
// line's levels) of the configured pair. 0 while the dial is not known.
double listening_rf(const RadioView& r, const modem::TuningPoint* p, modem::Tones configured);
double keying_rf(const RadioView& r, const modem::TuningPoint* p, modem::Tones configured);

// +1, -1 or 0 for a mode's sideband (see the table above).
int sideband_sign(const std::string& mode);
// True for the rig's own RTTY modes, whose dial stands on the mark.
bool dial_on_mark(const std::string& mode);

// A frequency in kHz to 0.1 kHz, as operators write it: "14083.5".
std::string khz_text(double hz);

// The warning once the sideband and the configured tones disagree: on this
// mode the mark is the upper (or lower) audio tone, and the tones have it
// the other way round. "" when they agree or the mode has no sideband.
std::string mark_sense_warning(const Dial& d, double mark_hz, double space_hz);

}  // namespace nearend
