// The transcript of the line: what the receive line carries and what the
// program keys, as timestamped lines of text.
// In: the receive line's level changes, the program's modem-control writes
//   and its switches, in time order; where on the air each direction is
// Out: the text heard and keyed as timestamped UTF-8 lines: the save
//   file's text and the live log's last lines
// Called by: the host's hearing thread (host/hearing.cpp) and the
//   simulator's backend (tools/sim/backend.cpp); host/save_file.cpp takes
//   save_file_name, host/paint_live_log.cpp draws the lines
//
// What the receive line carries is decoded by the line decoder, what the
// program keys as a far teleprinter prints it (KeyingDecoder). Each
// direction collects its text into lines; a line is written when its line
// feed comes, and cut short when its direction's turn ends (the receive
// line when the program starts to transmit or after a pause, the transmit
// line when the transmitter goes off), when it grows too long, or when the
// save file goes off. The save file's text:
//
//   --- 2001-04-01 12:00:00 UTC save file on
//   --- 12:00:04 UTC receive
//   12:00:04 RYRYRY CQ CQ CQ DE RA3DMO RA3DMO RA3DMO PSE K<CR><LF>
//   --- 12:00:11 UTC transmit
//   12:00:11 RA3DMO DE UA3TST UA3TST PSE K<CR><LF>
//
// Every line starts with the UTC time of its first character; a line that
// goes on with text whose line was cut short has "+" instead of the blank
// after the time. The characters are the CP866 bytes as UTF-8, CR and LF as
// themselves, so that the text of one direction, with the times, the "---"
// lines and the line ends before the "+" lines taken out, is the received
// (or keyed) text byte for byte.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "farend/far_teleprinter.h"
#include "nearend/line_decoder.h"

namespace nearend {

// The save file's name from the configuration's save-file line (CP866): the
// file-name part of a DOS path ("C:\VESNOKAT\save.txt" gives "save.txt"),
// in UTF-8; "" where the line names no file.
std::string save_file_name(const char* save_fn);

class Transcript {
public:
    enum Dir { info, receive, transmit };
    struct Line {
        Dir dir;
        std::string utf8;  // the time and the text, without CR and LF
    };

    // A receive line that gets no character for this long is written.
    static constexpr std::int64_t kPauseUs = 5000000;
    // A line is cut short at this many characters.
    static constexpr std::size_t kLongLine = 1000;
    // Lines kept for the live log.
    static constexpr std::size_t kKeep = 500;

    // utc_offset_us: the UTC time, in microseconds since 1970, of time 0 of
    // the caller's clock.
    explicit Transcript(std::int64_t utc_offset_us = 0) : utc_offset_(utc_offset_us) { hook(); }
    Transcript(const Transcript&) = delete;
    Transcript& operator=(const Transcript&) = delete;
    void set_utc_offset(std::int64_t us) { utc_offset_ = us; }

    // Where on the air each direction is: a station's frequency in Hz, 0
    // while it is not known (no rig, or one that does not answer). Asked as
    // each line begins; its direction's line gives it ("--- 12:00:04 UTC
    // receive 14083.5 kHz"), and a line on another frequency than the one
    // before it gets a direction line of its own. Without it the lines are
    // as they always were.
    using OnAir = std::function<double(Dir)>;
    void on_air(OnAir where) { on_air_ = std::move(where); }

    // A change of the receive line (1: CTS on).
    void heard(std::int64_t t_us, int level);
    // A modem-control write of the program (bit 0 DTR, bit 1 RTS) with its
    // element half-length.
    void keyed(std::int64_t t_us, int mcr, int skorost);
    void switches(std::int64_t t_us, const LineSwitches& s);
    // Everything up to t has been given.
    void advance(std::int64_t t_us);

    // The save file on from t (its opening line) or off at t (the lines in
    // progress written, its closing line).
    void file_on(std::int64_t t_us);
    void file_off(std::int64_t t_us);
    // The save file's text goes on in a new file from t (the old one was
    // deleted or replaced): its opening line again, and a direction line
    // before the next text line.
    void file_again(std::int64_t t_us);
    // The save file kept on from the start could not be opened after all:
    // the text kept for it goes, and its opening line in the live log gives
    // way to one that says why.
    void file_failed(std::int64_t t_us, const std::string& why);
    bool file_is_on() const { return file_on_; }
    // The save file's text written since the last call.
    std::string take_file_text();
    // What file_off(t) would add to the save file's text now (the text not
    // yet taken, the lines in progress, the closing line), without doing
    // it: for an ending that cannot run the transcript any more (a signal),
    // kept ready by its caller. "" while the file is off.
    std::string closing_text(std::int64_t t_us) const;

    // The last n lines as the live log shows them: the lines written and
    // the lines in progress.
    std::vector<Line> last_lines(std::size_t n) const;
    // Moves on whenever last_lines would show something else.
    std::uint64_t generation() const { return generation_; }

private:
    struct Pending {
        std::string text;  // CP866
        std::int64_t first = 0, last = 0;
        bool goes_on = false;  // continues a line that was cut short
        std::string where;     // the frequency as its direction line gives it, "" unknown
    };
    // Where the file's text stands: the date of its last line, the
    // direction of the last line written, whether the next needs its
    // direction line.
    struct FileCursor {
        std::string date;
        Dir last;
        bool marker;
        std::string where;  // the frequency of the last line written
    };
    struct Piece {
        Dir dir;
        std::string file_line, shown;
    };
    void hook();
    void add(Dir d, std::int64_t t_us, int ch);
    // The lines that writing direction d's line in progress puts out, from `at` on.
    void pieces(Dir d, bool cut, FileCursor& at, std::vector<Piece>& out) const;
    void write(Dir d, bool cut);
    void put(Dir d, const std::string& file_line, const std::string& shown);
    std::string marker_text(Dir d, std::int64_t t_us, const std::string& where) const;
    std::string off_line(std::int64_t t_us) const;
    void opening(std::int64_t t_us);
    Dir first_pending() const;
    std::string clock(std::int64_t t_us, const char* format) const;
    std::string text_line(const Pending& p, bool with_ends) const;

    std::int64_t utc_offset_;
    LineDecoder rx_;
    farend::KeyingDecoder tx_;
    LineSwitches sw_;
    int tx_shift_;           // the far teleprinter's shift
    int rts_ = 0;
    Pending pending_[3];     // by direction (receive, transmit)
    Dir last_dir_ = info;    // the direction of the last line written
    std::string last_where_; // and its frequency
    OnAir on_air_;
    bool file_on_ = false;
    bool file_marker_ = false;  // the file's next text line needs its direction line
    std::string file_date_;     // the date of the file's last line
    std::string file_text_;
    std::deque<Line> kept_;
    std::uint64_t generation_ = 0;
};

}  // namespace nearend
