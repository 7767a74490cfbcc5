#pragma once

#include <cstdint>
#include <optional>

// What the kernel tells about this process (/proc/self): memory, CPU time, start time and open
// descriptors. Reading costs a few small file reads; nothing is cached.
struct ProcessStats
{
    std::uint64_t residentBytes = 0;
    std::uint64_t virtualBytes = 0;
    double cpuSeconds = 0;       // user plus system
    double startTimeSeconds = 0; // since the Unix epoch
    std::uint64_t openFds = 0;

    // Empty when /proc cannot be read.
    static std::optional<ProcessStats> read();
};
