// The clock in the header: time and date from the local time with the
// environment's time zone, rewritten on every pass of the main loop.
// In: the local time with the environment's time zone
// Out: the time and date on row 1
// Called by: the main loop and the dispatcher
#include <cstring>
#include <ctime>

#include "platform/platform.h"
#include "platform/video.h"
#include "screen/screen.h"

namespace vk {

void get_time() {
    std::tm t = pf::local_time();
    char text[81];
    std::size_t n = std::strftime(text, sizeof text, "%H:%M             %d-%m-%Y", &t);
    text[n < 28 ? n : 28] = '\0';  // the clock owns columns 27 to 54 and no more
    goto_xy(1, 27);
    pf::con_write(text);
    goto_xy(3, 0);
}

}  // namespace vk
