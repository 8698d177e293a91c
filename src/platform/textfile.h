// DOS text-mode files, byte-exact on any system.
// In: file names, modes, bytes
// Out: DOS text-mode reads and writes
// Called by: core/config.cpp, macros/msgfiles.cpp, macros/file_tx.cpp, log/
//
// Reading drops every CR byte (so CR LF reads as LF) and ends at the first
// 0x1A; writing stores every LF as CR LF and changes nothing else. This holds
// for the fixed-size log records too, which the old program wrote through
// the same text-mode stream. Names are relative to the current directory,
// which is the station directory.
#pragma once
#include <cstddef>
#include <string>

namespace pf {

class TextFile;

// mode "r" (read), "w" (create or truncate), "a" (append, created if absent).
// Returns nullptr when the file cannot be opened; only a regular file opens
// (for writing also a device such as /dev/full), never a directory or a pipe.
TextFile* fopen(const char* name, const char* mode);
int fclose(TextFile* f);
// Next byte after the text-mode rules, or -1 (EOF) at the end, at 0x1A or on a read error.
int fgetc(TextFile* f);
// As C's fgets: at most n - 1 bytes, up to and including a LF, NUL behind.
// Returns the number of bytes stored (NUL bytes in the data count), 0 at the end.
int fgets_n(char* buf, int n, TextFile* f);
// Reads up to `bytes` bytes after the text-mode rules; returns how many.
std::size_t fread(void* buf, std::size_t bytes, TextFile* f);
// Writes `bytes` bytes, every LF as CR LF, in one write to the file, then
// flushes it to the disk; on a file opened for appending, the 0x1A bytes
// that end the file go first (readers would stop at them). On any failure
// the file stays as it was and false is returned.
bool fwrite_sync(const void* buf, std::size_t bytes, TextFile* f);

// Why the last fopen failed, for messages ("No such file or directory").
std::string last_open_error();

}  // namespace pf
