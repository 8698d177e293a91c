// The message-file and Alt-F10 loaders and the send loops: the first byte
// picks the key and whether Esc comes during the send, the rest is the file.
#include "fuzz_station.h"

namespace {
struct Key {
    const char* key;
    const char* file;
};
const Key keys[] = {
    {"A-F2", "cq.msg"},  {"A-F3", "qrz.msg"}, {"A-F5", "my_name.msg"}, {"A-F6", "eqp.msg"},
    {"A-F7", "konec.msg"}, {"A-F9", "rpt.msg"}, {"C-F5", "f5.msg"},    {"C-F6", "f6.msg"},
    {"C-F7", "f7.msg"},  {"C-F8", "f8.msg"},  {"C-F9", "f9.msg"},      {"A-F10", "t.txt"},
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const Key& k = keys[(data[0] & 15) % 12];
    const unsigned esc_at = data[0] >> 4;  // 0: no Esc; else after esc_at * 2 s
    fuzz_station::restore(k.file[0] == 't' ? "cq.msg" : k.file);
    fuzz_station::put(k.file, data + 1, size - 1);
    std::string script = "Enter +300 " + std::string(k.key);
    if (k.file[0] == 't') script += " +1500 't.txt' Enter";
    std::string all = script;
    if (esc_at) all += " @" + std::to_string(300 + esc_at * 2000) + " Esc";
    fuzz_station::run({"--tx", fuzz_station::path("tx.out"), "--keys", all, "--until", k.file[0] == 't' ? "700000" : "90000"});
    return 0;
}
