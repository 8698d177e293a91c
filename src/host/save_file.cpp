// The save file on the disk (save_file.h): only a regular file opened, the
// refused text kept and tried again, the name followed to a replaced file,
// the rest kept beside at the end.
// In: a name, the text to append and the closing text an ending would owe
// Out: the file, a message for each failure and each recovery, and at the
//   end the text the disk would not take, kept beside it
// Called by: the hearing thread (host/hearing.cpp) and, at a signal, by the
//   hearing's cleanup
#include "host/save_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "nearend/transcript.h"

namespace host {

namespace {

// Why a write or an open failed, in words, for the messages an ending
// writes from a signal handler (strerror may not be called there).
const char* why_text(int e) noexcept {
    switch (e) {
    case ENOSPC: return "No space left on device";
    case EFBIG: return "File too large";
    case EDQUOT: return "Disk quota exceeded";
    case EIO: return "Input/output error";
    case EROFS: return "Read-only file system";
    case EACCES: return "Permission denied";
    case ENOENT: return "No such file or directory";
    case EISDIR: return "Is a directory";
    case EPIPE: return "Broken pipe";
    case ENXIO: return "No such device or address";
    default: return "the write failed";
    }
}

// Text built in a fixed buffer, as a signal handler may.
class Line {
public:
    Line(char* p, std::size_t cap) : p_(p), cap_(cap) {}
    Line& operator<<(const char* s) noexcept {
        while (*s && n_ + 1 < cap_) p_[n_++] = *s++;
        p_[n_] = '\0';
        return *this;
    }
    Line& operator<<(std::size_t v) noexcept {
        char d[24];
        int k = 0;
        do d[k++] = static_cast<char>('0' + v % 10);
        while ((v /= 10) && k < 24);
        while (k > 0 && n_ + 1 < cap_) p_[n_++] = d[--k];
        p_[n_] = '\0';
        return *this;
    }
    std::size_t size() const { return n_; }

private:
    char* p_;
    std::size_t cap_, n_ = 0;
};

// Opens name for appending, made if missing, if it is a regular file;
// -1 with the errno, or with what it is instead (kind). Without blocking:
// a named pipe with no reader would hold open() for ever. Async-signal-safe.
int open_regular(const char* name, int& err, const char*& kind) noexcept {
    err = 0;
    kind = nullptr;
    int fd = ::open(name, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    struct stat st{};
    if (fd < 0) {
        err = errno;
        if (err == EISDIR) kind = "a directory";
        if (err == ENXIO && ::stat(name, &st) == 0 && S_ISFIFO(st.st_mode)) kind = "a named pipe";
        return -1;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        kind = S_ISFIFO(st.st_mode)                         ? "a named pipe"
               : S_ISDIR(st.st_mode)                        ? "a directory"
               : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                                                            : "not a regular file";
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Writes all n bytes; false with the errno where the file took fewer.
bool write_all(int fd, const char* p, std::size_t n, std::size_t& done, int& err) noexcept {
    done = 0;
    while (done < n) {
        ssize_t k = ::write(fd, p + done, n - done);
        if (k > 0) {
            done += static_cast<std::size_t>(k);
        } else if (k < 0 && errno == EINTR) {
            continue;
        } else {
            err = k < 0 ? errno : ENOSPC;
            return false;
        }
    }
    return true;
}

// Why a name cannot be opened as the save file.
std::string open_failure(int err, const char* kind) {
    return kind ? std::string("it is ") + kind + ", not a file" : std::string(std::strerror(err));
}

}  // namespace

int open_save_file(const std::string& path, const char* save_fn, std::string& name, std::string& error) {
    name = path.empty() ? nearend::save_file_name(save_fn) : path;
    if (name.empty()) {
        error = "the save-file line of VESNOKAT.CFG (line 6) names no file: give one with --save-file";
        return -1;
    }
    int err;
    const char* kind;
    int fd = open_regular(name.c_str(), err, kind);
    if (fd < 0) error = "cannot write the save file " + name + ": " + open_failure(err, kind) + "; it stays off";
    return fd;
}

SaveFile::SaveFile(Say say)
    : say_(std::move(say)), closing_(new char[kClosingMax]), msg_(new char[kMsgMax]) {
    msg_[0] = '\0';
}

bool SaveFile::take() noexcept {
    int free = 0;
    return owner_.compare_exchange_strong(free, 1, std::memory_order_acquire);
}

void SaveFile::give() noexcept { owner_.store(0, std::memory_order_release); }

void SaveFile::attach(int fd, const std::string& name) {
    close();
    if (!take()) return;
    attached_ = true;
    fd_ = fd;
    name_ = name;
    failing_ = false;
    dropped_ = 0;
    check_at_ = 0;
    // Where text the disk still refuses at the end goes: beside the file,
    // else on another disk that may have room.
    aside_.assign(1, name + ".unsaved");
    const std::string base = name.substr(name.find_last_of('/') + 1);
    std::vector<std::string> dirs;
    if (const char* t = std::getenv("TMPDIR"); t && t[0] == '/') dirs.push_back(t);
    for (const char* d : {"/var/tmp", "/tmp", "/dev/shm"}) dirs.push_back(d);
    for (const std::string& d : dirs) {
        std::string p = d + "/vesnokat-" + base + ".unsaved";
        if (std::find(aside_.begin(), aside_.end(), p) == aside_.end()) aside_.push_back(p);
    }
    give();
}

// Plain writes on a file opened for appending: each write that returns says
// exactly how much of the text is on the disk.
void SaveFile::write(const std::string& text, std::int64_t now_us, const std::string& closing) {
    if (!take()) return;  // an ending has the file
    unwritten_ += text;
    if (unwritten_.size() > kKeep) {
        dropped_ += unwritten_.size() - kKeep;
        unwritten_.erase(0, unwritten_.size() - kKeep);
    }
    closing_len_ = std::min(closing.size(), kClosingMax);
    std::memcpy(closing_.get(), closing.data(), closing_len_);
    if (fd_ < 0 || unwritten_.empty() || (failing_ && now_us < retry_at_)) {
        give();
        return;
    }
    std::size_t done = 0;
    int e = 0;
    bool all = write_all(fd_, unwritten_.data(), unwritten_.size(), done, e);
    unwritten_.erase(0, done);
    if (all) {
        if (failing_) say_("vesnokat: the save file " + name_ + " takes the text again");
        failing_ = false;
    } else {
        if (!failing_)
            say_("vesnokat: cannot write the save file " + name_ + ": " + std::strerror(e) +
                 " (the text is kept and tried again)");
        failing_ = true;
        last_errno_ = e;
        retry_at_ = now_us + kRetryUs;
    }
    give();
}

bool SaveFile::follow(std::int64_t now_us) {
    if (!take()) return false;
    bool opened = attached_ && now_us >= check_at_ && follow_name(now_us);
    give();
    return opened;
}

// The file written must stay the one the name leads to: a file deleted,
// renamed or replaced while the program runs would take the text where
// nobody looks for it. The name is opened again, and said so; the news
// first, as a message over an 80-column screen shows only its start.
bool SaveFile::follow_name(std::int64_t now_us) {
    check_at_ = now_us + kCheckUs;
    struct stat fs{}, ns{};
    if (fd_ >= 0) {
        if (::fstat(fd_, &fs) == 0 && !S_ISREG(fs.st_mode)) return false;  // a descriptor given as it is
    } else if (now_us < retry_at_) {
        return false;  // the name led nowhere usable: tried again at a full disk's pace
    }
    const bool named = ::stat(name_.c_str(), &ns) == 0;
    if (fd_ >= 0 && fs.st_nlink > 0 && named && ns.st_dev == fs.st_dev && ns.st_ino == fs.st_ino) return false;
    int err;
    const char* kind;
    const int fd = open_regular(name_.c_str(), err, kind);
    const bool was_lost = fd_ < 0;
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
    if (fd >= 0) {
        if (was_lost)
            say_("vesnokat: the save file " + name_ + " takes the text again");
        else if (named)
            say_("vesnokat: the save file was replaced by another file: the text goes on at its end (" + name_ + ")");
        else
            say_("vesnokat: the save file was deleted or renamed: it is made again and takes the text from here on (" +
                 name_ + ")");
        failing_ = false;
        return !was_lost;  // the text kept since the name was lost starts a file already
    }
    failing_ = true;
    last_errno_ = kind ? EISDIR : err;
    retry_at_ = now_us + kRetryUs;
    if (was_lost) return false;
    say_(std::string("vesnokat: the save file ") + (named ? "was replaced" : "was deleted or renamed") +
         " and cannot be made again (" + open_failure(err, kind) + "): the text is kept and tried again (" + name_ +
         ")");
    return true;  // whatever file takes the text from here on, it is a new one
}

bool SaveFile::put_aside(const char* a, std::size_t na, const char* b, std::size_t nb, const char*& where) noexcept {
    for (const std::string& p : aside_) {
        int fd = ::open(p.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
        if (fd < 0) continue;
        // Only a file of our own: in a shared directory the name may be anyone's.
        struct stat st{};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
            ::close(fd);
            continue;
        }
        const off_t before = st.st_size;
        std::size_t done;
        int err;
        if (write_all(fd, a, na, done, err) && write_all(fd, b, nb, done, err) && ::fsync(fd) == 0) {
            ::close(fd);
            where = p.c_str();
            return true;
        }
        // All of it or nothing: the next place may take it whole.
        if (before == 0)
            ::unlink(p.c_str());
        else
            ::ftruncate(fd, before);
        ::close(fd);
    }
    return false;
}

void SaveFile::finish() noexcept {
    msg_[0] = '\0';
    if (!attached_) return;
    // The name once more: the file may have gone since the last check.
    int err = last_errno_;
    const char* kind = nullptr;
    struct stat fs{}, ns{};
    const bool ours = fd_ >= 0 && ::fstat(fd_, &fs) == 0 &&
                      (!S_ISREG(fs.st_mode) || (fs.st_nlink > 0 && ::stat(name_.c_str(), &ns) == 0 &&
                                                ns.st_dev == fs.st_dev && ns.st_ino == fs.st_ino));
    if (!ours) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = open_regular(name_.c_str(), err, kind);
    }
    std::size_t done_a = 0, done_b = 0;
    if (fd_ >= 0 && write_all(fd_, unwritten_.data(), unwritten_.size(), done_a, err))
        write_all(fd_, closing_.get(), closing_len_, done_b, err);
    const std::size_t rest_a = unwritten_.size() - done_a, rest_b = closing_len_ - done_b;
    Line m(msg_.get(), kMsgMax);
    if (rest_a + rest_b == 0) {
        if (failing_) m << "vesnokat: the save file " << name_.c_str() << " takes the text again";
    } else {
        const char* where = nullptr;
        const bool kept = put_aside(unwritten_.data() + done_a, rest_a, closing_.get() + done_b, rest_b, where);
        m << "vesnokat: the save file " << name_.c_str() << " could not take the last " << rest_a + rest_b
          << " bytes of its text (" << (kind ? "it is " : "") << (kind ? kind : why_text(err)) << ")";
        if (kept)
            m << ": they are kept in " << where;
        else
            m << ", and no disk took them: they are lost";
        if (dropped_ > 0) m << "; " << dropped_ << " bytes before them were dropped while it was full";
    }
    unwritten_.clear();
    closing_len_ = 0;
    failing_ = false;
}

void SaveFile::close() {
    if (!take()) return;
    finish();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    attached_ = false;
    dropped_ = 0;
    const std::string said = msg_.get();
    give();
    if (!said.empty()) say_(said);
}

void SaveFile::finish_at_signal() noexcept {
    // The hearing thread may be in the middle of a write: it is waited for
    // a short while, and never longer than a disk that does not answer.
    bool have = false;
    for (int i = 0; i < 300 && !have; ++i) {
        int free = 0;
        have = owner_.compare_exchange_strong(free, 2, std::memory_order_acquire);
        if (free == 2) return;  // finished already
        if (!have) {
            timespec ms{0, 1000000};
            ::nanosleep(&ms, nullptr);
        }
    }
    if (!have) {
        if (attached_) {
            static const char m[] = "vesnokat: the save file did not answer at the end: its last text may be missing\n";
            [[maybe_unused]] ssize_t n = ::write(2, m, sizeof m - 1);
        }
        return;
    }
    finish();
    if (std::size_t n = std::strlen(msg_.get())) {
        msg_[n] = '\n';
        [[maybe_unused]] ssize_t w = ::write(2, msg_.get(), n + 1);
    }
    // The descriptor stays open and the file taken: the process is ending.
}

}  // namespace host
