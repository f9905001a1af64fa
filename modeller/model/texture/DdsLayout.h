#pragma once

#include <d3d9.h>

#include <string>

// The fixed DDS header: offsets, flags, and the pixel formats the editor reads
// and writes (block-compressed and plain ones with their bit masks).
class DdsLayout {
public:
    static const size_t kHeaderBytes = 128; // signature and header
    static const unsigned long kFlagMipCount = 0x20000;
    static const unsigned long kFlagDepth = 0x800000;
    static const unsigned long kCaps2Cube = 0x200;
    static const unsigned long kCaps2PositiveX = 0x400;  // the first of a cube map's six faces
    static const unsigned long kCaps2NegativeZ = 0x8000; // the last
    static const unsigned long kCaps2Volume = 0x200000;
    static const unsigned long kPixelAlpha = 0x1;
    static const unsigned long kPixelFourCc = 0x4;
    static const unsigned long kPixelRgb = 0x40;
    static const unsigned long kPixelLuminance = 0x20000;
    static const unsigned long kPixelAlphaOnly = 0x2;

    struct Pixels {
        D3DFORMAT format;
        unsigned long flags;
        unsigned bits;          // of a pixel; 0 for block formats
        unsigned long masks[4]; // red, green, blue, alpha
    };

    // The known format a header's pixel format names, or null.
    static const Pixels* find(unsigned long flags, unsigned long fourCc, unsigned bits, const unsigned long masks[4]);
    static const Pixels* find(D3DFORMAT format);

    // The editor's own header for an image of levels levels.
    static std::string header(unsigned width, unsigned height, unsigned levels, D3DFORMAT format);
};
