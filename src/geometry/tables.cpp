// The three lookup tables and the lookups over them.
#include "geometry/tables.h"

#include <cmath>

int16_t sinTable[4096];
int16_t rsqrtTable[2048];
int16_t projectTable[512];

void initTables() {
    initSinTable();
    initRsqrtTable();
    initProjectTable();
}

// +0.5 and truncation: round to nearest above zero, but one step toward zero below it,
// so that entry k + 2048 is 1 - entry k. The table keeps that asymmetry (3072 is -16383).
void initSinTable() {
    const double step = 0.0015339807878856412; // pi / 2048
    for (int i = 0; i < 4096; ++i) sinTable[i] = int16_t(int32_t(std::sin(i * step) * 16384.0 + 0.5));
}

// 62 * 1024 / |n| for |n|^2 in steps of 2^20: a component times this, shifted right by
// 10, is about 62 times the component's share of the length.
void initRsqrtTable() {
    rsqrtTable[0] = 0;
    for (int i = 1; i < 2048; ++i) rsqrtTable[i] = int16_t(int32_t(63488.0 / std::sqrt(i * 1048576.0)));
}

// 12800 * 1024 / depth for depths in steps of 64. Entries 1 to 6 (depths below 448) do
// not fit 16 bits; no supported depth reaches them, and they hold the largest value
// that fits rather than a wrapped one, so that a near point still lands far out.
void initProjectTable() {
    projectTable[0] = 0;
    for (int32_t i = 1; i < 512; ++i) {
        int32_t t = 13107200 / (64 * i);
        projectTable[i] = int16_t(t > 32767 ? 32767 : t);
    }
}

int16_t sint(uint16_t angle) { return sinTable[angle & 4095]; }

int16_t cost(uint16_t angle) { return sint(uint16_t(angle + 1024)); }

// A negative argument (a squared length whose sum wrapped) has no entry before the
// table: it reads as entry 0, the value for lengths too small to shade.
int16_t rsqrt(int32_t x) {
    int32_t i = x >> 20;
    return rsqrtTable[i < 0 ? 0 : i];
}

// Only the low 16 bits of each coordinate count. A depth below zero would index before
// the table; it reads entry 0 as depths 0..63 do, which puts the point at the centre.
void project(ScreenVertex* dst, const Vertex* src) {
    int16_t k = int16_t(int16_t(src->z) >> 6);
    int32_t t = projectTable[k < 0 ? 0 : k];
    dst->x = int16_t(2560 + int16_t((int16_t(src->x) * t) >> 10));
    dst->y = int16_t(1600 + int16_t((int16_t(src->y) * t) >> 10));
}
