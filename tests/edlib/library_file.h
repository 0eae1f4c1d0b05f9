// A song's bytes as the library's player opens a file: a little-endian stream over
// them, with nothing read from disk.
#pragma once

#include <adplug/d00.h>
#include <binstr.h>

#include <string>

#include "oracle.h"

namespace oracle {

class SongFile : public CFileProvider {
  public:
    explicit SongFile(const Song& s) : song_(s) {}
    binistream* open(std::string) const override {
        auto* s = new binisstream(const_cast<uint8_t*>(song_.data()), song_.size());
        s->setFlag(binio::BigEndian, false);
        s->setFlag(binio::FloatIEEE);
        return s;
    }
    void close(binistream* f) const override { delete f; }

  private:
    const Song& song_;
};

} // namespace oracle
