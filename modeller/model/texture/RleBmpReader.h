#pragma once

#include "TextureBudget.h"
#include "TextureImage.h"

#include <string>

// Reads a BMP whose 4- or 8-bit pixels are run-length encoded, which stb_image
// does not read: its header and palette checked, the image held to the budget
// and its runs decoded into the editor's own DDS of 32-bit pixels, as the
// creator makes of it (X8R8G8B8; A8R8G8B8 when runs leave pixels out, which
// stay transparent black). Never throws but for running out of memory.
class RleBmpReader {
public:
    // Whether a BMP's header names 4- or 8-bit run-length encoding.
    static bool isRle(const unsigned char* bytes, size_t size);
    static bool read(const unsigned char* bytes, size_t size, const TextureBudget& budget, TextureImage& image,
                     std::string& reason);
};
