#include "host/outputs/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace host {

namespace {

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

// The descriptor a path names by number (/dev/stdout, /dev/fd/2, /proc/self/fd/3), or
// standard output's "-"; -1 for any other path.
int descriptorNamed(const std::string& path) {
    if (path == "/dev/stdin") return 0;
    if (path == "/dev/stdout" || path == "-") return 1;
    if (path == "/dev/stderr") return 2;
    for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        const size_t n = std::strlen(prefix);
        if (path.compare(0, n, prefix) != 0 || path.size() == n || path.size() > n + 9) continue;
        int fd = 0;
        for (size_t i = n; i < path.size(); ++i) {
            if (path[i] < '0' || path[i] > '9') return -1;
            fd = fd * 10 + (path[i] - '0');
        }
        return fd;
    }
    return -1;
}

// The path with the links of its last part followed, also to a name that does not exist
// yet, so that the file replaces or makes what the link names and not the link; stops at
// a descriptor's name, which is written through the descriptor.
bool followLinks(std::string& path, int* err) {
    for (int hops = 0; hops < 40; ++hops) {
        if (descriptorNamed(path) >= 0) return true;
        char buffer[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
        if (n < 0) return true; // not a link, or nothing there: the path itself
        if (n == ssize_t(sizeof buffer)) {
            *err = ENAMETOOLONG;
            return false;
        }
        const std::string link(buffer, size_t(n));
        path = link[0] == '/' ? link : folderOf(path) + "/" + link;
    }
    *err = ELOOP;
    return false;
}

mode_t defaultMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The name a temporary of this process gets beside the target: ".NAME.egatorus-PID-".
std::string temporaryPrefix(const std::string& target) {
    std::string prefix = folderOf(target);
    prefix.append("/.").append(nameOf(target)).append(".egatorus-");
    return prefix;
}

// Removes the temporaries of the target that processes now gone left behind (a run that
// was killed where no unnamed files could be made).
void removeStale(const std::string& target) {
    const std::string folder = folderOf(target);
    std::string start = ".";
    start.append(nameOf(target)).append(".egatorus-");
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name.compare(0, start.size(), start) != 0) continue;
        const long pid = std::strtol(name.c_str() + start.size(), nullptr, 10);
        if (pid <= 0 || pid == long(::getpid()) || ::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
        ::unlink((folder + "/" + name).c_str());
    }
    ::closedir(dir);
}

// Gives the open unnamed file the name `to`; fails with EEXIST when the name is taken.
int linkUnnamed(int fd, const std::string& to) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno != ENOENT) return errno;
    // No /proc: the descriptor itself, which the kernel allows some processes only.
    return ::linkat(fd, "", AT_FDCWD, to.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
}

} // namespace

bool OutputFile::failWith(const std::string& what, int err, std::string* error) {
    if (error) *error = path_ + ": " + what + (err ? std::string(what.empty() ? "" : ": ") + std::strerror(err) : "");
    discard();
    return false;
}

bool OutputFile::create(const std::string& path, std::string* error, Existing existing) {
    discard();
    path_ = path;
    target_ = path;
    keepExisting_ = existing == Existing::Keep;
    int err = 0;
    if (!followLinks(target_, &err)) return failWith("", err, error);
    // A picture or a sound in bytes on the screen helps no one, and can upset the terminal.
    if (path == "-" && ::isatty(1))
        return failWith("standard output is a terminal: send it to a file or a pipe", 0, error);
    if (const int named = descriptorNamed(target_); named >= 0) {
        fd_ = ::fcntl(named, F_DUPFD_CLOEXEC, 3);
        if (fd_ < 0) return failWith("", errno, error);
        if ((::fcntl(fd_, F_GETFL) & O_ACCMODE) == O_RDONLY) return failWith("not open for writing", 0, error);
        return true;
    }
    struct stat st {};
    const bool exists = ::stat(target_.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return failWith("", EISDIR, error);
    if (exists && !S_ISREG(st.st_mode)) {
        // Without waiting: a pipe that nobody reads would hold the run in open() for good.
        fd_ = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0 && errno == ENXIO && S_ISFIFO(st.st_mode)) return failWith("no program reads the pipe", 0, error);
        if (fd_ < 0) return failWith("", errno, error);
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
        return true;
    }
    if (exists && keepExisting_) return failWith("", EEXIST, error);
    if (exists && ::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) return failWith("", errno, error);
    // The permissions the file would have had when made directly, or the ones it has.
    const mode_t mode = exists ? (st.st_mode & 07777) : defaultMode();
    const std::string folder = folderOf(target_);
    unnamed_ = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (unnamed_ >= 0) {
        ::fchmod(unnamed_, mode);
        fd_ = ::fcntl(unnamed_, F_DUPFD_CLOEXEC, 0);
        if (fd_ < 0) return failWith("", errno, error);
        return true;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return failWith("", errno, error);
    removeStale(target_);
    std::string name = temporaryPrefix(target_) + std::to_string(::getpid()) + "-XXXXXX";
    fd_ = ::mkstemp(name.data());
    if (fd_ < 0) return failWith("", errno, error);
    temporary_ = name;
    ::fchmod(fd_, mode);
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
    if (unnamed_ >= 0) ::close(unnamed_);
    stream_ = nullptr;
    fd_ = -1;
    unnamed_ = -1;
}

bool OutputFile::putInPlace(std::string* error) {
    if (unnamed_ >= 0) {
        if (keepExisting_) {
            if (const int err = linkUnnamed(unnamed_, target_)) return failWith("", err, error);
            return true;
        }
        // A name of its own first, then over the target in one step.
        const std::string prefix = temporaryPrefix(target_) + std::to_string(::getpid()) + "-";
        for (int n = 0;; ++n) {
            const std::string name = prefix + std::to_string(n);
            const int err = linkUnnamed(unnamed_, name);
            if (err == EEXIST && n < 100) continue;
            if (err) return failWith("", err, error);
            temporary_ = name;
            break;
        }
    }
    if (temporary_.empty()) return true;
    if (keepExisting_) {
        if (::link(temporary_.c_str(), target_.c_str()) != 0) return failWith("", errno, error);
        ::unlink(temporary_.c_str());
    } else if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        return failWith("", errno, error);
    }
    temporary_.clear();
    return true;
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
    if (!putInPlace(error)) return false;
    closeOwned();
    return true;
}

void OutputFile::discard() {
    closeOwned();
    handedOver_ = false;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

} // namespace host
