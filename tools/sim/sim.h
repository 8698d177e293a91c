// vesnokat-sim: the whole program on a simulated PC, in virtual time: its
// options, the key script, the simulated PC (SimBackend), the line models
// and the outputs.
// In: the command line: the keys from a script, the CTS line from a played
//   waveform, scripted far stations, the practice partner or an audio file
// Out: the screen, the line events and the program's state written out at
//   the end; the keying as far stations print it, as audio, in the
//   transcript
// Called by: the simulator's own files (tools/sim/), bench/codec_tolerance
//   and the tests (the fuzzers, tests/core/robust_reset_test.cpp)
//
// Runs are deterministic.
#pragma once
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "farend/far_teleprinter.h"
#include "host/rig_link.h"
#include "farend/line_model.h"
#include "nearend/receiver_hooks.h"
#include "nearend/radio_frequency.h"
#include "nearend/transcript.h"
#include "nearend/type_ahead.h"
#include "modem/demodulator.h"
#include "modem/spectrum.h"
#include "modem/transmitter.h"
#include "platform/platform.h"

namespace sim {

class SimRig;  // tools/sim/rig_sim.h

struct Options {
    std::string dir = ".";
    bool help = false;
    std::string keys;
    std::string clock = "2001-04-01 12:00:00";
    std::int64_t until_ms = 120000;
    std::string rx_wave;
    std::string screen, attrs, events, state;
    std::vector<std::pair<std::int64_t, std::string>> snaps;  // ms, file

    // Far stations on the line.
    std::vector<std::string> rx;  // texts keyed onto the CTS line
    int rx_skorost = 11;
    std::int64_t rx_gap_ms = 0;
    bool rx_reversed = false;
    std::string tx, tx_codes, rx_out;
    bool tx_reversed = false;
    std::string tx_script = "lat";
    bool rx_usos = false, tx_usos = false;  // unshift on space (vk::usos_rx, vk::usos_tx)
    bool type_ahead = false;  // --type-ahead: keyboard transmission's type-ahead, as vesnokat has it

    // The sound-card modem: received audio, rendered keying, the receiver's
    // tones, AFC and squelch (its sample rate is the audio file's).
    std::string rx_wav, tx_wav;
    std::int64_t rx_wav_at_ms = 2000;
    int tx_lead_ms = modem::TxSound::kLeadMs;      // --tx-lead
    double tx_level_db = modem::TxSound::kLevelDb;  // --tx-level
    std::string skim;  // --skim: the band map and every channel's text of the --rx-wav audio
    modem::RxConfig rx_modem;

    // The save file (--save: on from the start; "" for the name the
    // configuration gives when Shift-F5 switches it on) and the live log's
    // text (--live: at the end, and FILE.live beside each --snap).
    std::string save, live;
    // The tuning display's text (--tuning: at the end, and FILE.tuning
    // beside each --snap) and the transmit tones kept (--split).
    std::string tuning;
    bool split = false;
    // The band map's text (--band-map: at the end, and FILE.band beside each --snap).
    std::string band_map;

    // The rig (--rig: Hamlib's dummy rig in the tests), the dial and mode
    // it starts on, the dial the --rx-wav recording was made on (heard as
    // on the rig's dial now), and the rig as opened for the run.
    host::RigSpec rig;
    double rig_dial_hz = 0;
    std::string rig_mode;
    double rx_wav_dial_hz = 0;
    SimRig* sim_rig = nullptr;

    std::string line;  // "" or a named line model (demo)
    std::uint64_t seed = 1;
    bool demo_noisy = false;  // the partner heard through the audio path
    double demo_snr_db = 0;

    // Not from the command line: who hears the line's audio receiver (the
    // tuning point, the band map), set by the run before the line is made.
    nearend::ReceiverHooks hooks;
};

// Parses the command line; returns false with a message naming the bad argument.
bool parse_options(int argc, char** argv, Options& o, std::string& error, bool& help);
std::string help_text();

struct KeyAt {
    std::int64_t t_us;
    unsigned char byte;
};
// Parses a keyboard script; false with a message naming the bad token.
bool parse_keys(const std::string& script, std::vector<KeyAt>& out, std::string& error);

struct Event {
    std::int64_t t_us;
    enum Kind { MCR, TONE, TONE_OFF, BORDER, EXIT } kind;
    int value;
    int skorost;  // the program's element half-length at that moment (MCR)
    std::int64_t key_us = 0;  // MCR: the write's stamp on the keying clock, as the sound lines stamp it
};

// A played CTS waveform: lines "TIME_MS LEVEL"; 1 before the first. It is
// played by the far station's level line.
using Transition = farend::LevelChange;
bool parse_wave(const std::string& text, std::vector<Transition>& out, std::string& error);

class SimBandMap;  // tools/sim/band_map_sim.h

class SimBackend : public pf::Backend {
public:
    SimBackend(const Options& o, std::vector<KeyAt> keys, std::unique_ptr<farend::LineModel> line,
               std::tm clock_base);

