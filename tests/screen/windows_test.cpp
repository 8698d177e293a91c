// The pop-up windows through the simulator: the four help windows and the
// exit question, cell for cell, their timing and the keys typed meanwhile.
#include <gtest/gtest.h>

#include <cctype>
#include <set>

#include "screen/help_texts.h"
#include "screen/picture.h"
#include "screen/screens.h"
#include "support/simrun.h"

namespace {

using testkit::main_screen;
using testkit::Picture;
using testkit::run_sim;
using testkit::Station;

// Both strings must name the same moment, kClock as the --clock argument and kShown as the screen
// draws it. The seconds start at zero, so runs of a few seconds stay inside minute 14:05.
const char* const kClock = "2026-12-22 14:05:00";
const char* const kShown = "14:05             22-12-2026";

// One help window as the test expects it. The text fills the rows between the frame's top and
// bottom, so a case has bottom - 4 lines: F1 has bottom 15 and eleven lines in rows 4 to 14, S-F1
// has bottom 11 and seven lines in rows 4 to 10.
struct HelpCase {
    // The key in the notation of the --keys script, where C-, S- and A- stand for Ctrl, Shift and
    // Alt.
    const char* key;
    int bottom, right;  // the frame's bottom row and right column (top row 3, left column 9)
    // Lines go to row 4 onward from column 11. Their padding blanks count too, as the picture is
    // compared cell for cell.
    std::vector<std::string> lines;
};

const std::vector<HelpCase>& help_cases() {
    static const std::vector<HelpCase> v = {
        {"F1", 15, 68,
         {"F1 - данная таблица (HELP)    Alt-F1 - доп.таблица HELP ",
          "F2 - увеличить скорость пер.  Alt-F2 - общий вызов (CQ) ",
          "F3 - уменьшить скорость пер.  Alt-F3 - передать     QRZ ",
          "F4 - прием норм/обратный      Alt-F4 - вызов корреспонд.",
          "F5 - передача норм/обратн.    Alt-F5 - текст начала QSO ",
          "F6 - ввести позывной- CALL    Alt-F6 - о своей аппарат. ",
          "F7 - ввести имя  корресп.     Alt-F7 - концовка     QSO ",
          "F8 - ввести город -   QTH     Alt-F8 - передача с клав. ",
          "F9 - ввести передав.  RST     Alt-F9 - просьба повторить",
          "F10 - ввести темп. воздуха    Alt-F10 - передать файл   ",
          "F12 - обновление экрана       F11 - ввести QSO в журнал "}},
        {"C-F1", 15, 69,
         {"               ИНФОРМАЦИЯ  О  ПРОГРАММЕ                  ",
          "Программу написали в 2000 году радиолюбители-энтузиасты  ",
          "с помощью компилятора Turbo C 2.0 и ассемблера TASM 3.0. ",
          "Программа  предназначена  только  для  радиолюбительской ",
          "связи и только по принципу 'как есть',  т.е. никаких га- ",
          "рантий и никаких претензий.  Распространяется бесплатно, ",
          "однако автор с благодарностью примет какие-то  пожертво- ",
          "вования, а также замечания и предложения по работе прог- ",
          "раммы. Отзывы и пожелания присылайте автору по почтовому ",
          "адресу, указанному в файле vesnokat.doc. По запросу вы-  ",
          "сылаются списки других программ для радиолюбителей.      "}},
        {"S-F1", 11, 69,
         {"    Программа расчитана на работу в составе любительской ",
          "радиостанции совместно с простейшим модемом, преобразую- ",
          "щим аудиосигналы приемника в токовые и бестоковые посыл- ",
          "ки,  удовлетворяющие условиям  работы  последовательного ",
          "порта COM1 или COM2 компьютера. Более подробные сведения ",
          "находятся в файле vesnokat.doc,  входящем в состав комп- ",
          "лекта VESNOKAT.                                          "}},
        {"A-F1", 15, 69,
         {"                 Дополнительное   меню                  ",
          "      =============================================     ",
          "Ctrl-F1 - инфо о программе   Shift-F1 -  инфо о програм.",
          "Ctrl-F2 - перекл. звука      Shift-F2 -  повысить тон   ",
          "Ctrl-F3 - очистка окна TX    Shift-F3 -  понизить тон   ",
          "Ctrl-F4 - очистка окна RX    Shift-F4 - просмотр.журнал ",
          "Ctrl-F5 - передать f5.msg    Alt-X    - выход в DOS     ",
          "Ctrl-F6 - передать f6.msg    <End> - выход на прием     ",
          "Ctrl-F7 - передать f7.msg    <Home>- выход на передачу  ",
          "Ctrl-F8 - передать f8.msg    <Esc> - срочый выход       ",
          "Ctrl-F9 - передать f9.msg    <PgUP>- переключен.РУС/ЛАТ "}},
    };
    return v;
}

// Each help window, opened at 1 s, stands for ten seconds whatever is
// pressed, and leaves the RX window as it was.
TEST(HelpWindows, ShowTheirTableForTenSecondsAndRestoreTheRxWindow) {
    // A new station and a new run for each window, so that nothing one window leaves behind can
    // reach the next.
    for (const auto& h : help_cases()) {
        Station st;
        // The window opens at 1000 ms and closes at 11000 ms. The snapshot at 10900 shows it still
        // standing after the keys typed at 2000, and the run ends at 11100, just after it has
        // closed.
        auto r = run_sim(st, {"--clock", kClock, "--keys", std::string("Enter @1000 ") + h.key + " @2000 Space Enter F12",
                              "--snap", testkit::snap_at(st, 10900, "open"), "--until", "11100"});
        // 124 is the status of a run stopped by --until; had one of the typed keys ended the
        // program, the status would be 1.
        EXPECT_EQ(r.status, 124) << h.key;
        // The expected picture is built in the order of the layers: main screen, frame, then text
        // over the frame's inside.
        Picture want = main_screen(kShown);
        testkit::window(want, 3, 9, h.bottom, h.right);
        for (std::size_t i = 0; i < h.lines.size(); ++i) want.put(4 + static_cast<int>(i), 11, h.lines[i]);
        auto open = testkit::snap(r, "open");
        testkit::expect_rows(open, want, 3, 24);

        // Closed at 11 s: the RX window is back in 0x1D; the keys typed
        // meanwhile then run (F12 redraws the screen).
        testkit::expect_rows(testkit::final_screen(r), main_screen(kShown), 3, 24);
    }
}

// Every file a help table names is one the example station ships: the
// Ctrl-F keys' messages and the operator's manual, which is CP866 text
// with CR LF line ends like the other station files.
TEST(HelpWindows, EveryFileTheHelpNamesIsInTheExampleStation) {
    std::set<std::string> named;
    auto scan = [&](const char* const* lines, int count) {
        for (int i = 0; i < count; ++i) {
            std::string l = lines[i];
            for (std::size_t dot = l.find('.'); dot != std::string::npos; dot = l.find('.', dot + 1)) {
                std::string ext = l.substr(dot + 1, 3);
                if (ext != "msg" && ext != "doc") continue;
                std::size_t b = dot;
                while (b > 0 && (std::isalnum(static_cast<unsigned char>(l[b - 1])) || l[b - 1] == '_')) --b;
                named.insert(l.substr(b, dot + 4 - b));
            }
        }
    };
    scan(vk::help1, vk::kHelp1Lines);
    scan(vk::help2, vk::kHelp2Lines);
    scan(vk::help3, vk::kHelp3Lines);
    scan(vk::help4, vk::kHelp4Lines);
    EXPECT_EQ(named, (std::set<std::string>{"f5.msg", "f6.msg", "f7.msg", "f8.msg", "f9.msg", "vesnokat.doc"}));
    Station st;
    for (const auto& f : named) EXPECT_TRUE(st.exists(f)) << f;

    std::string doc = st.read("vesnokat.doc");
    ASSERT_FALSE(doc.empty());
    for (std::size_t i = 0; i < doc.size(); ++i) {
        if (doc[i] == '\n') ASSERT_TRUE(i > 0 && doc[i - 1] == '\r') << "a bare LF at byte " << i;
        if (doc[i] == '\r') ASSERT_TRUE(i + 1 < doc.size() && doc[i + 1] == '\n') << "a bare CR at byte " << i;
        ASSERT_NE(doc[i], '\x1A') << "the end-of-file byte inside the text";
    }
    EXPECT_EQ(doc.substr(doc.size() - 2), "\r\n");
    std::string text = testkit::utf8(doc);
    EXPECT_NE(text.find("Краткое руководство оператора"), std::string::npos);
    // Line 6 of the configuration names the save file that Shift-F5 writes.
    EXPECT_NE(text.find("Строка 6    имя файла сохранения: Shift-F5"), std::string::npos);
    for (const char* f : {"VESNOKAT.CFG", "qso_log.dat", "cq.msg", "qrz.msg", "my_name.msg", "eqp.msg", "konec.msg",
                          "rpt.msg", "f5.msg", "f9.msg"})
        EXPECT_NE(text.find(f), std::string::npos) << "the manual names " << f;
}

TEST(HelpWindows, ReceivedTextUnderAWindowComesBackAsItWas) {
    // Returns the RX rows as they stand at the end of a run with the given keys. The received text
    // is the same each time, so two results can differ only through the keys.
    auto rx_rows = [](const char* keys) {
        Station st;
        auto r = run_sim(st, {"--keys", keys, "--rx", "@500:RYRY THE QUICK BROWN FOX", "--until", "20000"});
        // Rows 3 to 16; the end iterator at 17 is not included.
        std::vector<std::string> rows(r.screen.begin() + 3, r.screen.begin() + 17);
        // The row strings carry no colours, so the attributes of the top row, where the window's
        // frame was, are checked apart.
        for (int c = 0; c < 80; ++c) EXPECT_EQ(r.attr(3, c), 0x1D) << c;
        return rows;
    };
    // The window opened at 8000 ms closes at 18000, two seconds before the run ends. The second
    // run opens none and serves as the reference.
    EXPECT_EQ(rx_rows("Enter @8000 C-F1"), rx_rows("Enter"));
}

TEST(HelpWindows, AKeyTypedMeanwhileRunsAfterTheWindowCloses) {
    Station st;
    // Esc is typed at 3000 ms, while the window stands, and has to wait until 11000 before it is
    // read.
    auto r = run_sim(st, {"--clock", kClock, "--keys", "Enter @1000 F1 @3000 Esc", "--until", "20000"});
    EXPECT_EQ(r.status, 1);
    ASSERT_FALSE(r.of("EXIT").empty());
    // An entry reads "TIME VALUE", and stod stops at the blank, which leaves the time in
    // milliseconds.
    double exit_ms = std::stod(r.of("EXIT").back());
    // The lower bound is 1000 + 10000 ms: an earlier exit would mean that Esc had cut the window
    // short. The upper one allows 100 ms for the key to be read.
    EXPECT_GE(exit_ms, 11000.0);
    EXPECT_LT(exit_ms, 11100.0);
    // The text after the first blank is the value, so this asks for 0x00 as the last MCR event
    // whatever its time.
    EXPECT_EQ(r.of("MCR").back().substr(r.of("MCR").back().find(' ') + 1), "0x00");
}

TEST(ExitQuestion, IsAskedOverTheTxWindow) {
    // The Cyrillic н has Alt-X's code and asks too.
    for (const char* key : {"A-X", "'н'"}) {
        Station st;
        // No answer is typed, so at 5000 ms the question must still be standing.
        auto r = run_sim(st, {"--clock", kClock, "--keys", std::string("Enter @1000 ") + key, "--until", "5000"});
        EXPECT_EQ(r.status, 124) << key;
        Picture want = main_screen(kShown);
        testkit::window(want, 18, 9, 22, 69);
        want.put(20, 30, "Выходим в DOS ? (Y/N)  ");
        testkit::expect_rows(testkit::final_screen(r), want, 3, 24);
    }
}

TEST(ExitQuestion, OnlyYesEndsTheProgram) {
    for (const char* answer : {"'y'", "'Y'"}) {
        Station st;
        auto r = run_sim(st, {"--keys", std::string("Enter @1000 A-X @2000 ") + answer, "--until", "5000"});
        EXPECT_EQ(r.status, 1) << answer;
        ASSERT_FALSE(r.of("MCR").empty());
        // Time and value are compared together: the MCR event falls at the very moment of the
        // answer, and so does the exit with status 1.
        EXPECT_EQ(r.of("MCR").back(), "2000.000 0x00") << answer;
        EXPECT_EQ(r.of("EXIT").back(), "2000.000 1") << answer;
    }
    // Any other answer, an extended key included, closes the question and
    // goes on; the TX cells under it are left in 0x1D.
    for (const char* answer : {"'n'", "'N'", "Enter", "Esc", "F1", "A-X"}) {
        Station st;
        auto r = run_sim(st, {"--clock", kClock, "--keys", std::string("Enter @1000 A-X @2000 ") + answer,
                              "--until", "5000"});
        EXPECT_EQ(r.status, 124) << answer;
        Picture want = main_screen(kShown);
        // Only the rectangle that the window covered differs from the untouched main screen.
        want.fill(0x1D, 18, 9, 22, 69);
        testkit::expect_rows(testkit::final_screen(r), want, 3, 24);
    }
}

TEST(ExitQuestion, AnExtendedAnswerLeavesItsScanCodeForTheLoop) {
    // Alt-] (scan code 0x1B) as the answer: its 0 says no, and its scan code
    // then reaches the loop as Esc, which ends the program.
    Station st;
    auto r = run_sim(st, {"--keys", "Enter @1000 A-X @2000 x00 x1B", "--until", "5000"});
    EXPECT_EQ(r.status, 1);
    // Only the whole milliseconds are compared; the fraction after them is left open.
    EXPECT_EQ(r.of("EXIT").back().substr(0, 4), "2000");
}

}  // namespace
