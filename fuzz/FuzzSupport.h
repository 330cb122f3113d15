#pragma once
// What the fuzz targets share: a check that aborts with its text (libFuzzer then keeps the
// input as a crash), a Qt application object for code that posts events, and a small
// deterministic random source driven by the input.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <QCoreApplication>

#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__);    \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

// Once per process, from LLVMFuzzerInitialize.
inline void FuzzStartQt() {
    static int argc = 1;
    static char name[] = "marnox-fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

// xorshift32: the same input always takes the same path.
class TFuzzRandom {
public:
    explicit TFuzzRandom(std::uint32_t _Seed) : FState(_Seed == 0 ? 0x9E3779B9u : _Seed) {}
    std::uint32_t Next() {
        FState ^= FState << 13;
        FState ^= FState >> 17;
        FState ^= FState << 5;
        return FState;
    }
    // 0 .. _Bound - 1
    std::uint32_t Below(std::uint32_t _Bound) { return _Bound == 0 ? 0 : Next() % _Bound; }

private:
    std::uint32_t FState;
};
