#pragma once

#include <cstddef>

// A share of the descriptors this process may open: its soft limit divided by divisor, kept within
// fewest and most; most when the limit cannot be read or is unlimited.
size_t ShareOfOpenFileLimit(size_t divisor, size_t fewest, size_t most) noexcept;
