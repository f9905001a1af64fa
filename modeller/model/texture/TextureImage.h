#pragma once

#include <d3d9.h>

#include <string>

// An image the editor wrote itself for the texture creator: a DDS file of its
// own, and what the texture made from it holds.
struct TextureImage {
    std::string file;
    unsigned width = 0;
    unsigned height = 0;
    unsigned levels = 0; // levels of the texture made from the file
    D3DFORMAT format = D3DFMT_UNKNOWN;
    unsigned long long memory = 0; // bytes of all levels of that texture
    unsigned long long decoded = 0; // pixels decoded, also for an image then refused
};
