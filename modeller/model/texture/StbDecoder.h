#pragma once

#include "ImageKind.h"
#include "TextureBudget.h"
#include "TextureImage.h"

#include <string>

// Decodes a JPEG, PNG, BMP or TGA image with stb_image into pixels of the
// format the texture creator would make of it (32-bit; a BMP's 16-bit, a grey TGA's or PNG's 8-bit)
// under the editor's own DDS header. The dimensions are checked against the
// budget before any pixel is decoded; the decoder's memory is capped by the
// image's pixels and freed whatever way it stops. Never throws.
class StbDecoder {
public:
    // Bytes the decoder may hold at once, per pixel of the image, and over all.
    static const size_t kArenaBytesPerPixel = 24;
    static const size_t kArenaSlack = 4u << 20;
    // A progressive JPEG's scans each pass over the whole image.
    static const unsigned kMaxJpegScans = 128;

    static bool decode(ImageKind kind, const unsigned char* bytes, size_t size, const TextureBudget& budget,
                       TextureImage& image, std::string& reason);
    // The most the last decoding held at once, in bytes (for the benchmark).
    static size_t lastPeak();
};
