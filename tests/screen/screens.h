// The expected pictures of the system's screens in the example station.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "screen/picture.h"

namespace testkit {

inline std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// A double-line frame with corners at rows r0, r1 and columns c0, c1.
inline void frame(Picture& p, int r0, int c0, int r1, int c1) {
    p.put(r0, c0, "╔" + repeat("═", c1 - c0 - 1) + "╗");
    for (int r = r0 + 1; r < r1; ++r) p.put(r, c0, "║"), p.put(r, c1, "║");
    p.put(r1, c0, "╚" + repeat("═", c1 - c0 - 1) + "╝");
}

inline Picture splash() {
    Picture p(0x0E);
    frame(p, 0, 1, 23, 78);
    p.fill(0x70, 2, 5, 7, 74);
    p.fill(0x1E, 8, 5, 14, 74);
    p.fill(0xC0, 15, 5, 21, 74);
    p.fill(0x5E, 5, 13, 17, 66);
    p.blank(5, 13, 17, 66);
    frame(p, 5, 14, 17, 65);
    p.put(7, 30, " П Р О Г Р А М М А ");
    p.put(9, 30, " VESNOKAT v.1.20 ");
    p.put(11, 20, "для проведения любительской радиосвязи");
    p.put(12, 25, "посредством компьютера IBM PC");
    p.put(14, 18, "Авторы: коллектив радиолюбителей-энтузиастов");
    p.put(16, 32, "апрель 2001 года");
    p.put(24, 32, "Нажмите  <Enter> ");
    return p;
}

// The main screen as the redraw leaves it, with the clock, the speed label
// and the line level mark.
inline Picture main_screen(const std::string& clock) {
    Picture p(0x07);
    p.fill(0x6E, 0, 0, 2, 7);
    p.put(0, 3, "CALL:");
    p.put(1, 3, "NAME:");
    p.put(2, 4, "QTH:");
    p.fill(0x6E, 0, 56, 2, 63);
    p.put(0, 60, "RST:");
    p.put(1, 56, "темпер.:");
    p.put(2, 56, "скорость");
    p.fill(0x5A, 0, 8, 2, 25);
    p.fill(0x5A, 0, 64, 2, 79);
    p.fill(0x5A, 17, 0, 17, 79);
    p.put(17, 2, "Принтер:  ОТКЛ      * VESNOKAD12, VIRSO, 2001г *      Файл сохранения:  ОТКЛ");
    p.put(0, 39, "RTTY", 0x0C);
    p.put(2, 31, "* * *  ПРИЕМ   * * * ", 0x0F);
    p.put(24, 1, " <Alt-X>-выход;  <Alt-Fn>-тексты;  <Home>-передача;  <End>-прием;  <F1>-HELP", 0x5B);
    p.fill(0x5B, 24, 1, 24, 78);
    p.fill(0x1E, 18, 0, 23, 79);
    p.fill(0x1D, 3, 0, 16, 79);
    p.put(1, 74, "1000Гц");
    p.put(0, 65, "599");  // the example station's RST; its call, name and QTH are empty
    p.put(1, 65, "-5");
    p.put(1, 27, clock);
    p.put(2, 65, "45");  // the speed label of the start-up speed
    p.put(0, 32, "o");  // the line level mark, rewritten by every sample of an idle line
    return p;
}

// A pop-up window over p: rows r0 to r1, columns c0 to c1, in 0x4A with its frame.
inline void window(Picture& p, int r0, int c0, int r1, int c1) {
    p.fill(0x4A, r0, c0, r1, c1);
    p.blank(r0, c0, r1, c1);
    frame(p, r0, c0, r1, c1);
}

}  // namespace testkit
