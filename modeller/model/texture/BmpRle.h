#pragma once

#include <cstddef>
#include <string>

// The runs of a 4- or 8-bit run-length encoded BMP decoded into 32-bit pixels,
// each checked against the image: a run past its row, a delta past the image,
// runs past the last row, a colour past the palette and a stream cut short are
// refused with the reason. Rows run bottom up. Reads and writes only inside the
// buffers given; the work is linear in the stream and the pixels.
class BmpRle {
public:
    struct Image {
        unsigned width;
        unsigned height;
        unsigned bits;                // 4 or 8
        const unsigned char* palette; // colours entries of blue, green, red and a reserved byte
        unsigned colours;
    };

    // pixels: width x height pixels of 4 bytes, zeroed, top row first. A pixel
    // a run writes becomes blue, green, red, 255; one no run reaches stays 0,
    // transparent black. written counts the pixels written.
    static bool decode(const Image& image, const unsigned char* runs, size_t size, unsigned char* pixels,
                       unsigned long long& written, std::string& reason);
};
