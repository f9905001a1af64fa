#pragma once

#include <cstddef>
#include <string>

// A paletted PNG whose transparency chunk (tRNS) holds more entries than its
// palette has colours, which stb_image refuses: the entries past the palette
// apply to no colour, so the chunk is cut to the palette's length.
class PngTransparency {
public:
    // When the chunk is longer than the palette before it, the PNG with that
    // chunk cut into trimmed, and true; else false. Walks the chunks before
    // the image data once.
    static bool trim(const unsigned char* bytes, size_t size, std::string& trimmed);
};
