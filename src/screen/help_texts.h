// The help tables of the help windows: zero-terminated CP866 lines.
// In: nothing
// Out: the help tables' lines
// Called by: screen/windows.cpp
#pragma once

namespace vk {

inline constexpr int kHelp1Lines = 11, kHelp2Lines = 11, kHelp3Lines = 7, kHelp4Lines = 11;
extern const char* const help1[kHelp1Lines];  // F1: the keys, 11 lines of 56 characters
extern const char* const help2[kHelp2Lines];  // Ctrl-F1: about the program, 11 lines of 57 characters
extern const char* const help3[kHelp3Lines];  // Shift-F1: the modem it works with, 7 lines of 57 characters
extern const char* const help4[kHelp4Lines];  // Alt-F1: the extra keys, 11 lines of 56 characters

}  // namespace vk
