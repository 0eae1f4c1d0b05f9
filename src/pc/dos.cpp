#include "pc/dos.h"

#include <sys/stat.h>

namespace pc {

Dos::~Dos() {
    for (auto& [h, f] : files_) std::fclose(f);
}

int Dos::open(const std::string& name) {
    struct stat st {};
    // DOS opens files only: a directory is "access denied".
    if (name.empty() || ::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (!f) return -1;
    int h = next_++;
    files_[h] = f;
    return h;
}

long Dos::seek(int handle, long offset, int origin) {
    auto it = files_.find(handle);
    if (it == files_.end() || origin < 0 || origin > 2) return -1;
    static constexpr int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (std::fseek(it->second, offset, whence[origin]) != 0) return -1;
    return std::ftell(it->second);
}

long Dos::read(int handle, void* into, size_t n) {
    auto it = files_.find(handle);
    if (it == files_.end()) return -1;
    if (onRead) onRead(n);
    return long(std::fread(into, 1, n, it->second));
}

bool Dos::close(int handle) {
    auto it = files_.find(handle);
    if (it == files_.end()) return false;
    std::fclose(it->second);
    files_.erase(it);
    return true;
}

const void* Dos::openStream(const std::string& name) {
    const int h = open(name);
    if (h < 0) return nullptr;
    const void* token = &tokens_.emplace_back(h);
    streams_[token] = h;
    return token;
}

int Dos::handleOf(const void* stream) const {
    auto it = streams_.find(stream);
    return it == streams_.end() ? -1 : it->second;
}

bool Dos::closeStream(const void* stream) {
    auto it = streams_.find(stream);
    if (it == streams_.end()) return false;
    close(it->second);
    streams_.erase(it);
    return true;
}

} // namespace pc
