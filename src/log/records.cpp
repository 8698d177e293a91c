// The log file qso_log.dat: its record buffer, the stored form of a record
// and the contact numbering, read once at start-up.
// In: qso_log.dat at start-up
// Out: the record buffer disc and the next number nomer
// Called by: init_sys (core/config.cpp), the listing and the lookup
#include <cstring>

#include "core/core.h"
#include "log/log.h"
#include "platform/cp866.h"
#include "platform/platform.h"
#include "platform/video.h"

namespace vk {

qso_rec qso;
CD disc;
unsigned short nomer;

// Every reader of the log: a log that cannot be opened ends the program.
void open_log() {
    fp = pf::fopen(log_name, "r");
    if (!fp) {
        pf::con_printf("Невозможно открыть файл %s\n"_cp, log_name);
        pf::exit(0);
    }
}

// The number follows the file's last record, not the count of records.
void nomer_qso() {
    open_log();
    nomer = 0;
    while (read_rec(fp, disc)) nomer = static_cast<unsigned short>(disc.number);
    ++nomer;
    if (nomer == 13) nomer = 14;
    if (nomer == 26) nomer = 27;
    pf::fclose(fp);
    fp = nullptr;
}

void log_reset() {
    std::memset(&qso, 0, sizeof qso);
    std::memset(&disc, 0, sizeof disc);
    nomer = 0;
}

}  // namespace vk
