#pragma once
// Small file systems for tests of read-only and full folders. Tests run as
// root; where mounting is not permitted, a test skips.

#include <string>
#include <sys/mount.h>

namespace tonvale::test {

// A tmpfs of `size` (mount option text, e.g. "64k") mounted on `dir` for the
// life of the object.
class TmpfsMount {
  public:
    TmpfsMount(const std::string& dir, const std::string& size) : dir_(dir) {
        const std::string options = "size=" + size + ",mode=0755";
        mounted_ = ::mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~TmpfsMount() {
        if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
    }
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    bool mounted() const { return mounted_; }
    bool make_read_only() {
        return ::mount(nullptr, dir_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

  private:
    std::string dir_;
    bool mounted_ = false;
};

}  // namespace tonvale::test
