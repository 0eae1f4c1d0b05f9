#include "host/wav.h"

#include <cstdio>

namespace host {

namespace {
void le(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
} // namespace

bool writeWav(std::FILE* out, const std::string& name, const std::vector<int16_t>& samples, uint32_t rate,
              std::string* error) {
    const uint32_t data = uint32_t(samples.size() * 2);
    std::vector<uint8_t> head;
    head.insert(head.end(), {'R', 'I', 'F', 'F'});
    le(head, 36 + data, 4);
    head.insert(head.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    le(head, 16, 4);
    le(head, 1, 2);        // PCM
    le(head, 2, 2);        // stereo
    le(head, rate, 4);
    le(head, rate * 4, 4); // bytes per second
    le(head, 4, 2);        // bytes per sample frame
    le(head, 16, 2);       // bits
    head.insert(head.end(), {'d', 'a', 't', 'a'});
    le(head, data, 4);
    std::vector<uint8_t> body;
    body.reserve(data);
    for (int16_t s : samples) le(body, uint16_t(s), 2);

    const bool ok = std::fwrite(head.data(), 1, head.size(), out) == head.size() &&
                    std::fwrite(body.data(), 1, body.size(), out) == body.size() && std::fflush(out) == 0;
    if (!ok && error) *error = name + ": cannot write the sound";
    return ok;
}

} // namespace host
