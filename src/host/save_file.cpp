// The save file on the disk. In: a name and the text to append; out: the
// file, and a message for each failure and each recovery. Used by the
// hearing thread (host/hearing.cpp).
#include "host/save_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "nearend/transcript.h"

namespace host {

int open_save_file(const std::string& path, const char* save_fn, std::string& name, std::string& error) {
    name = path.empty() ? nearend::save_file_name(save_fn) : path;
    if (name.empty()) {
        error = "the save-file line of VESNOKAT.CFG (line 6) names no file: give one with --save-file";
        return -1;
    }
    int fd = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) {
        error = "cannot write the save file " + name + ": " + std::strerror(errno) + "; it stays off";
        return -1;
    }
    return fd;
}

void SaveFile::attach(int fd, const std::string& name) {
    close();
    fd_ = fd;
    name_ = name;
    failing_ = false;
}

// Plain writes on a file opened for appending: each write that returns says
// exactly how much of the text is on the disk.
void SaveFile::write(const std::string& text, std::int64_t now_us) {
    unwritten_ += text;
    if (unwritten_.size() > kKeep) unwritten_.erase(0, unwritten_.size() - kKeep);
    if (fd_ < 0 || unwritten_.empty()) return;
    if (failing_ && now_us < retry_at_) return;
    std::size_t done = 0;
    int e = 0;
    while (done < unwritten_.size()) {
        ssize_t n = ::write(fd_, unwritten_.data() + done, unwritten_.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            e = n < 0 ? errno : ENOSPC;
            break;
        }
    }
    unwritten_.erase(0, done);
    if (unwritten_.empty()) {
        if (failing_) say_("vesnokat: the save file " + name_ + " takes the text again");
        failing_ = false;
        return;
    }
    if (!failing_)
        say_("vesnokat: cannot write the save file " + name_ + ": " + std::strerror(e) +
             " (the text is kept and tried again)");
    failing_ = true;
    retry_at_ = now_us + kRetryUs;
}

void SaveFile::close() {
    if (fd_ < 0) return;
    failing_ = false;  // one last try
    write("", 0);
    ::close(fd_);
    fd_ = -1;
    unwritten_.clear();
}

}  // namespace host
