#include "pc/player.h"

#include <adplug/d00.h>
#include <binstr.h>

#include <algorithm>

#include "pc/memory.h"
#include "pc/song_check.h"

namespace pc {

namespace {
constexpr uint16_t address = 0x388, data = 0x389;
// After an address write the chip needs 3.3 us, after a data write 23 us, before the
// next write; the time goes in reads of the status port, about 1 us each.
constexpr int addressDelay = 4, dataDelay = 23;
// Carrier operators of the nine voices: the ones whose level is the voice's loudness.
constexpr uint8_t carriers[] = {0x03, 0x04, 0x05, 0x0B, 0x0C, 0x0D, 0x13, 0x14, 0x15};
} // namespace

// The decoder's chip: every register write it makes goes out over the bus.
class Player::Chip : public Copl {
  public:
    uint8_t attenuation = 0;
    void write(int reg, int val) override {
        if (currChip != 0) return; // one chip on the card
        auto r = uint8_t(reg), v = uint8_t(val);
        if (attenuation && r >= 0x40 && r <= 0x55 && std::count(std::begin(carriers), std::end(carriers), r - 0x40))
            v = uint8_t((v & 0xC0) | std::min(63, (v & 63) + attenuation));
        outp(address, r);
        for (int i = 0; i < addressDelay; ++i) inp(address);
        outp(data, v);
        for (int i = 0; i < dataDelay; ++i) inp(address);
    }
    // Every operator at its softest with the fastest release, then every voice keyed
    // off, the rest of the chip cleared. A release rate of 0 would hold a keyed-off
    // envelope where it is for good: a voice left faintly sounding.
    void init() override {
        for (int r = 0x40; r <= 0x55; ++r) write(r, 0x3F);
        for (int r = 0x80; r <= 0x95; ++r) write(r, 0x0F);
        for (int r = 0xB0; r <= 0xB8; ++r) write(r, 0);
        for (int r = 0x01; r <= 0xF5; ++r)
            if (r != 0x02 && r != 0x03 && r != 0x04 && (r < 0x40 || r > 0x55) && (r < 0x80 || r > 0x95) &&
                (r < 0xB0 || r > 0xB8))
                write(r, 0);
    }
};

// The song as the decoder's loader reads it: from the copy of the block taken from the
// machine's memory, never from a file.
class Player::Block : public CFileProvider {
  public:
    explicit Block(std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    binistream* open(std::string) const override {
        auto* s = new binisstream(bytes_.data(), bytes_.size());
        s->setFlag(binio::BigEndian, false);
        s->setFlag(binio::FloatIEEE);
        return s;
    }
    void close(binistream* f) const override { delete f; }

  private:
    std::vector<uint8_t>& bytes_;
};

Player::Player(Memory& memory) : memory_(memory), chip_(std::make_unique<Chip>()) {}
Player::~Player() = default;

void Player::silence() {
    chip_->init();
    playing_ = false;
}

void Player::forget() {
    if (decoder_) silence();
    decoder_.reset();
    song_.clear();
    subsongs_ = rate_ = 0;
}

bool Player::take(uint16_t seg, uint16_t off) {
    forget();
    // The block's length is what the far heap gave it; a block that is not the far
    // heap's is no song.
    const uint32_t bytes = memory_.blockBytes(seg);
    if (bytes <= off) {
        refusal_ = "not a block of the far heap";
        return false;
    }
    song_.resize(bytes - off);
    for (size_t i = 0; i < song_.size(); ++i) song_[i] = memory_.read(linear(seg, uint16_t(off + i)));
    SongFacts facts;
    if (!checkSong(song_.data(), song_.size(), &facts, &refusal_)) {
        song_.clear();
        return false;
    }
    auto decoder = std::make_unique<Cd00Player>(chip_.get());
    // The loader goes by the name's ending for the oldest versions only; give it one.
    if (!decoder->load("song.d00", Block(song_))) {
        refusal_ = "the decoder does not take it";
        song_.clear();
        return false;
    }
    decoder_ = std::move(decoder);
    subsongs_ = facts.subsongs;
    rate_ = facts.ticksPerSecond;
    refusal_.clear();
    silence();
    return true;
}

// The classic test: both timers stopped and their flags reset, the status reads no
// flag; timer 1 started from FFh, after more than 80 us the status reads its flag.
bool Player::detect() {
    auto put = [this](uint8_t r, uint8_t v) { chip_->write(r, v); };
    put(0x04, 0x60);
    put(0x04, 0x80);
    const uint8_t before = inp(address);
    put(0x02, 0xFF);
    put(0x04, 0x21);
    for (int i = 0; i < 100; ++i) inp(address);
    const uint8_t after = inp(address);
    put(0x04, 0x60);
    put(0x04, 0x80);
    return (before & 0xE0) == 0x00 && (after & 0xE0) == 0xC0;
}

void Player::call(REGS& r) {
    switch (r.h.ah) {
    case 0:
        if (r.x.bx == 0 && r.x.cx == 0) {
            forget();
            setCarry(r, false);
        } else {
            const bool taken = take(r.x.bx, r.x.cx);
            setCarry(r, !taken);
            if (!taken) {
                const std::string line = refusal_.substr(0, reasonSize - 1);
                for (size_t i = 0; i <= line.size(); ++i)
                    memory_.write(linear(dataSegment, uint16_t(reasonOffset + i)), i < line.size() ? uint8_t(line[i]) : 0);
                r.x.dx = dataSegment;
                r.x.ax = reasonOffset;
            }
        }
        break;
    case 1: silence(); break; // code 2 rewinds the subsong it starts
    case 2:
        if (decoder_ && r.x.bx < subsongs_) {
            decoder_->rewind(r.x.bx);
            playing_ = true;
            setCarry(r, false);
        } else {
            setCarry(r, true);
        }
        break;
    case 3:
        if (decoder_ && playing_) decoder_->update();
        r.x.si = r.x.di = 0xFFFF; // the working registers, as the player leaves them
        break;
    case 4:
        setCarry(r, !decoder_);
        if (decoder_) {
            r.x.ax = uint16_t(rate_);
            r.x.bx = uint16_t(subsongs_);
        }
        break;
    case 5: chip_->attenuation = r.h.bl & 63; break;
    case 6:
        disable();
        setCarry(r, !detect());
        enable();
        break;
    default: break;
    }
}

} // namespace pc
