#pragma once
// What the fuzz targets share: a check that aborts with its text (libFuzzer then keeps the
// input as a crash), a Qt application object for code that posts events, and a small
// deterministic random source driven by the input.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <QByteArray>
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

// A feed target's input: four bytes choose the largest chunk and seed the random source, the
// rest is the byte stream, handed out in chunks as a socket would receive it.
class TFuzzChunks {
public:
    TFuzzChunks(const std::uint8_t* _Data, std::size_t _Size)
        : FValid(_Size >= 4), FChunkMax(FValid ? 1u << (_Data[0] % 18) : 1),
          FRandom(FValid ? static_cast<std::uint32_t>(_Data[0]) << 24 | _Data[1] << 16 |
                               _Data[2] << 8 | _Data[3]
                         : 0),
          FStream(FValid ? QByteArray(reinterpret_cast<const char*>(_Data + 4),
                                      static_cast<qsizetype>(_Size - 4))
                         : QByteArray()),
          // At most about MaxTicks arrivals, so that a long input in tiny chunks stays fast.
          FChunkMin(1 + FStream.size() / MaxTicks) {}

    bool Valid() const { return FValid; }
    bool AtEnd() const { return FSent >= FStream.size(); }
    TFuzzRandom& Random() { return FRandom; }
    // The next chunk, at most _Room bytes (what the socket's read buffer still takes).
    QByteArray Next(qsizetype _Room) {
        const qsizetype chunk =
            std::min<qsizetype>({std::max<qsizetype>(1 + FRandom.Below(FChunkMax), FChunkMin),
                                 _Room, FStream.size() - FSent});
        const QByteArray out = FStream.mid(FSent, chunk);
        FSent += chunk;
        return out;
    }

private:
    static constexpr qsizetype MaxTicks = 2048;
    bool FValid;
    std::uint32_t FChunkMax;
    TFuzzRandom FRandom;
    QByteArray FStream;
    qsizetype FChunkMin;
    qsizetype FSent = 0;
};
