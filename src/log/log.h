// QSO log: the record layouts, the log file and its numbering, entering a
// contact, listing the log and looking up a callsign.
#pragma once
#include <cstdint>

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

extern qso_rec qso;
extern CD disc;
extern unsigned short nomer;

void nomer_qso();
void addqso();
void wlist();
int locate();

void log_reset();

}  // namespace vk
