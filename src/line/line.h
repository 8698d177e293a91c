// Line interface: the CTS receive line and the DTR/RTS outputs of the serial port.
#pragma once

namespace vk {

extern int prt;  // result of the last sample, 1 or 0

int inport();
void t_wysok();
void t_nizk();
void ust_rts();        // RTS on, DTR off
void ust_dtr_rts();    // RTS and DTR on
void sbros_dtr_rts();  // all off

void line_reset();

}  // namespace vk
