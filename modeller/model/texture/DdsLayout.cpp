/*
 * Holds the DDS pixel formats the editor knows as one table and searches it in two ways. find
 * takes either a header's pixel-format fields or a D3DFORMAT and returns the entry, or null.
 * header uses the D3DFORMAT search to write a 128-byte header for a 2D image. Fields are written
 * little-endian into a zero-filled string, so any header field not set here reads as zero.
 */
#include "DdsLayout.h"

#include <cstring>

namespace {
// Block formats have bits 0 and are matched by their FourCC alone. The others are matched by bit
// count, kind and masks, and a zero alpha mask means no alpha.
const DdsLayout::Pixels kFormats[] = {
    {D3DFMT_DXT1, DdsLayout::kPixelFourCc, 0, {}},
    {D3DFMT_DXT2, DdsLayout::kPixelFourCc, 0, {}},
    {D3DFMT_DXT3, DdsLayout::kPixelFourCc, 0, {}},
    {D3DFMT_DXT4, DdsLayout::kPixelFourCc, 0, {}},
    {D3DFMT_DXT5, DdsLayout::kPixelFourCc, 0, {}},
    {D3DFMT_A8R8G8B8, DdsLayout::kPixelRgb | DdsLayout::kPixelAlpha, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
    {D3DFMT_X8R8G8B8, DdsLayout::kPixelRgb, 32, {0xFF0000, 0xFF00, 0xFF, 0}},
    {D3DFMT_A8B8G8R8, DdsLayout::kPixelRgb | DdsLayout::kPixelAlpha, 32, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}},
    {D3DFMT_X8B8G8R8, DdsLayout::kPixelRgb, 32, {0xFF, 0xFF00, 0xFF0000, 0}},
    {D3DFMT_R8G8B8, DdsLayout::kPixelRgb, 24, {0xFF0000, 0xFF00, 0xFF, 0}},
    {D3DFMT_R5G6B5, DdsLayout::kPixelRgb, 16, {0xF800, 0x7E0, 0x1F, 0}},
    {D3DFMT_X1R5G5B5, DdsLayout::kPixelRgb, 16, {0x7C00, 0x3E0, 0x1F, 0}},
    {D3DFMT_A1R5G5B5, DdsLayout::kPixelRgb | DdsLayout::kPixelAlpha, 16, {0x7C00, 0x3E0, 0x1F, 0x8000}},
    {D3DFMT_A4R4G4B4, DdsLayout::kPixelRgb | DdsLayout::kPixelAlpha, 16, {0xF00, 0xF0, 0xF, 0xF000}},
    {D3DFMT_X4R4G4B4, DdsLayout::kPixelRgb, 16, {0xF00, 0xF0, 0xF, 0}},
    {D3DFMT_L8, DdsLayout::kPixelLuminance, 8, {0xFF, 0, 0, 0}},
    {D3DFMT_A8, DdsLayout::kPixelAlphaOnly, 8, {0, 0, 0, 0xFF}},
};

void put32(std::string& out, size_t at, unsigned long value)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = char((value >> (8 * i)) & 0xFF);
}
}

const DdsLayout::Pixels* DdsLayout::find(unsigned long flags, unsigned long fourCc, unsigned bits,
                                         const unsigned long masks[4])
{
    for (const Pixels& known : kFormats) {
        // A FourCC header never matches a masked entry; the d3d9 DXT values are themselves FourCC
        // codes, so the enum compares directly with the field.
        if (flags & kPixelFourCc) {
            if (known.bits == 0 && (unsigned long)known.format == fourCc)
                return &known;
            continue;
        }
        const unsigned long kinds = kPixelRgb | kPixelLuminance | kPixelAlphaOnly;
        // Alpha counts when either alpha flag is set, and the alpha mask is compared only then. So
        // an X8R8G8B8 header with a leftover alpha mask but no alpha flag still matches.
        const bool alpha = (flags & (kPixelAlpha | kPixelAlphaOnly)) != 0;
        const bool knownAlpha = known.masks[3] != 0;
        if (known.bits == bits && (known.flags & kinds) == (flags & kinds) && alpha == knownAlpha
            && known.masks[0] == masks[0] && known.masks[1] == masks[1] && known.masks[2] == masks[2]
            && (!alpha || known.masks[3] == masks[3]))
            return &known;
    }
    return nullptr;
}

const DdsLayout::Pixels* DdsLayout::find(D3DFORMAT format)
{
    for (const Pixels& known : kFormats)
        if (known.format == format)
            return &known;
    return nullptr;
}

std::string DdsLayout::header(unsigned width, unsigned height, unsigned levels, D3DFORMAT format)
{
    const Pixels* pixels = find(format);
    // An unknown format yields an empty string, not a partial header.
    if (!pixels)
        return std::string();
    std::string out(kHeaderBytes, '\0');
    std::memcpy(&out[0], "DDS ", 4);
    put32(out, 4, 124);
    put32(out, 8, 0x1 | 0x2 | 0x4 | 0x1000 | kFlagMipCount); // caps, height, width, pixel format, mip count
    put32(out, 12, height);
    put32(out, 16, width);
    put32(out, 28, levels);
    // Offset 76 starts the pixel-format block, whose own size field is 32.
    put32(out, 76, 32);
    put32(out, 80, pixels->flags);
    // Block formats carry their code in the FourCC field, and plain formats leave it zero.
    put32(out, 84, pixels->bits ? 0 : (unsigned long)pixels->format);
    put32(out, 88, pixels->bits);
    for (int i = 0; i < 4; ++i)
        put32(out, 92 + 4 * i, pixels->masks[i]);
    put32(out, 108, 0x1000 | (levels > 1 ? 0x400008 : 0)); // texture; mip map and complex with levels
    return out;
}
