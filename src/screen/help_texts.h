// The help tables of the help windows.
#pragma once

namespace vk {

inline constexpr int kHelp1Lines = 11, kHelp2Lines = 11, kHelp3Lines = 7, kHelp4Lines = 11;
extern const char* const help1[kHelp1Lines];
extern const char* const help2[kHelp2Lines];
extern const char* const help3[kHelp3Lines];
extern const char* const help4[kHelp4Lines];

}  // namespace vk
