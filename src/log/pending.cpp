// Placeholders until the log is built; this file is removed then.
#include "log/log.h"

namespace vk {
qso_rec qso;
CD disc;
unsigned short nomer;
void nomer_qso() {}
void addqso() {}
void wlist() {}
int locate() { return 0; }
void log_reset() {}
}  // namespace vk
