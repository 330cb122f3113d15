#pragma once
// Figures the benchmarks report: process figures from /proc and plain statistics.

#include <vector>

#include <QtGlobal>

// A field of /proc/<pid>/status in KiB ("VmRSS", "VmHWM"; pid 0: this process), -1 when
// unknown.
long StatusKiB(qint64 _Pid, const char* _Field);

// User + system CPU time of a process in clock ticks (/proc/<pid>/stat fields 14 and 15), -1
// when unknown.
long long CpuTicks(qint64 _Pid);

struct TStats {
    double Median = 0;
    double P90 = 0;
    double Max = 0;
    double Min = 0;
    double Mean = 0;
};

TStats Stats(std::vector<double> _Values);

// The value under which a share _Share of _Values lies (nearest rank: 0.99 of 1000 values is
// the 990th smallest); 0 when there are none.
double Percentile(std::vector<double> _Values, double _Share);
