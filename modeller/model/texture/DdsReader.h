#pragma once

#include "TextureBudget.h"
#include "TextureImage.h"

#include <string>

// Reads a DDS file, its surfaces of a known format checked against the file's
// size and the budget, and writes the 2D image the texture creator takes of it
// under the editor's own header: a plain image's levels, a cube map's first
// face with its levels, a volume's first slice (the creator makes its other
// levels anew).
class DdsReader {
public:
    static bool read(const unsigned char* bytes, size_t size, const TextureBudget& budget, TextureImage& image,
                     std::string& reason);
};
