// 32-bit arithmetic that wraps as the 286's register pairs do. A sum or product meant to
// wrap is formed in a wider or unsigned type and brought back here, so that no signed
// overflow is ever evaluated.
#pragma once

#include <cstdint>

inline int32_t wrap32(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }
