#pragma once

#include "TextureBudget.h"
#include "TextureImage.h"

#include <string>

// Reads a DDS file of one 2D image, its levels of a known format checked
// against the file's size and the budget, and writes the same levels under the
// editor's own header. Cube maps and volumes are refused: a material's texture
// is a plain 2D texture.
class DdsReader {
public:
    static bool read(const unsigned char* bytes, size_t size, const TextureBudget& budget, TextureImage& image,
                     std::string& reason);
};
