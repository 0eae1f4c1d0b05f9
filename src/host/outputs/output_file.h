// An output written whole or not at all. The bytes go to a file in the target's folder
// that has no name yet (O_TMPFILE), and commit() links it into place once they are
// complete, so that until then an existing file of that name is as it was, and a run
// that fails, or is killed, leaves neither a damaged file nor a partial one behind.
// Where the file system makes no unnamed files, the temporary has a name that says whose
// it is (".NAME.egatorus-PID-XXXXXX"), and the next output of that name removes the ones
// whose process is gone.
//
// A target that exists and is not a regular file (a terminal, a pipe, /dev/null), and a
// descriptor named as a file (/dev/stdout, /dev/fd/N, and "-" for standard output), are
// written in place, as the shell would write them: there is nothing to put in place, and
// a redirected file keeps what it held before. A pipe with no reader is refused rather than waited for. A
// symbolic link is followed, also when what it names does not exist yet, and a file the
// user may not write is refused as the shell would refuse it.
#pragma once

#include <cstdio>
#include <string>

namespace host {

// Whether an existing file of the name may be replaced: not for a name the user did not
// give (the no-display fallback's captures).
enum class Existing { Replace, Keep };

class OutputFile {
  public:
    OutputFile() = default;
    ~OutputFile() { discard(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Makes the temporary file (or opens the device); false, and *error says why,
    // when the target cannot be written.
    bool create(const std::string& path, std::string* error, Existing existing = Existing::Replace);
    bool isOpen() const { return fd_ >= 0 || stream_ || handedOver_; }
    const std::string& path() const { return path_; }

    // A descriptor of the file, for a writer that closes it itself (and reports its
    // errors).
    int releaseFd();
    // A stream on the file, closed by commit().
    std::FILE* stream();

    // Closes what is still open here and puts the file in place; false (the file
    // discarded) when either fails.
    bool commit(std::string* error);
    void discard(); // drops the temporary file; the target stays as it was

  private:
    bool failWith(const std::string& what, int err, std::string* error);
    bool putInPlace(std::string* error);
    void closeOwned();
    std::string path_;      // as the user named it, for messages
    std::string target_;    // where the file goes: the path with its links followed
    std::string temporary_; // a named temporary; empty when unnamed or written in place
    int fd_ = -1;           // the writer's, until it is handed over or streamed
    int unnamed_ = -1;      // the unnamed file, kept open to link it into place
    std::FILE* stream_ = nullptr;
    bool handedOver_ = false;
    bool keepExisting_ = false;
};

} // namespace host
