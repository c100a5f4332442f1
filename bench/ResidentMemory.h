#pragma once

#include <unistd.h>

#include <fstream>

namespace quorvel::bench {

// The resident memory of this process now, in KiB.
inline long CurrentRssKiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace quorvel::bench
