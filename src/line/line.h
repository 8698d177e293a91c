// Line interface: the CTS receive line and the DTR/RTS outputs of the serial port.
// In: the modem-status register
// Out: prt, the indicator, the DTR/RTS states
// Called by: core/, codec/, macros/
#pragma once

namespace vk {

extern int prt;  // result of the last sample, 1 or 0

int inport();          // samples CTS once into prt: 1 set, 0 clear; redraws the indicator
void t_wysok();        // line indicator for CTS set: "o" at row 0, column 32
void t_nizk();         // line indicator for CTS clear: "o" at row 0, column 49
void ust_rts();        // RTS on, DTR off
void ust_dtr_rts();    // RTS and DTR on
void sbros_dtr_rts();  // all off

void line_reset();     // prt back to 0

}  // namespace vk
