// Test support: a small tmpfs mounted over a directory, a disk that fills
// up for real (ENOSPC, not a file-size limit). Mounting takes root; where
// the tests may not mount, mounted() is false and the test skips.
#pragma once
#include <sys/mount.h>

#include <string>

namespace testkit {

class SmallDisk {
public:
    SmallDisk(const std::string& dir, std::size_t bytes) : dir_(dir) {
        ok_ = ::mount("tmpfs", dir.c_str(), "tmpfs", 0, ("size=" + std::to_string(bytes)).c_str()) == 0;
    }
    ~SmallDisk() {
        if (ok_) ::umount2(dir_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return ok_; }

private:
    std::string dir_;
    bool ok_;
};

}  // namespace testkit
