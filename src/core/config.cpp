// Reading the station configuration VESNOKAT.CFG and selecting the port.
// In: VESNOKAT.CFG in the current directory
// Out: the station fields, the contact fields of qso, com_x/com_adr1/com_adr2,
//   the BIOS port initialisation
// Called by: vesnokat_main (core/mainloop.cpp)
#include <cstring>

#include "core/core.h"
#include "log/log.h"
#include "platform/cp866.h"
#include "platform/platform.h"
#include "platform/video.h"

namespace vk {

char port[7];
char my_call[15];
char my_name[20];
char my_qth[25];
char my_log[80];
char save_fn[80];
char temper[10];
pf::TextFile* init_file;

unsigned short com_x;
short com_adr1;
short com_adr2;

namespace {

struct PortRow {
    const char* name;
    unsigned short com_x;
    short adr1, adr2;
};

constexpr PortRow port_table[] = {
    {"COM1", 0, 0x3FC, 0x3FE},
    {"COM2", 1, 0x2FC, 0x2FE},
    {"COM3", 2, 0x3EC, 0x3EE},
    {"COM4", 3, 0x2EC, 0x2EE},
};

void missing_config() {
    pf::con_write("НЕ открывается файл 'VESNOKAT.CFG'\n"_cp);
    pf::con_write("\n");
    pf::con_write("Создайте текстовым редактором следующее:\n"_cp);
    pf::con_write("    COM - порт\n"_cp);
    pf::con_write("    позывной своей р/станции\n"_cp);
    pf::con_write("    свое имя\n"_cp);
    pf::con_write("    свой город (QTH)\n"_cp);
    pf::con_write("    имя Log файла и путь к нему\n"_cp);
    pf::con_write("    имя Save файла и путь к нему\n"_cp);
    pf::con_getchar();
    pf::exit(1);
}

}  // namespace

// Reads one line of at most len - 1 bytes (its line end included) and drops
// the last byte read, whatever it is. The count of bytes read decides, not
// strlen, so a NUL byte inside the line cannot make it drop the wrong byte.
int init_str(char* str, int len) {
    char line[128];
    int n = pf::fgets_n(line, len, init_file);
    if (n == 0) {
        pf::fclose(init_file);
        init_file = nullptr;
        pf::con_write("Ошибка чтения файла VESNOKAT.CFG\n"_cp);
        pf::exit(1);
    }
    line[n - 1] = '\0';
    std::memcpy(str, line, static_cast<std::size_t>(n));
    return 0;
}

void init_sys() {
    init_file = pf::fopen("VESNOKAT.CFG", "r");
    if (!init_file) missing_config();
    init_str(port, 7);
    init_str(my_call, 15);
    init_str(my_name, 20);
    init_str(my_qth, 25);
    init_str(my_log, 80);
    init_str(save_fn, 80);
    init_str(temper, 10);
    init_str(qso.call_sign, 10);
    // The name and the town are read wider than their fields and cut to them;
    // the bytes behind the text stay zero, since whole fields go into log records.
    char wide[20] = {};
    init_str(wide, 15);
    std::strncpy(qso.name_k, wide, 9);
    qso.name_k[9] = '\0';
    std::memset(wide, 0, sizeof wide);
    init_str(wide, 20);
    std::strncpy(qso.qth, wide, 12);
    qso.qth[12] = '\0';
    init_str(qso.rst_sent, 6);
    pf::fclose(init_file);
    init_file = nullptr;

    for (const PortRow& row : port_table) {
        if (std::strcmp(port, row.name) == 0) {
            com_x = row.com_x;
            com_adr1 = row.adr1;
            com_adr2 = row.adr2;
            break;
        }
    }
    pf::port_selected(port, com_adr1, com_adr2);
    pf::serial_init(com_x, 0x83);  // 1200 bit/s, no parity, 1 stop bit, 8 data bits
    nomer_qso();
}

}  // namespace vk
