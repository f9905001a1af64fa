#pragma once

#include "TextureBudget.h"
#include "TextureImage.h"

#include <string>

// The editor's reader of texture images from bytes it did not write: the
// format told by content, the image decoded (JPEG, PNG, BMP, TGA; a run-length
// encoded BMP by the editor itself) or its DDS surfaces checked, the
// dimensions and memory held to the budget, and the image written anew as the
// editor's own DDS. Never throws; a refusal gives a reason.
class TextureReader {
public:
    static bool read(const void* bytes, size_t size, const TextureBudget& budget, TextureImage& image,
                     std::string& reason);
};
