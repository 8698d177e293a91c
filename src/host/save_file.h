// In: the configuration's save-file line or --save-file, and the save file's text as the hearing thread makes it.
// Out: the text appended to the file; messages when the disk refuses it and when it takes it again.
// Called by the hearing (host/hearing.cpp): opened on the system thread, written on the hearing thread.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace host {

// Opens the save file for appending (made if missing): path where --save-file
// gave one, else the file-name part of the configuration's save-file line
// (CP866) in the current directory, the station directory. The descriptor
// and the name used, or -1 with a message for the user.
int open_save_file(const std::string& path, const char* save_fn, std::string& name, std::string& error);

class SaveFile {
public:
    // How long a refused write waits before it is tried again.
    static constexpr std::int64_t kRetryUs = 5000000;
    // What is kept of refused text at most (the newest).
    static constexpr std::size_t kKeep = 8 << 20;

    using Say = std::function<void(const std::string&)>;
    explicit SaveFile(Say say) : say_(std::move(say)) {}
    ~SaveFile() { close(); }

    void attach(int fd, const std::string& name);
    bool is_open() const { return fd_ >= 0; }
    const std::string& name() const { return name_; }
    // Appends text. What the disk refuses (a full disk) is kept and tried
    // again from kRetryUs on, so that nothing is lost once it has room.
    void write(const std::string& text, std::int64_t now_us);
    // Writes what it can and closes; text still refused is dropped.
    void close();
    // Text that waits for a file (while none is attached) is dropped.
    void forget() { unwritten_.clear(); }

private:
    Say say_;
    int fd_ = -1;
    std::string name_;
    std::string unwritten_;
    bool failing_ = false;
    std::int64_t retry_at_ = 0;
};

}  // namespace host
