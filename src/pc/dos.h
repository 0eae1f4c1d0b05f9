// The machine's DOS file services, as far as a program's run-time streams need them:
// open a file for reading, seek, tell, read, close. Files are the host's, opened read
// only; a program can never write, create or delete one. Handles count from 5, as
// DOS hands them out after the five standard ones.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <string>

namespace pc {

class Dos {
  public:
    Dos() = default;
    ~Dos();
    Dos(const Dos&) = delete;
    Dos& operator=(const Dos&) = delete;

    // int 21h AH = 3Dh, AL = 0 (read only): a handle, or -1 when the file cannot be
    // opened (missing, a directory, unreadable).
    int open(const std::string& name);
    // AH = 42h: origin 0 start, 1 current, 2 end. The new position, or -1 for a bad
    // handle or a position before the start.
    long seek(int handle, long offset, int origin);
    // AH = 3Fh: up to n bytes; the count read, 0 at the end, -1 for a bad handle.
    long read(int handle, void* into, size_t n);
    bool close(int handle); // AH = 3Eh
    size_t openFiles() const { return files_.size(); }
    // Told the byte count of every read that is asked for, for tests that watch.
    std::function<void(size_t)> onRead;

    // The run-time's streams: a stream is a token that stands for a handle. The token
    // is looked up, never trusted, so a stream that was closed, or any other pointer a
    // program passes, finds no file.
    const void* openStream(const std::string& name);
    int handleOf(const void* stream) const;
    bool closeStream(const void* stream);

  private:
    std::map<int, std::FILE*> files_;
    std::deque<int> tokens_;
    std::map<const void*, int> streams_;
    int next_ = 5;
};

} // namespace pc
