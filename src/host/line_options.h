// What the front end sets for the host's modem lines (LineOptions): the
// command line's settings for each kind of line and the hooks of who hears
// the line.
// In: the terminal program's options and the parts that hear the line
// Out: one LineOptions, of which each line's maker takes the part it needs
//   and the hooks
// Called by: the terminal program's main and options (tools/vesnokat/),
//   which fill one and hand it to make_line (line_registry.h); the line
//   makers (demo, serial, sound, SDR) read their part
#pragma once
#include <cstdint>
#include <string>

#include "farend/partner.h"
#include "host/line_hooks.h"
#include "host/serial_line.h"
#include "modem/demodulator.h"
#include "modem/transmitter.h"

namespace host {

class Rig;  // rig.h

// The demo line: a seed (--seed), the signal quality (--demo-snr: the
// partner heard through the sound-card modem at an SNR), and the
// station's unshift-on-space switches, which the partner meets.
struct DemoOptions {
    bool seeded = false;
    std::uint64_t seed = 0;
    bool noisy = false;
    double snr_db = 0;
    farend::ShiftRules shifts;
};

// The sound lines: the receiver's tones, AFC and squelch (its sample rate
// is the line's own), the keying file of the wav line, push-to-talk, and
// how a transmission sounds.
struct SoundOptions {
    modem::RxConfig rx;
    std::string tx_wav;       // --tx-wav, "" for none
    std::string ptt;          // --ptt, "" for none
    int tx_lead_ms = modem::TxSound::kLeadMs;     // --tx-lead: steady mark after push-to-talk, before the keying
    int ptt_tail_ms = modem::TxSound::kTailMs;    // --ptt-tail: push-to-talk held after the last sample has played
    double tx_level_db = modem::TxSound::kLevelDb;  // --tx-level: the tone's peak in dBFS
    bool split = false;       // --split: the transmit tones stay where they are configured
    Rig* rig = nullptr;       // --rig: push-to-talk through it (--ptt rig), the wav line's dial
    double wav_dial_hz = 0;   // --wav-dial: the dial the wav line's recording was made on, 0 none
};

// The SDR line (--sdr DEVICE-ARGS): the frequency its centre is tuned to,
// its sample rate and gain. Its main receiver takes the sound lines'
// receiver settings.
struct SdrOptions {
    double centre_khz = 0;  // --centre, 0: not given
    double rate = 48000;    // --rate, samples a second
    bool gain_set = false;  // --sdr-gain given: the device's automatic gain off
    double gain_db = 0;
};

struct LineOptions {
    DemoOptions demo;
    SoundOptions sound;
    SdrOptions sdr;
    SerialConfig serial;  // the devices of COM1 to COM4
    LineHooks hooks;      // every line's
};

}  // namespace host
