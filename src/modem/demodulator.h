// The sound-card modem's receiver: audio samples in, the CTS level out as
// timed changes. Used by the host's sound lines, the far-end noisy line, the
// simulator's audio line, bench/modem_cer and tests/modem.
#pragma once
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace modem {

struct RxConfig {
    double sample_rate = 48000;
    double mark_hz = 2125;
    double space_hz = 2295;
    bool afc = true;
    bool squelch = true;
    double squelch_db = 9.0;  // contrast of the characters that open the squelch (dB)
    int skorost = 11;         // element half-length in ms
    // A channel filter around the middle of the tones, for a receiver among
    // neighbours (the skimmer's): its half-amplitude point this far out and
    // its edge this wide. 0: none, the band as it comes.
    double channel_hz = 0;
    double channel_edge_hz = 40;
    double work_rate_hz = 4000;  // the rate the filters run at after decimation (about)
    double afc_span_hz = 55;     // how far off the tones the AFC reaches
};

// Checks tones and rate; false with a message for the user.
bool check_tones(double mark_hz, double space_hz, double sample_rate, std::string* error);

// The audio is mixed down to the middle of the two tones, low-passed and
// decimated to about 4 kHz. A bank of tone pairs at offsets of up to 55 Hz
// (only the zero offset with AFC off) integrates each tone over one element
// (to the whole sample below), the non-coherent matched filter; the pair
// whose two tones go most against each other (an FSK signal keys one while
// the other is quiet; a carrier or a neighbour's single tone does not)
// carries the signal, and the matched filters of every pair are kept for a
// few seconds so that the regenerator reads the chosen pair's back to where
// it looks.
// The regenerator finds each start element, places the character's element
// boundaries where the filters agree best with a start-stop frame and
// decides the character as a whole: each tone at the strength and in the
// noise it shows (per-tone AGC, so that a tone fading alone is read as
// little as it tells and the other carries the character), each run of one
// tone's elements taken as one burst, or, where the signal flutters within
// a character, each element on its own energy. The squelch opens on
// characters of a signal with both tones standing out of their noise, and
// holds through fades while the signal's pace goes on, the AFC held; the
// character is delivered as a clean level. The level at output time t is
// what the audio said at t - kLatencyUs: a fixed, known delay, so that the
// program's own decoder times the elements as on a wire line.
// The front end is in demodulator.cpp, the regenerator in regenerator.cpp.
class Demodulator {
public:
    // The constant delay from the audio to the level (microseconds).
    static constexpr std::int64_t kLatencyUs = 650000;

    struct Change {
        std::int64_t t_us;  // output time: audio time + kLatencyUs
        int level;          // 1 mark (CTS on), 0 space
    };

    explicit Demodulator(const RxConfig& c);

    // The program's element half-length changed: the filters are matched anew.
    void set_skorost(int skorost);
    // The same for a speed that no whole skorost gives (75 Bd: the skimmer).
    void set_baud(double baud);
    // Audio samples in order (one channel, any scale up to about +-1).
    void push(const float* x, std::size_t n);
    // Audio time pushed so far, microseconds.
    std::int64_t audio_us() const;

    // Level changes decided so far, oldest first; the caller pops them.
    std::deque<Change>& changes() { return changes_; }
    // No change that is not yet in changes() can come before this output time.
    std::int64_t settled_us() const;

    double afc_offset_hz() const;
    // The operator moved the tones: the filters are built anew on them and
    // the search starts afresh, as after a change of speed.
    void retune(double mark_hz, double space_hz);
    double mark_hz() const { return c_.mark_hz; }
    double space_hz() const { return c_.space_hz; }
    bool squelch_open() const { return squelch_open_; }
    int characters() const { return frames_; }

private:
    struct Tone {
        std::complex<double> rot, ph;  // per-sample rotation and phasor
        std::vector<std::complex<float>> ring;
        std::complex<double> sum;
    };
    struct Pair {
        double offset_hz;
        Tone mark, space;
        struct Moments {
            double m = 0, s = 0, ms = 0;  // the mean energies of the two tones and of their product
            double against() const { return std::sqrt(std::max(0.0, m * s - ms)); }
        };
        Moments fast, slow;               // over the AFC's two paces
        double contrast = 0, steady = 0;  // the AFC's metric at each
    };
    struct Soft {
        float am, as;  // matched-filter amplitudes of the carrying pair
    };
    // The matched filters of every pair, one row per decimated sample (the
    // amplitudes of all pairs, then their complex values), so that the
    // regenerator reads the pair the AFC chose at any time it still looks
    // at, also before the AFC chose it.
    class History {
    public:
        void reset(std::size_t stride);
        float* push();  // a new row at the end, to be filled
        void pop_front();
        std::size_t size() const { return size_; }
        const float* row(std::size_t k) const { return &data_[((head_ + k) % cap_) * stride_]; }

    private:
        std::vector<float> data_;
        std::size_t stride_ = 2, cap_ = 0, head_ = 0, size_ = 0;
    };
    // What the regenerator knows of each tone: its energy where it is keyed
    // and its noise where the other tone is.
    struct ToneStats {
        double on = 0;     // the filter's energy on the elements of this tone
        double noise = 0;  // and on the elements of the other tone
    };

    void set_element_s(double element_s);
    void build_bank();
    void build_channel_filter();
    void decimated(std::complex<float> y);
    void regenerate();
    bool soft_get(std::int64_t e, Soft& s) const;
    bool phasors_get(std::int64_t e, std::complex<float>& m, std::complex<float>& s) const;
    int coherent_code(const std::complex<float>* cm, const std::complex<float>* cs, const double* on,
                      const std::complex<double>* drift) const;
    double soft_at(double centre) const;
    double decision(double am, double as, double on_m, double on_s, bool nats = false) const;
    double frame_metric(double tau) const;
    double centre_to_us(double c) const;
    struct Frame;
    double frame_contrast_db(double tau, double* energy = nullptr, double* even = nullptr, Frame* tones = nullptr) const;
    struct Frame {
        double tau = 0;  // start edge, centre index
        double q = 0;    // contrast, dB
        double energy = 0;  // mean energy of the tone each element should have
        double even = 0;    // weakest element over the mean of its tone
        double from = 0;    // where the search stood when it found this start
        double snr = 0;     // mean energy of the keyed tone over its noise, per element
        double on[2] = {0, 0}, off[2] = {0, 0};  // each tone's energy where it is keyed, the other's there
        double tone_snr[2] = {0, 0};  // each tone's energy over its noise, summed over its keyed elements
        int keyed[2] = {0, 0};        // and how many those are
        int bits[7] = {};
        int plain[7] = {};  // the elements decided one by one
    };
    enum class Acquire { reject, retry, keep, slide, open_last, open_all };
    struct Start {
        double tau = 0;       // the start edge placed, centre index
        double measured = 0;  // where the filters alone put it
        bool paced = false;   // the pace of the stream placed it
    };
    // The steps of regenerate(), in their order.
    bool can_search(std::int64_t last) const;
    bool at_edge() const;
    Start place_start() const;
    double best_fit(double from, double to, double none, double* score) const;
    void follow_pace(double lo, double hi, double best, Start& s) const;
    bool reads_as_start(const Start& s) const;
    void decide_character(const Start& s);
    Frame measure(double tau) const;
    bool admit(const Frame& fr, Acquire& verdict);
    void decide_elements(Frame& fr) const;
    void learn_tones(const Frame& fr);
    void learn_drift(const Frame& fr);
    void learn_code(const Frame& f);
    double noise_of(int tone) const;
    bool scattered() const;
    bool signal_like(const Frame& f) const;
    void close_squelch();
    void hand_on(const Frame& fr, Acquire verdict);
    void advance();
    void trim_soft();
    static double pooled_db(const Frame* const* f, int n);
    static double weaker_tone_db(const Frame* const* f, int n);
    static double pooled_snr(const Frame* const* f, int n);
    bool linked(const Frame& a, const Frame& b) const;
    bool pair_opens(const Frame& a, const Frame& b) const;
    bool chain_opens(const Frame& a, const Frame& b, const Frame& c) const;
    bool stream_opens(const Frame& f) const;
    bool in_phase(const Frame& f) const;
    Acquire acquire(const Frame& f) const;
    Acquire acquire_unphased(const Frame& f) const;
    void retry();
    void open(std::size_t first);
    void deliver(const Frame& f);
    void take(const Frame& f);
    void pace(double tau, double measured, bool paced);
    void emit(std::int64_t t_us, int level);

    RxConfig c_;
    int m_ = 1;           // decimation factor
    double fs2_ = 4000;   // decimated rate
    std::vector<float> fir_;
    std::vector<std::complex<float>> hist_;  // baseband history for the FIR
    std::size_t hpos_ = 0;
    std::vector<float> chan_fir_;               // the channel filter at the decimated rate, if any
    std::vector<std::complex<float>> chan_hist_;  // its history, twice over so that it reads straight
    std::size_t chan_pos_ = 0;
    std::complex<double> lo_rot_, lo_ph_{1, 0};
    std::int64_t n_in_ = 0;  // input samples pushed
    double centre_hz_ = 0;

    int n2_ = 88;    // element length in decimated samples (window length)
    double u_ = 88;  // the same, exactly
    std::size_t rpos_ = 0;
    std::int64_t i_ = -1;  // last decimated index
    std::int64_t first_i_ = 0;  // first index with a full window after the last reset
    std::vector<Pair> bank_;
    int carrier_ = 0;  // index into bank_
    double alpha_afc_ = 0, alpha_steady_ = 0, alpha_blind_ = 0;

    History soft_;               // by window end index, from soft_base_
    std::int64_t soft_base_ = 0;
    double hunt_ = 0;            // centre index where the search for a start stands
    ToneStats tone_[2];          // mark, space
    std::complex<double> drift_[2] = {{0, 0}, {0, 0}};  // each tone's turn from one element to the next, lately
    double counts_[2][32] = {};  // each code's count, lately, in letters and in figures
    double prior_[32] = {};      // the log prior of each code next
    int figures_ = 0;            // the shift the last delivered code left
    double scatter_ = 0;         // log of the keyed elements' scatter over a steady tone's, lately
    double blind_[2] = {0, 0};   // each tone's noise as the front end sees it: twice its energy where it is the weaker
    std::int64_t blind_n_[2] = {0, 0};  // samples in it so far
    bool squelch_open_ = false;
    double last_signal_ = 0;     // centre index of the last sign of the signal, squelch open
    double last_keyed_ = 0;      // and of its last character that showed it
    double signal_snr_ = 0;      // the signal's characters' keyed tone over its noise, lately
    double tone_avg_[2] = {0, 0};  // and each tone's alone
    double two_tones_ = 0;       // centre index of the last character when both showed
    bool holding_ = false;       // open, and no such character for a while: the AFC holds
    // The pace of a steady stream: the last start and the start-to-start period.
    bool locked_ = false, have_last_ = false;
    double tau_hat_ = 0, period_ = 0;
    double last_measured_ = 0;  // the start measured off the pace
    int off_pace_ = 0;
    std::vector<Frame> cand_;    // squelch closed: candidates of a signal, oldest first
    std::deque<Frame> stream_;   // and the characters in a row before them
    int frames_ = 0;
    int level_ = 1;
    std::deque<Change> changes_;
};

}  // namespace modem
