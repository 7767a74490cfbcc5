/*
 * Gathers memory, CPU, start time and descriptor figures from /proc. It splits the process's stat
 * line into fields, converts clock ticks and pages to seconds and bytes, and adds the boot time to
 * get the start as an epoch time.
 */
#include "util/ProcessStats.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The boot time in seconds since the epoch ("btime" of /proc/stat), 0 when unknown.
double bootTime()
{
    std::ifstream stat("/proc/stat");
    std::string key;
    double value = 0;
    while (stat >> key) {
        if (key == "btime" && stat >> value)
            return value;
        // Skips the rest of the line so that the next word read is the first of a line.
        stat.ignore(1 << 20, '\n');
    }
    return 0;
}

} // namespace

std::optional<ProcessStats> ProcessStats::read()
{
    std::ifstream file("/proc/self/stat");
    std::string line;
    if (!std::getline(file, line))
        return std::nullopt;
    // The command name may hold blanks and parentheses: the fields start after the last ')'.
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream rest(line.substr(close + 1));
    std::vector<std::string> fields; // fields[0] is field 3 (state)
    for (std::string field; rest >> field;)
        fields.push_back(field);
    // Field 24 is the highest one used and sits at index 24 - 3 = 21.
    if (fields.size() < 22)
        return std::nullopt;
    const auto at = [&](int number) { return std::stod(fields[std::size_t(number - 3)]); };
    const double ticks = double(::sysconf(_SC_CLK_TCK));
    const double pageSize = double(::sysconf(_SC_PAGESIZE));
    ProcessStats stats;
    try {
        stats.cpuSeconds = (at(14) + at(15)) / ticks;
        stats.startTimeSeconds = bootTime() + at(22) / ticks;
        stats.virtualBytes = std::uint64_t(at(23));
        stats.residentBytes = std::uint64_t(at(24) * pageSize);
    } catch (const std::exception &) {
        return std::nullopt;
    }
    std::error_code error;
    // An error ends the count but not the result: openFds keeps the number reached.
    for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end;
         it.increment(error))
        ++stats.openFds;
    return stats;
}
