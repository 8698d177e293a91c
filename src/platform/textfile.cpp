// DOS text-mode files: reads that drop CR and end at 0x1A, writes that store LF as CR LF.
// In: a file name, a mode, bytes to write
// Out: the file's bytes read in DOS text form, or written so
// Called by: the configuration, the message files, Alt-F10's file and the log
#include "platform/textfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace pf {

class TextFile {
public:
    int fd = -1;
    bool append = false;
    bool ended = false;  // 0x1A, end of file or a read error seen
    unsigned char buf[4096];
    std::size_t pos = 0, len = 0;

    // Bytes come back as 0 to 255, so 0xFF is not mistaken for the -1 of the end. Once ended is
    // set, no further read is tried.
    int raw_next() {
        if (pos == len) {
            if (ended) return -1;
            ssize_t n;
            do n = ::read(fd, buf, sizeof buf);
            while (n < 0 && errno == EINTR);
            if (n <= 0) {
                ended = true;
                return -1;
            }
            pos = 0;
            len = static_cast<std::size_t>(n);
        }
        return buf[pos++];
    }
};

namespace {
// Each thread's own: the host's band map reads the log beside the system.
thread_local int open_errno = 0;
}

TextFile* fopen(const char* name, const char* mode) {
    int flags = O_RDONLY;
    if (mode[0] == 'w') flags = O_WRONLY | O_CREAT | O_TRUNC;
    // Read as well: an append looks at the file's last bytes first.
    if (mode[0] == 'a') flags = O_RDWR | O_CREAT | O_APPEND;
    // Opened without blocking, so that a named pipe in place of a station
    // file cannot hang the program in open().
    int fd = ::open(name, flags | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0) {
        open_errno = errno;
        return nullptr;
    }
    // Station files are regular files. A directory, pipe or socket never
    // opens; nor does a device for reading (a terminal would wait for
    // input, /dev/zero would never end). Writing to a device is let be.
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || (mode[0] != 'r' && S_ISCHR(st.st_mode)))) {
        open_errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    auto* f = new TextFile;
    f->fd = fd;
    f->append = mode[0] == 'a';
    return f;
}

int fclose(TextFile* f) {
    if (!f) return -1;
    int r = ::close(f->fd);
    delete f;
    return r;
}

int fgetc(TextFile* f) {
    if (!f || (f->ended && f->pos == f->len)) return -1;
    for (;;) {
        int c = f->raw_next();
        if (c < 0) return -1;
        if (c == 0x0D) continue;
        if (c == 0x1A) {
            f->ended = true;
            // Drops the rest of the buffer, so later calls report the end too, even if bytes
            // follow the 0x1A.
            f->pos = f->len;
            return -1;
        }
        return c;
    }
}

int fgets_n(char* buf, int n, TextFile* f) {
    if (n <= 0) return 0;
    int k = 0;
    while (k < n - 1) {
        int c = fgetc(f);
        if (c < 0) break;
        buf[k++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    buf[k] = '\0';
    return k;
}

std::size_t fread(void* out, std::size_t bytes, TextFile* f) {
    auto* p = static_cast<unsigned char*>(out);
    std::size_t k = 0;
    while (k < bytes) {
        int c = fgetc(f);
        if (c < 0) break;
        p[k++] = static_cast<unsigned char>(c);
    }
    return k;
}

bool fwrite_sync(const void* in, std::size_t bytes, TextFile* f) {
    if (!f) return false;
    std::string stored;
    stored.reserve(bytes + 16);
    auto* p = static_cast<const unsigned char*>(in);
    for (std::size_t i = 0; i < bytes; ++i) {
        if (p[i] == 0x0A) stored += '\r';
        stored += static_cast<char>(p[i]);
    }
    off_t before = ::lseek(f->fd, 0, SEEK_END);
    // A DOS editor leaves 0x1A at the end of a text file, and every reader
    // stops there: what is appended behind it would be lost to all of them.
    // Appending takes the 0x1A bytes that end the file away first, as the
    // DOS run-time's append mode did.
    off_t end = before;
    unsigned char last;
    while (f->append && end > 0 && ::pread(f->fd, &last, 1, end - 1) == 1 && last == 0x1A) --end;
    std::size_t done = 0;
    bool ok = before >= 0 && (end == before || ::ftruncate(f->fd, end) == 0);
    while (ok && done < stored.size()) {
        ssize_t n = ::write(f->fd, stored.data() + done, stored.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += static_cast<std::size_t>(n);
    }
    if (ok && ::fsync(f->fd) != 0 && errno != EINVAL && errno != EROFS) ok = false;
    if (!ok && before >= 0 && (done > 0 || end < before)) {
        // Back as it was, the 0x1A bytes too.
        if (::ftruncate(f->fd, end) == 0) {
            static const char eofs[16] = {0x1A, 0x1A, 0x1A, 0x1A, 0x1A, 0x1A, 0x1A, 0x1A,
                                          0x1A, 0x1A, 0x1A, 0x1A, 0x1A, 0x1A, 0x1A, 0x1A};
            for (off_t left = before - end; left > 0;) {
                ssize_t n = ::write(f->fd, eofs, static_cast<std::size_t>(std::min<off_t>(left, sizeof eofs)));
                if (n <= 0) break;
                left -= n;
            }
            ::fsync(f->fd);
        }
    }
    return ok;
}

std::string last_open_error() { return std::strerror(open_errno); }

}  // namespace pf