    bool kbhit() override;
    int getch() override;
    void delay_ms(unsigned ms) override;
    void sleep_s(unsigned s) override;
    std::tm local_time() override;
    std::int64_t now_us() override { return now_; }
    void sound(unsigned hz) override;
    void nosound() override;
    void serial_init(int port, int param) override;
    int inportb(int addr) override;
    void outportb(int addr, int value) override;
    void border_changed(int colour) override;
    void received(int ch) override { received_.push_back(static_cast<char>(ch)); }
    void line_speed(int skorost) override;
    void line_switches(int rr, int flag_rus, int usos_rx, int usos_tx) override;
    bool save_file(const char* save_fn) override { return save_fd_ != nullptr; }
    bool save_file_switch(const char* save_fn) override;
    [[noreturn]] void exit(int status) override;

    // The line's tuning point (--rx-wav, --demo-snr): the script's tuning
    // keys act on it at their times instead of reaching the system.
    void tune(modem::TuningPoint* p);
    // The line's band map (--band-map, before tune()): the script's band map
    // keys act on it at their times, and a callsign take's keystrokes join
    // the keyboard buffer there.
    void band_map(SimBandMap* b) { band_ = b; }
    // The rig (--rig), read as virtual time passes; its band is offered at
    // the log entry's band question, its dial given to the transcript.
    void rig(SimRig* r);
    bool line_offer(Offer what, char* text, std::size_t size) override;
    // The transmit tones from each time on, as the tuning keys left them.
    const std::vector<std::pair<std::int64_t, modem::Tones>>& tx_tones() const { return tx_tones_; }

    // Takes the snapshots that are due at the end of the run, and closes the
    // save file with the lines in progress.
    void finish();
    // The live log's text: its last lines, one a line.
    std::string live_text() const;

    const std::vector<Event>& events() const { return events_; }
    const std::string& received_text() const { return received_; }
    int last_mcr() const { return mcr_; }
    std::int64_t end_us() const { return now_; }

private:
    void advance_to(std::int64_t t);
    void poll_cost(bool idle);
    std::int64_t next_interesting() const;
    void take_due_snaps(std::int64_t t);
    // The far end's line heard up to t, from change to change, whatever
    // the program is doing, as a host line hears it.
    void hear_until(std::int64_t t);
    void write_save();
    bool open_save(const std::string& path);

    // The script's keys that are due go into the keyboard buffer, typed
    // while the system waits for a key or not.
    void keys_due(bool waiting);

    const Options& o_;
    std::deque<KeyAt> keys_;         // the script's keys still to come
    nearend::TypeAhead keyboard_;    // the keyboard buffer
    std::deque<KeyAt> host_keys_;  // the tuning keys, by their times
    std::unique_ptr<farend::LineModel> line_;
    std::int64_t clock_base_;  // seconds of the base wall-clock time, as a civil count
    std::int64_t now_ = 0;
    std::int64_t until_;
    int idle_polls_ = 0;
    int last_level_ = -1;
    int mcr_ = -1;
    int skorost_ = 0;  // the element half-length line_speed last told (0 before the first)
    modem::KeyingClock clock_;  // the sound lines' keying clock, on virtual time
    std::vector<Event> events_;
    std::string received_;
    std::vector<std::pair<std::int64_t, std::string>> snaps_;
    std::size_t next_snap_ = 0;

    nearend::Transcript transcript_;
    nearend::LineSwitches switches_;
    int heard_level_ = 1;
    std::int64_t heard_next_ = 0;    // the far end's next possible change
    std::int64_t heard_done_ = -1;   // the transcript has everything up to here
    std::FILE* save_fd_ = nullptr;
    std::string save_name_, unsaved_;
    bool save_failing_ = false;

    void press_tuning_keys(std::int64_t t);
    modem::TuningPoint* tuning_ = nullptr;
    bool tuning_window_ = false;
    SimBandMap* band_ = nullptr;
    SimRig* rig_ = nullptr;
    nearend::RadioView radio() const;
    std::vector<std::pair<std::int64_t, modem::Tones>> tx_tones_;
};

// The tuning display as text (nearend/tuning_view.h), with the rig's dial.
std::string tuning_text(const modem::TuningPoint& p, const nearend::RadioView& radio = {});

// The screen as --screen writes it (25 lines of 80 characters, UTF-8) and
// the attributes as --attrs writes them.
std::string screen_text();
std::string attrs_text();
// --snap: FILE gets the screen, FILE.attrs the attributes.
void write_snapshot(const std::string& file);
bool write_file(const std::string& path, const std::string& text);

// The line the options describe: a played waveform, far stations keying
// text, or a named line model. nullptr with an error for a bad argument.
std::unique_ptr<farend::LineModel> make_line(const Options& o, std::vector<Transition> wave, std::string& error);
// The received audio through the modem's demodulator (--rx-wav), and the
// program's keying as audio (--tx-wav); tools/sim/audio_line.cpp.
std::unique_ptr<farend::LineModel> make_audio_line(const Options& o, std::string& error);
bool write_tx_wav(const Options& o, const SimBackend& b, std::string& error);
// --skim: every station of the --rx-wav audio through the skimmer, written as vesnokat-skim prints it.
bool write_skim(const Options& o, std::string& error);
// What the far stations print from the program's keying (--tx, --tx-codes).
bool write_far_outputs(const Options& o, const SimBackend& b, std::string& error);
// --rx-out: the received CP866 characters as UTF-8, CR and LF as themselves.
std::string rx_out_text(const std::string& cp866);

// Runs the simulator as the command line asks; returns the exit status.
int sim_main(int argc, char** argv);

}  // namespace sim
