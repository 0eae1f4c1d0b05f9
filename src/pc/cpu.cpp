#include "pc/cpu.h"

#include "pc/memory.h"

namespace pc {

void Cpu::place(FarProc at, std::function<void()> code) { code_[linear(at.seg, at.off)] = std::move(code); }

FarProc Cpu::registerHandler(InterruptHandler h) {
    if (auto it = handlers_.find(h); it != handlers_.end()) return it->second;
    FarProc at{nextOffset_, programCodeSegment};
    nextOffset_ = uint16_t(nextOffset_ + 0x10);
    place(at, h);
    handlers_[h] = at;
    return at;
}

FarProc Cpu::registerProcedure(FarProcedure p) {
    if (auto it = procedures_.find(p); it != procedures_.end()) return it->second;
    FarProc at{nextOffset_, programCodeSegment};
    nextOffset_ = uint16_t(nextOffset_ + 0x10);
    place(at, [this, p] {
        if (callRegs) p(*callRegs);
    });
    procedures_[p] = at;
    return at;
}

const std::function<void()>* Cpu::codeAt(FarProc p) const {
    auto it = code_.find(linear(p.seg, p.off));
    return it == code_.end() ? nullptr : &it->second;
}

} // namespace pc
