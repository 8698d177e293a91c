// Teleprinter codec: the five-unit alphabets and shift state, the receive
// decoder with its callsign capture, received-text output, the transmit
// keyer, speed and monitor tone.
// In: the CTS samples, the keys that change speed, tone, polarity and script,
//   the bytes to key
// Out: received characters in the RX window, the keyed elements on DTR, the
//   speaker, the header's labels
// Called by: core/, macros/, screen/layout.cpp, log/lookup.cpp (buf_prom)
#pragma once

#include "codec/code_tables.h"

namespace vk {

// Alphabets and shift state. The five tables are in codec/code_tables.h.
// Shift state of receiver and keyer alike: exactly one is 1 (Cyrillic, Latin
// or figures shift); Latin at load.
extern int reg_ru, reg_la, reg_cif;
extern int flag_rus;  // receiver's letters: 1 Cyrillic tables, other Latin; 1 at load, 0 after start-up
void rus_lat();       // PgUp: toggles flag_rus and shows "LAT" or "РУС" at row 0, column 77

// Receive decoder.
extern int skorost;  // half an element in ms, 5 to 11 (11 = 45.45 Bd, 5 = 100 Bd); 0 until start-up
extern int rr;       // line level counted as mark (idle): 1 CTS set, 0 CTS clear; always rew_pr
extern unsigned int simw_nom;  // five-unit code just received, 0 to 31 (first element weight 16)
extern char simwol2;           // character just received (CP866), the input of rx_read
extern int fl_d, fl_e, fl_pus;  // callsign capture, 0 or 1: D seen, DE seen, "DE " seen (collecting)
extern int iz;                  // callsign capture: characters collected in buf_kor, 0 to 8
extern char buf_kor[10];        // callsign capture: the characters collected after "DE "
extern char buf_prom[10];       // last captured callsign, up to 8 characters, empty at load (PgDn takes it)
// Receives one character or shift code: waits for the start element (serving
// keys meanwhile), samples each element three times, decodes and shows it.
void priem();
// Unshift on space: after a space received under the figures shift the
// receiver takes the Latin shift, as most of today's decoders do. Off (0)
// by default.
extern int usos_rx;

// Received-text output.
extern int xx0, yy0;  // row (3 to 16) and column (1 to 78) of the next received character
extern int rew_pr;    // receive polarity: 1 normal, 0 reversed (F4)
void rx_read();       // shows simwol2 in the RX window: wrap, CR and LF, scroll
void rewers_pr();     // F4: toggles rew_pr and rr, "нор"/"обр" at row 2, column 26

// Transmit keyer.
extern unsigned int ton;  // monitor's mark tone in Hz, 400 to 1600 by 100 (1000 at start); space ton + 200
extern int flag_zw;       // speaker monitor: 1 on, other off (Ctrl-F2); 0 at load
extern const char nota;   // note sign 0x0E, at row 2, column 78 while the monitor is on
extern int rew_per;       // transmit polarity: 1 normal (mark = RTS alone), 0 reversed (F5)
void pered_simw(int simwol);  // keys one byte (0 to 255): its shift pair when due, then its code
void zwuk();                  // keys one space element (2 x skorost ms), then sets mark
void pauza();                 // keys one mark element (2 x skorost ms)
void pered_ru_reg();          // keys the Cyrillic shift (code 0) and takes it
void pered_la_reg();          // keys the Latin shift (code 31) and takes it
void pered_cif_reg();         // keys the figures shift (code 27) and takes it
void rewers_pered();          // F5: toggles rew_per, "нор"/"обр" at row 2, column 53
void perek_zw();              // Ctrl-F2: toggles flag_zw and the note sign
// Unshift on space for the far end: after a keyed space the keyer takes
// the Latin shift, so that a figure after a space gets its shift pair
// again. Off (0) by default.
extern int usos_tx;

// Speed and tone.
void uwel_skor();   // F2: faster, skorost - 1, from 5 round to 11
void umen_skor();   // F3: slower, skorost + 1, from 11 round to 5
void izm_ton();     // Shift-F3: ton - 100 Hz, below 400 round to 1600
void izm_ton1();    // Shift-F2: ton + 100 Hz, above 1600 round to 400
void izm_skor_p();  // draws the speed label ("45" to "100") at row 2, column 65

void codec_reset();  // the codec's globals back to their load-time values

}  // namespace vk
