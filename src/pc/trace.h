// A recorder of bus operations, for tests that check exact access sequences.
#pragma once

#include <cstdint>
#include <vector>

namespace pc {

struct Access {
    enum Kind : uint8_t { In, Out, Read, Write, Int };
    uint64_t tick;    // master clock at the start of the operation
    uint32_t address; // port, linear memory address, or interrupt number
    uint32_t value;   // byte or word moved (AX for an interrupt)
    uint8_t width;    // 8 or 16
    Kind kind;
    friend bool operator==(const Access&, const Access&) = default;
};

class Trace {
  public:
    bool enabled = false;
    std::vector<Access> log;
    // On every bus operation: kept to one test when the trace is off.
    void record(uint64_t tick, Access::Kind kind, uint32_t address, uint32_t value, uint8_t width) {
        if (enabled) [[unlikely]]
            append({tick, address, value, width, kind});
    }
    void start() {
        log.clear();
        enabled = true;
    }
    void stop() { enabled = false; }

  private:
    [[gnu::noinline, gnu::cold]] void append(const Access& a) { log.push_back(a); }
};

} // namespace pc
