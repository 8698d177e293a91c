// The save file on the disk: where it opens, what it takes, and what it
// keeps of the text the disk refuses.
// In: the configuration's save-file line or --save-file; the save file's
//   text and the closing text an ending would owe it, as the hearing
//   thread makes them
// Out: the text appended to the file; messages when the disk refuses it and
//   when it takes it again, when the file is deleted or replaced; at the
//   end, text the disk would still not take kept in a file beside it, and
//   said so
// Called by: the hearing (host/hearing.cpp): opened on the system thread,
//   written on the hearing thread, finished by the hearing's last pass or,
//   when a signal ends the program, by the hearing's cleanup
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace host {

// Opens the save file for appending (made if missing): path where --save-file
// gave one, else the file-name part of the configuration's save-file line
// (CP866) in the current directory, the station directory. Only a regular
// file opens: a named pipe (which would hold the program in open() until
// something reads it), a device or a directory is refused. The descriptor
// and the name used, or -1 with a message for the user.
int open_save_file(const std::string& path, const char* save_fn, std::string& name, std::string& error);

class SaveFile {
public:
    // How long a refused write waits before it is tried again.
    static constexpr std::int64_t kRetryUs = 5000000;
    // What is kept of refused text at most (the newest).
    static constexpr std::size_t kKeep = 8 << 20;
    // How often the name is checked to lead to the file written.
    static constexpr std::int64_t kCheckUs = 250000;
    // The closing text kept for an ending, at most: two lines in progress
    // of 1000 characters in UTF-8 with their direction lines, and the
    // closing line.
    static constexpr std::size_t kClosingMax = 16384;

    using Say = std::function<void(const std::string&)>;
    explicit SaveFile(Say say);
    ~SaveFile() { close(); }
    SaveFile(const SaveFile&) = delete;
    SaveFile& operator=(const SaveFile&) = delete;

    void attach(int fd, const std::string& name);
    const std::string& name() const { return name_; }
    // Appends text. What the disk refuses (a full disk) is kept and tried
    // again from kRetryUs on, so that nothing is lost once it has room.
    // closing: what an ending would still owe the file after this text (the
    // transcript's closing text), kept for finish_at_signal.
    void write(const std::string& text, std::int64_t now_us, const std::string& closing = "");
    // Every kCheckUs: a name that no longer leads to the file written
    // (deleted, renamed, replaced) is opened again and said so; where it
    // cannot be, the text is kept as for a full disk and tried again. True
    // when the text from here on goes to a new file (the one opened again,
    // or whatever takes it later): it then starts as a file's does.
    bool follow(std::int64_t now_us);
    // Writes what it can and closes. Text the disk still refuses goes to a
    // file beside it (or in a temporary directory), and a message says
    // where, or that no disk took it.
    void close();
    // Text that waits for a file (while none is attached) is dropped.
    void forget() { unwritten_.clear(); }

    // When a signal ends the program: the text kept and the closing text are
    // written, or kept beside as close() keeps them, and the message goes to
    // standard error. Async-signal-safe; the file takes nothing more after it.
    void finish_at_signal() noexcept;

private:
    bool take() noexcept;
    void give() noexcept;
    bool follow_name(std::int64_t now_us);
    // Writes the text kept and the closing text, the rest beside; the
    // message for the user in msg_ ("" when everything reached the file).
    void finish() noexcept;
    bool put_aside(const char* a, std::size_t na, const char* b, std::size_t nb, const char*& where) noexcept;

    Say say_;
    // 0: free; 1: the hearing thread writes; 2: an ending has it for good.
    std::atomic<int> owner_{0};
    bool attached_ = false;  // a file is on (fd_ may be -1 while its name leads nowhere usable)
    int fd_ = -1;
    std::string name_;
    std::vector<std::string> aside_;  // where text the disk refuses at the end may go, in order
    std::string unwritten_;
    std::size_t dropped_ = 0;  // refused text dropped beyond kKeep
    int last_errno_ = 0;
    bool failing_ = false;
    std::int64_t retry_at_ = 0, check_at_ = 0;
    std::unique_ptr<char[]> closing_;  // kClosingMax bytes, taken at construction
    std::size_t closing_len_ = 0;
    std::unique_ptr<char[]> msg_;  // kMsgMax bytes
    static constexpr std::size_t kMsgMax = 12288;
};

}  // namespace host
