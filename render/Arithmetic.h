#pragma once

#include <algorithm>
#include <climits>
#include <cmath>

namespace quorvel {

// The layout and drawing compute in 64 bits and store 32-bit values: results equal the 32-bit ones
// wherever those did not overflow, and saturate where they would have.
inline int SaturateInt(long long value) {
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// The nearest integer, halves to the even neighbour (2.5 gives 2, 3.5 gives 4), saturated; NaN gives 0.
inline int NearestInt(long double value) {
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<long double>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<long double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(std::nearbyint(value));
}

}  // namespace quorvel
