#pragma once
// The benchmark ranks its figures by the nearest-rank rule: the value at the given share
// of the sorted samples, the largest one standing for anything past the end.
#include <algorithm>
#include <cstddef>
#include <vector>

namespace Bench {

// sorted must not be empty.
inline double Percentile(const std::vector<double>& sorted, std::size_t percent)
{
    return sorted[std::min(sorted.size() - 1, sorted.size() * percent / 100)];
}

} // namespace Bench
