// QSO log: the record layouts, the log file and its numbering, entering a
// contact, listing the log and looking up a callsign.
// In: qso_log.dat, the contact in progress, the keys of F11 and Shift-F4
// Out: records appended, the listing, the lookup's findings, nomer
// Called by: core/ (start-up, keys), macros/ (the lookup after PgDn),
//   tools/log (the rows and the match)
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/textfile.h"

namespace vk {

struct qso_rec {
    char frequency[5];
    char mode[6];
    char tim[8];
    char date[12];
    char call_sign[9];
    char rst_sent[5];
    char rst_rcvd[5];
    char name_k[10];
    char qth[13];
    char comments[65];
    char contest[17];
    std::int16_t number;
};

// One record of qso_log.dat: 157 bytes, the number low byte first.
#pragma pack(push, 1)
struct CD {
    char name[9];
    char diap[5];
    char date[12];
    char tim[8];
    char rs1[5];
    char rs2[5];
    char namkor[10];
    char qth[13];
    char mod[6];
    char category[17];
    char infor[65];
    std::int16_t number;
};
#pragma pack(pop)
static_assert(sizeof(CD) == 157, "a log record is 157 bytes");

extern qso_rec qso;           // the current contact: CALL, NAME, QTH and RST sent of the header rows
extern CD disc;               // the one log-record buffer: every record read, and the entry being built
extern unsigned short nomer;  // number the next logged contact gets, 1 to 249 (13, 26 skipped; 250 = full)

// The log's name, always in the current (station) directory.
extern const char* const log_name;
// Contact numbers run from 1 to 249; at this value the log is full.
constexpr unsigned short log_full = 250;

// Opens qso_log.dat for reading on fp, or ends the program with its message.
void open_log();
void nomer_qso();  // nomer from the last record of the log, at start-up
void addqso();     // F11: the current contact, with four answers, appended to the log
void wlist();      // Shift-F4: the log listed on a screen of its own
int locate();      // looks qso.call_sign up in the log, shows the latest contact with it; returns 0

void log_reset();  // qso, disc and nomer back to zero

// The stored form, shared by the terminal and the log tool.
// Reads the next whole record into rec (CR dropped, 0x1A ends the data);
// false at the end, and for a trailing part of a record.
bool read_rec(pf::TextFile* f, CD& rec);
// Appends rec (every LF as CR LF), behind `pad` zero bytes, in one write
// flushed to the disk; false, with nothing of it left in the file, when the
// write fails.
bool write_rec(pf::TextFile* f, const CD& rec, std::size_t pad = 0);
// The bytes of a part record at the end of the file `name` (0 when it ends
// with a whole record or cannot be read).
std::size_t part_record(const char* name);
// The number after n: 13 and 26 are never given.
unsigned short next_nomer(unsigned short n);

// A member's text: up to its terminating zero, never past its width.
template <std::size_t N>
std::string member(const char (&m)[N]) {
    std::size_t n = 0;
    while (n < N && m[n]) ++n;
    return std::string(m, n);
}

// The listing's header, rule and rows (CP866 text, rows with their line end).
extern const char* const list_head;
extern const char* const list_rule;
std::string list_row(const CD& rec);
// The lookup's match: the first zif characters of the record's callsign
// equal `lowered` (already lower-cased), Latin letters without regard to case.
bool call_match(const CD& rec, const char* lowered, std::size_t zif);
// Latin capitals A-Z to small letters; every other byte stays.
char lower_latin(char c);

}  // namespace vk
