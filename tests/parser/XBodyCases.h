#pragma once

#include "XTokenWriter.h"

#include <vector>

// A fixed hostile case: its writer is given the case's two numbers (a is the
// one at an edge, which seeded bodies move) and writes the whole body.
struct XBodyCase {
    const char* kind;
    const char* what;
    unsigned a;
    unsigned b;
    void (*write)(XTokenWriter& out, unsigned a, unsigned b);
    bool binaryOnly;
};

const std::vector<XBodyCase>& xBodyCases();
