// The few C library pieces the compiled system needs and a freestanding 16-bit build has
// no library for: memory and string primitives, the near heap, the 387's sine, cosine
// and square root, strtoll, 64-bit division, and formatted text (the music driver's
// one line: %s, %c, %d and %u, with l for long) to a buffer or to standard error.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>

#include "dos/dos.h"

extern "C" {

void* memcpy(void* dst, const void* src, size_t n) {
    void* d = dst;
    asm volatile("rep movsb" : "+D"(d), "+S"(src), "+c"(n) : : "memory");
    return dst;
}

void* memmove(void* dst, const void* src, size_t n) {
    auto* d = static_cast<uint8_t*>(dst);
    auto* s = static_cast<const uint8_t*>(src);
    if (d <= s || d >= s + n) return memcpy(dst, src, n);
    // Overlapping, the destination above: copy downwards.
    const void* se = s + n - 1;
    void* de = d + n - 1;
    asm volatile("std\n\trep movsb\n\tcld" : "+D"(de), "+S"(se), "+c"(n) : : "memory");
    return dst;
}

void* memset(void* dst, int value, size_t n) {
    void* d = dst;
    asm volatile("rep stosb" : "+D"(d), "+c"(n) : "a"(value) : "memory");
    return dst;
}

int memcmp(const void* a, const void* b, size_t n) {
    auto* p = static_cast<const uint8_t*>(a);
    auto* q = static_cast<const uint8_t*>(b);
    for (size_t i = 0; i < n; ++i)
        if (p[i] != q[i]) return p[i] < q[i] ? -1 : 1;
    return 0;
}

size_t strlen(const char* s) {
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

// Decimal only (the only base the system asks for): blanks, a sign, digits; saturates.
long long strtoll(const char* s, char** end, int) {
    const char* const start = s;
    while (*s == ' ' || (*s >= '\t' && *s <= '\r')) ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    const char* digits = s;
    unsigned long long v = 0;
    bool over = false;
    for (; *s >= '0' && *s <= '9'; ++s) {
        unsigned d = unsigned(*s - '0');
        if (v > (0x7FFFFFFFFFFFFFFFull - d) / 10)
            over = true;
        else
            v = v * 10 + d;
    }
    if (end) *end = const_cast<char*>(s == digits ? start : s);
    if (over) return negative ? (-0x7FFFFFFFFFFFFFFFll - 1) : 0x7FFFFFFFFFFFFFFFll;
    return negative ? -static_cast<long long>(v) : static_cast<long long>(v);
}

// The 387 keeps full precision inside; the result is rounded to double on return.
double sin(double x) {
    double r;
    asm("fsin" : "=t"(r) : "0"(x));
    return r;
}
double cos(double x) {
    double r;
    asm("fcos" : "=t"(r) : "0"(x));
    return r;
}
double sqrt(double x) {
    double r;
    asm("fsqrt" : "=t"(r) : "0"(x));
    return r;
}

// 64-bit division for a 32-bit processor: shift and subtract.
uint64_t __udivmoddi4(uint64_t n, uint64_t d, uint64_t* rem) {
    if (d == 0) {
        if (rem) *rem = n;
        return ~uint64_t(0); // the caller's fault; no trap to raise here
    }
    uint64_t q = 0, r = 0;
    for (int i = 63; i >= 0; --i) {
        r = (r << 1) | ((n >> i) & 1);
        if (r >= d) {
            r -= d;
            q |= uint64_t(1) << i;
        }
    }
    if (rem) *rem = r;
    return q;
}
uint64_t __udivdi3(uint64_t n, uint64_t d) { return __udivmoddi4(n, d, nullptr); }
uint64_t __umoddi3(uint64_t n, uint64_t d) {
    uint64_t r;
    __udivmoddi4(n, d, &r);
    return r;
}
int64_t __divdi3(int64_t n, int64_t d) {
    uint64_t un = n < 0 ? 0 - uint64_t(n) : uint64_t(n);
    uint64_t ud = d < 0 ? 0 - uint64_t(d) : uint64_t(d);
    uint64_t q = __udivmoddi4(un, ud, nullptr);
    return (n < 0) != (d < 0) ? int64_t(0 - q) : int64_t(q);
}
int64_t __moddi3(int64_t n, int64_t d) {
    uint64_t un = n < 0 ? 0 - uint64_t(n) : uint64_t(n);
    uint64_t ud = d < 0 ? 0 - uint64_t(d) : uint64_t(d);
    uint64_t r;
    __udivmoddi4(un, ud, &r);
    return n < 0 ? int64_t(0 - r) : int64_t(r);
}

// ---- formatted text ----

namespace {
struct Out {
    char* to;
    size_t room, length; // room for characters, the terminating 0 aside
    void put(char c) {
        if (length < room) to[length] = c;
        ++length;
    }
};

void format(Out& out, const char* f, va_list args) {
    for (; *f; ++f) {
        if (*f != '%') {
            out.put(*f);
            continue;
        }
        bool isLong = false;
        if (*++f == 'l') isLong = true, ++f;
        switch (*f) {
        case 's':
            for (const char* s = va_arg(args, const char*); s && *s; ++s) out.put(*s);
            break;
        case 'c': out.put(char(va_arg(args, int))); break;
        case 'd':
        case 'u': {
            unsigned long v;
            if (*f == 'd') {
                const long n = isLong ? va_arg(args, long) : va_arg(args, int);
                if (n < 0) out.put('-');
                v = n < 0 ? 0ul - (unsigned long)n : (unsigned long)n;
            } else {
                v = isLong ? va_arg(args, unsigned long) : va_arg(args, unsigned);
            }
            char digits[12];
            int n = 0;
            do digits[n++] = char('0' + v % 10);
            while (v /= 10);
            while (n) out.put(digits[--n]);
            break;
        }
        case 0: return;
        default: out.put(*f); break; // %% and anything unknown
        }
    }
}
} // namespace

int vsnprintf(char* to, size_t size, const char* f, va_list args) {
    Out out{to, size ? size - 1 : 0, 0};
    format(out, f, args);
    if (size) to[out.length < size ? out.length : size - 1] = 0;
    return int(out.length);
}

int snprintf(char* to, size_t size, const char* f, ...) {
    va_list args;
    va_start(args, f);
    const int n = vsnprintf(to, size, f, args);
    va_end(args);
    return n;
}

// Standard error is DOS's handle 2; standard output handle 1.
static char errorToken, outputToken;
FILE* stderr = reinterpret_cast<FILE*>(&errorToken);
FILE* stdout = reinterpret_cast<FILE*>(&outputToken);

int fputs(const char* text, FILE* f) {
    uint16_t n = 0;
    while (text[n]) ++n;
    return dos::write(f == stderr ? 2 : 1, text, n) ? int(n) : EOF;
}

int fprintf(FILE* f, const char* format_, ...) {
    char line[256];
    va_list args;
    va_start(args, format_);
    vsnprintf(line, sizeof line, format_, args);
    va_end(args);
    return fputs(line, f);
}

} // extern "C"

// ---- the near heap ----

// Between the end of bss and the stack's reserve, handed out upwards. Only the block
// handed out last can be given back; the program's few buffers live as long as it does.
extern "C" uint8_t __heap_start[], __heap_end[];

namespace {
uint8_t* heapTop = nullptr;
uint8_t* lastBlock = nullptr;

void* allocate(size_t n) {
    if (!heapTop) heapTop = __heap_start;
    n = (n + 3) & ~size_t(3);
    if (n > size_t(__heap_end - heapTop)) {
        dos::print("egatorus: out of near memory\r\n");
        dos::exit(255);
    }
    lastBlock = heapTop;
    heapTop += n;
    return lastBlock;
}
void release(void* p) {
    if (p && p == lastBlock) heapTop = lastBlock, lastBlock = nullptr;
}
} // namespace

void* operator new(size_t n) { return allocate(n); }
void* operator new[](size_t n) { return allocate(n); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, size_t) noexcept { release(p); }
void operator delete[](void* p, size_t) noexcept { release(p); }
