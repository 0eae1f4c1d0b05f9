#include "pc/bios.h"

#include "pc/machine.h"

namespace pc {

uint16_t Bios::word(uint32_t a) const { return uint16_t(m_.memory.read(a) | m_.memory.read(a + 1) << 8); }
void Bios::setWord(uint32_t a, uint16_t v) {
    m_.memory.write(a, uint8_t(v));
    m_.memory.write(a + 1, uint8_t(v >> 8));
}
uint32_t Bios::ticks() const { return word(bda::tickCount) | uint32_t(word(bda::tickCount + 2)) << 16; }

void Bios::powerOn() {
    Memory& mem = m_.memory;
    // Every vector points at the BIOS's IRET until something takes it over.
    for (int n = 0; n < 256; ++n) {
        setWord(uint32_t(n) * 4, Cpu::iretStub);
        setWord(uint32_t(n) * 4 + 2, Cpu::biosSegment);
    }
    m_.cpu.place(biosTimerEntry, [this] { timerHandler(); });
    setWord(8 * 4, biosTimerEntry.off);
    setWord(8 * 4 + 2, biosTimerEntry.seg);
    setWord(bda::keyHead, bda::keyBufferStart);
    setWord(bda::keyTail, bda::keyBufferStart);
    setWord(0x480, bda::keyBufferStart);
    setWord(0x482, bda::keyBufferEnd);
    mem.write(bda::shiftFlags, 0);
    setWord(bda::tickCount, 0);
    setWord(bda::tickCount + 2, 0);
    mem.write(bda::midnight, 0);
    // Mode 3, with the DOS prompt's empty screen.
    REGS r{};
    r.h.al = 0x03;
    video(r);
    m_.setInterruptFlag(true);
}

// Interrupt 8: count the tick, chain to the user hook 1Ch, end the interrupt.
void Bios::timerHandler() {
    uint32_t t = ticks() + 1;
    if (t >= ticksPerDay) {
        t = 0;
        m_.memory.write(bda::midnight, 1);
    }
    setWord(bda::tickCount, uint16_t(t));
    setWord(bda::tickCount + 2, uint16_t(t >> 16));
    m_.spend(cost::softInterrupt);
    m_.interrupt(0x1C);
    m_.out(0x20, 0x20); // EOI
}

void Bios::interrupt(int n, REGS& r) {
    switch (n) {
    case 0x10: video(r); break;
    case 0x16: keyboard(r); break;
    case 0x1A: timeOfDay(r); break;
    default: break;
    }
}

void Bios::video(REGS& r) {
    Memory& mem = m_.memory;
    switch (r.h.ah) {
    case 0x00: {
        uint8_t mode = r.h.al & 0x7F;
        bool keep = r.h.al & 0x80;
        m_.spend(cost::modeSet);
        if (!m_.vga.loadMode(mode, !keep, m_.now())) break; // unknown mode: nothing happens
        mem.write(bda::videoMode, mode);
        mem.write(bda::columns, mode == 0x03 ? 80 : 40);
        mem.write(bda::videoFlags, uint8_t((mem.read(bda::videoFlags) & 0x7F) | (keep ? 0x80 : 0)));
        if (mode == 0x03 && !keep)
            for (uint32_t a = 0xB8000; a < 0xC0000; a += 2) setWord(a, 0x0720);
        break;
    }
    case 0x0F: {
        uint8_t mode = mem.read(bda::videoMode);
        // The VGA BIOS hands back the no-clear bit of the last mode set; the EGA's does not.
        if (m_.vga.isVga()) mode |= mem.read(bda::videoFlags) & 0x80;
        r.h.al = mode;
        r.h.ah = mem.read(bda::columns);
        r.h.bh = 0;
        break;
    }
    case 0x12: // Alternate Select; BL = 10h: Get EGA Information
        if (r.h.bl == 0x10) {
            r.h.bh = 0;    // a colour display at 3Dxh
            r.h.bl = 3;    // 256 KiB
            r.x.cx = 0x09; // no feature bits; switches: an enhanced colour display
        }
        break;
    case 0x1A: // Display Combination, the VGA BIOS's only: AL = 1Ah when it is there
        if (m_.vga.isVga() && r.h.al == 0x00) {
            r.h.al = 0x1A;
            r.h.bl = 0x08; // the active display: a VGA with a colour display
            r.h.bh = 0x00; // no other
        }
        break;
    default: break;
    }
}

bool Bios::keyWaiting() const { return word(bda::keyHead) != word(bda::keyTail); }
uint16_t Bios::peekKey() const { return word(0x400 + word(bda::keyHead)); }

uint16_t Bios::takeKey() {
    uint16_t head = word(bda::keyHead);
    uint16_t key = word(0x400 + head);
    head = uint16_t(head + 2);
    if (head >= bda::keyBufferEnd) head = bda::keyBufferStart;
    setWord(bda::keyHead, head);
    return key;
}

bool Bios::pushKey(uint16_t key) {
    uint16_t tail = word(bda::keyTail);
    uint16_t next = uint16_t(tail + 2);
    if (next >= bda::keyBufferEnd) next = bda::keyBufferStart;
    if (next == word(bda::keyHead)) return false; // full: the real BIOS beeps
    setWord(0x400 + tail, key);
    setWord(bda::keyTail, next);
    return true;
}

void Bios::keyboard(REGS& r) {
    switch (r.h.ah) {
    case 0x00:
    case 0x10: {
        // The BIOS waits with interrupts on (STI on entry, the caller's flags back with
        // the IRET), so the timer goes on ticking until the keyboard delivers.
        const bool flag = m_.cpu.interruptFlag;
        m_.setInterruptFlag(true);
        while (!keyWaiting()) m_.halt();
        m_.setInterruptFlag(flag);
        r.x.ax = takeKey();
        break;
    }
    case 0x01:
    case 0x11:
        if (keyWaiting()) {
            r.x.ax = peekKey();
            r.x.flags &= uint16_t(~flagZero);
        } else {
            r.x.flags |= flagZero;
        }
        break;
    case 0x02:
    case 0x12: r.h.al = m_.memory.read(bda::shiftFlags); break;
    default: break;
    }
}

void Bios::timeOfDay(REGS& r) {
    switch (r.h.ah) {
    case 0x00: {
        uint32_t t = ticks();
        r.x.cx = uint16_t(t >> 16);
        r.x.dx = uint16_t(t);
        r.h.al = m_.memory.read(bda::midnight);
        m_.memory.write(bda::midnight, 0);
        break;
    }
    case 0x01:
        setWord(bda::tickCount, r.x.dx);
        setWord(bda::tickCount + 2, r.x.cx);
        m_.memory.write(bda::midnight, 0);
        break;
    default: break;
    }
}

} // namespace pc
