// An output written whole or not at all. The bytes go to a temporary file in the
// target's folder, and commit() renames it onto the target once they are complete, so
// that until then an existing file of that name is as it was, and a run that fails
// leaves neither a damaged file nor a partial one behind: an output that is not
// committed is removed. The rename is atomic within one folder, hence the folder.
//
// A target that exists and is not a regular file (a terminal, a pipe, /dev/null) is
// written in place: there is nothing to rename onto it, and it holds no earlier bytes.
#pragma once

#include <cstdio>
#include <string>

namespace host {

class OutputFile {
  public:
    OutputFile() = default;
    ~OutputFile() { discard(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Makes the temporary file (or opens the device); false, and *error says why,
    // when the target cannot be written.
    bool create(const std::string& path, std::string* error);
    bool isOpen() const { return fd_ >= 0 || stream_ || handedOver_; }
    const std::string& path() const { return path_; }

    // The descriptor, for a writer that closes it itself (and reports its errors).
    int releaseFd();
    // A stream on the descriptor, closed by commit().
    std::FILE* stream();

    // Closes what is still open here and puts the file in place; false (the file
    // discarded) when either fails.
    bool commit(std::string* error);
    void discard(); // removes the temporary file; the target stays as it was

  private:
    bool failWith(const std::string& what, int err, std::string* error);
    void closeOwned();
    std::string path_;      // as the user named it, for messages
    std::string target_;    // what is renamed onto: the path with links resolved
    std::string temporary_; // empty when written in place
    int fd_ = -1;
    std::FILE* stream_ = nullptr;
    bool handedOver_ = false;
};

} // namespace host
