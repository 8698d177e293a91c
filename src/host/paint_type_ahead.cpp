// The type-ahead's painter: what keyboard transmission holds for the keyer
// on one row.
// In: what keyboard transmission holds for the keyer (CP866), and where
//   the row stands
// Out: one row of cells, the label and the keys, Enter as a return arrow,
//   the end of a longer text after an ellipsis
// Called by: the drawing thread (draw, host/draw_thread.cpp) where the
//   layout puts the row
#include "host/terminal_parts.h"
#include "platform/cp866.h"

namespace host::term {

void paint_type_ahead(const std::string& held, int y, int x, int width) {
    std::u32string keys;
    for (char c : held) {
        if (c == '\r') {
            keys += U'↵';
            continue;
        }
        keys += pf::cp866_table[static_cast<unsigned char>(c)];
    }
    std::u32string row = U" type-ahead: ";
    const std::size_t room = width > static_cast<int>(row.size() + 2) ? width - row.size() - 2 : 0;
    if (keys.size() > room) keys = U"…" + keys.substr(keys.size() - room + 1);
    row += keys + U"_";
    attr_t a;
    int pair;
    attr_of(0x1E, a, pair);  // as the TX window shows a word typed
    for (int i = 0; i < width; ++i) put_cell(y, x + i, i < static_cast<int>(row.size()) ? row[i] : U' ', a, pair);
}

}  // namespace host::term
