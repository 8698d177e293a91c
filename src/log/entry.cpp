// Entering the contact in progress into the log (F11): the callsign and the
// report of the contact; the name, the town, the time, the date and the
// mode as the header shows them; four answers typed in the TX window; and
// one record appended to qso_log.dat.
// In: F11, the contact's fields, the header's cells, four typed answers
// Out: one 157-byte record appended to qso_log.dat, nomer advanced
// Called by: perekl (core/keys.cpp)
#include <cstddef>
#include <cstring>

#include "core/core.h"
#include "log/log.h"
#include "platform/cp866.h"
#include "platform/platform.h"
#include "platform/video.h"
#include "screen/screen.h"

namespace vk {

namespace {

// A CR in a record would be dropped and a 0x1A would end the log for every
// reader, losing all later records; both can only come from a control key
// typed into a field or an answer, so the record stores a blank instead.
void keep_readable(CD& rec) {
    auto* p = reinterpret_cast<unsigned char*>(&rec);
    for (std::size_t i = 0; i < offsetof(CD, number); ++i)
        if (p[i] == 0x0D || p[i] == 0x1A) p[i] = ' ';
}

void ask(const char* question, char* member, std::size_t width) {
    pf::con_write(question);
    pf::con_gets(member, width);
}

// The band question takes the backend's offer (the rig's band) where it has one.
void ask_band(const char* question, char* member, std::size_t width) {
    pf::con_write(question);
    pf::con_gets(member, width, pf::Backend::Offer::band);
}

// A header field as the screen shows it, from column 9 of its row: as many
// cells as the member holds characters, up to the first NUL cell (where the
// field entry's cleared cells begin), without the blanks behind the text.
// An empty field stores an empty text; the rest of the member is zero.
template <std::size_t N>
void shown_field(int row, char (&member)[N]) {
    char cells[N + 1];
    read_word(row, 9, static_cast<int>(N) - 2, cells);
    std::size_t n = ::strnlen(cells, N - 1);
    while (n > 0 && cells[n - 1] == ' ') --n;
    std::memset(member, 0, N);
    std::memcpy(member, cells, n);
}

}  // namespace

void addqso() {
    // Past the limit too (a log whose last number is beyond 249): such numbers
    // can hold the bytes 0x0D and 0x1A, which would break the log for readers.
    if (nomer >= log_full) {
        pf::con_write("В этом файле журнала больше места нет. Сделайте новый.\n"_cp);
        pf::con_write("\n");
        pf::con_getchar();
        return;
    }
    // A log that ends in the middle of a record would put the new record and
    // every later one out of step for every reader: the part record is made
    // up with zeros first, in the same write.
    std::size_t part = part_record(log_name);
    fp = pf::fopen(log_name, "a");
    if (!fp) {
        pf::con_printf("Невозмиожно открыть файл %s\n"_cp, log_name);
        pf::exit(0);
    }

    std::memcpy(disc.name, qso.call_sign, sizeof disc.name);
    std::memcpy(disc.rs1, qso.rst_sent, sizeof disc.rs1);
    // The clock as of its last refresh, and the mode label's first letters.
    read_word(1, 26, 5, disc.tim);
    read_word(1, 44, 10, disc.date);
    read_word(0, 38, 2, disc.mod);

    promt("НЕ ЗАБУДЬТЕ ввести данные по QSO!!!"_cp, 19, 10, 23, 69);
    goto_xy(19, 5);
    pf::con_write("   Так Вы УВЕРЕНЫ, что все правильно в экранной таблице?\n"_cp);
    pf::con_write("\n        Тогда нажимайте <Enter>, иначе для выхода жмите <Esc>!!!\n"_cp);

    int key = pf::getch();
    if (key == 27) {
        cls_tx();
        pf::fclose(fp);
        fp = nullptr;
        return;
    }
    // An extended key is one key: its scan code must not become an answer.
    if (key == 0) pf::getch();
    // The name and the town as the operator has just confirmed them: a
    // lookup shows those of the earlier contact without changing qso.
    shown_field(1, disc.namkor);
    shown_field(2, disc.qth);

    cls_tx();
    goto_xy(18, 0);
    ask_band("Введите диапазон (до 3 цифр): "_cp, disc.diap, sizeof disc.diap);
    ask("Введите RST к Вам (до 3 цифр): "_cp, disc.rs2, sizeof disc.rs2);
    ask("Введите информацию по диплому (до 13 букв): "_cp, disc.category, sizeof disc.category);
    ask("Введите дополнительную информацию (до 50 букв) : "_cp, disc.infor, sizeof disc.infor);

    // The contact counts as logged only once its record is on the disk.
    disc.number = static_cast<std::int16_t>(nomer);
    keep_readable(disc);
    bool written = write_rec(fp, disc, part ? sizeof disc - part : 0);
    pf::fclose(fp);
    fp = nullptr;
    if (written) nomer = next_nomer(nomer);
    else promt("ОШИБКА ЗАПИСИ: связь НЕ ЗАПИСАНА в журнал!"_cp, 19, 10, 23, 69);
    cls_tx();
}

}  // namespace vk
