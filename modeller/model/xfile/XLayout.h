#pragma once

#include "XTemplateNames.h"

#include <cstddef>
#include <cstdint>

// What the values of an object read into a mesh tell, once checked against the
// standard layout of its template.
struct XLayoutInfo {
    uint32_t vertices = 0;     // a mesh's vertices
    uint32_t faces = 0;        // a mesh's faces; a material list's face indices
    uint64_t triangles = 0;    // a mesh's faces as triangles
    uint32_t materials = 0;    // a material list's material count
    uint32_t largestIndex = 0; // a mesh's largest vertex index
    bool transforming = false; // a matrix other than the identity, byte for byte
};

// Checks the values of an object of a kind read into a mesh (text or binary,
// each a 4-byte word; isFloat says which were written as floats) against its
// template's layout: every count equals the values that follow it, integers
// stand where integers belong, and nothing is left over. An integer written
// where a float belongs is made that float, and isFloat says so from then on.
// Null when they fit, else why not.
const char* checkLayout(XKind kind, uint32_t* words, unsigned char* isFloat, size_t count, XLayoutInfo& info);
