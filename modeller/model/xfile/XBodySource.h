#pragma once

#include <cstddef>

// A body whose bytes are still arriving, in order, into one place that does not move.
class XBodySource {
public:
    virtual ~XBodySource() = default;
    // Waits until at least size bytes are there or no more will come; how many are there.
    virtual size_t waitFor(size_t size) = 0;
};
