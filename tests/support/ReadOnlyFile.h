#pragma once
// Makes a file read-only the way Windows treats it. Wine turns the attribute into missing Unix write
// permissions, which do not stop root; when the tests run as root the file is also made immutable on the host,
// so that opening it for writing is refused there too. Undone when the guard goes.
#include <windows.h>

#include <filesystem>
#include <string>

#include "tests/support/TestSupport.h"

namespace testing_support {

class ReadOnlyFile {
public:
    explicit ReadOnlyFile(std::filesystem::path path) : path_(std::move(path)) {
        ok_ = SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_READONLY) != 0;
        asRoot_ = RunHost({"/usr/bin/id", "-u"}).output == "0\n";
        if (asRoot_) ok_ = RunHost({"/usr/bin/chattr", "+i", UnixPath(path_)}).exitCode == 0 && ok_;
    }
    ~ReadOnlyFile() { MakeWritable(); }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    // The file really refuses writing.
    bool ok() const { return ok_; }
    void MakeWritable() {
        if (asRoot_) RunHost({"/usr/bin/chattr", "-i", UnixPath(path_)});
        asRoot_ = false;
        SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_NORMAL);
    }

private:
    std::filesystem::path path_;
    bool asRoot_ = false;
    bool ok_ = false;
};

}  // namespace testing_support
