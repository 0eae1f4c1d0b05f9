#include "host/outputs/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace host {

namespace {

// The file's own path with its links resolved, so that the rename replaces the file
// and not a link to it; the path as given when nothing is there yet.
std::string resolved(const std::string& path) {
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer)) return buffer;
    return path;
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t defaultMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

bool OutputFile::failWith(const std::string& what, int err, std::string* error) {
    if (error) *error = path_ + ": " + what + (err ? std::string(what.empty() ? "" : ": ") + std::strerror(err) : "");
    discard();
    return false;
}

bool OutputFile::create(const std::string& path, std::string* error) {
    discard();
    path_ = path;
    target_ = resolved(path);
    struct stat st {};
    const bool exists = ::stat(target_.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return failWith("", EISDIR, error);
    if (exists && !S_ISREG(st.st_mode)) {
        fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd_ < 0) return failWith("", errno, error);
        return true;
    }
    std::string name = folderOf(target_) + "/." + nameOf(target_) + ".XXXXXX";
    fd_ = ::mkstemp(name.data());
    if (fd_ < 0) {
        // The folder's own reason: a missing folder, or one that may not be written.
        const int err = errno;
        return failWith("", err == EEXIST ? EACCES : err, error);
    }
    temporary_ = name;
    // The permissions the file would have had when made directly, or the ones it has.
    ::fchmod(fd_, exists ? (st.st_mode & 07777) : defaultMode());
    ::fcntl(fd_, F_SETFD, FD_CLOEXEC);
    return true;
}

int OutputFile::releaseFd() {
    const int fd = fd_;
    fd_ = -1;
    handedOver_ = fd >= 0;
    return fd;
}

std::FILE* OutputFile::stream() {
    if (!stream_ && fd_ >= 0) {
        stream_ = ::fdopen(fd_, "wb");
        if (stream_) fd_ = -1;
    }
    return stream_;
}

void OutputFile::closeOwned() {
    if (stream_) std::fclose(stream_);
    if (fd_ >= 0) ::close(fd_);
    stream_ = nullptr;
    fd_ = -1;
}

bool OutputFile::commit(std::string* error) {
    if (stream_) {
        std::FILE* s = stream_;
        stream_ = nullptr;
        const bool written = std::fflush(s) == 0 && !std::ferror(s);
        const int err = errno;
        if (std::fclose(s) != 0 || !written) return failWith("", written ? errno : err, error);
    }
    if (fd_ >= 0) {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) return failWith("", errno, error);
    }
    handedOver_ = false;
    if (!temporary_.empty() && std::rename(temporary_.c_str(), target_.c_str()) != 0)
        return failWith("", errno, error);
    temporary_.clear();
    return true;
}

void OutputFile::discard() {
    closeOwned();
    handedOver_ = false;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

} // namespace host
