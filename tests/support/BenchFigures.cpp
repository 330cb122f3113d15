/*
 * Reads a process's memory figures from /proc/<pid>/status and its CPU time from /proc/<pid>/stat,
 * giving -1 when the file or field cannot be read. It also summarises benchmark samples. Stats
 * sorts its own copy once and takes median, 90th percentile, extremes and mean from it, while
 * Percentile gives a nearest-rank value.
 */
#include "tests/support/BenchFigures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QByteArray>

long StatusKiB(qint64 _Pid, const char* _Field) {
    // Pid 0 reads the calling process.
    const QByteArray path = _Pid == 0 ? QByteArray("/proc/self/status")
                                      : "/proc/" + QByteArray::number(_Pid) + "/status";
    std::FILE* f = std::fopen(path.constData(), "r");
    if (f == nullptr) {
        return -1;
    }
    char line[256];
    long kib = -1;
    const std::size_t n = std::strlen(_Field);
    while (std::fgets(line, sizeof line, f) != nullptr) {
        // Requiring the colon right after the name keeps a field from matching a longer name with
        // the same prefix. strtol then skips the spaces and reads the KiB figure.
        if (std::strncmp(line, _Field, n) == 0 && line[n] == ':') {
            kib = std::strtol(line + n + 1, nullptr, 10);
            break;
        }
    }
    std::fclose(f);
    return kib;
}

long long CpuTicks(qint64 _Pid) {
    const QByteArray path = "/proc/" + QByteArray::number(_Pid) + "/stat";
    std::FILE* f = std::fopen(path.constData(), "r");
    if (f == nullptr) {
        return -1;
    }
    char buf[1024] = {};
    // Reading one byte less than the buffer keeps a terminating zero, so strrchr stops inside the
    // buffer.
    const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    // The command name may hold spaces: count fields after its closing parenthesis.
    const char* p = std::strrchr(buf, ')');
    if (p == nullptr || n == 0) {
        return -1;
    }
    long long utime = 0;
    long long stime = 0;
    // Fields 3 .. 13 come before utime (14) and stime (15).
    if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lld %lld", &utime,
                    &stime) != 2) {
        return -1;
    }
    return utime + stime;
}

TStats Stats(std::vector<double> _Values) {
    TStats s;
    if (_Values.empty()) {
        return s;
    }
    std::sort(_Values.begin(), _Values.end());
    const std::size_t n = _Values.size();
    s.Min = _Values.front();
    s.Max = _Values.back();
    // An even count averages the two middle values: with 4 values, indices 1 and 2.
    s.Median = n % 2 ? _Values[n / 2] : (_Values[n / 2 - 1] + _Values[n / 2]) / 2;
    // The index is floor(0.9 n), capped at n - 1: 10 values give index 9, the largest, and 5
    // values give index 4.
    s.P90 = _Values[std::min(n - 1, (n * 9) / 10)];
    double sum = 0;
    for (const double v : _Values) {
        sum += v;
    }
    s.Mean = sum / static_cast<double>(n);
    return s;
}

double Percentile(std::vector<double> _Values, double _Share) {
    if (_Values.empty()) {
        return 0;
    }
    std::sort(_Values.begin(), _Values.end());
    // The 1-based rank is ceil(share × n), clamped to 1..n: 0.99 of 1000 gives rank 990 and index
    // 989, and share 0 still gives the smallest.
    const auto rank =
        static_cast<std::size_t>(std::ceil(_Share * static_cast<double>(_Values.size())));
    return _Values[std::min(std::max<std::size_t>(rank, 1), _Values.size()) - 1];
}
