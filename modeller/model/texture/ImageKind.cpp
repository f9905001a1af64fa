/*
 * Tells an image's kind from its leading bytes. For the kinds the texture creator decodes, it also
 * gives the D3D format the creator will make. Signatures are checked in a fixed order. TGA has
 * none, so it comes last, through a test that each of its header fields holds a defined value.
 * createdFormat reads a few header fields itself (BMP bit depth and masks, TGA type and alpha
 * bits, PNG colour type) and otherwise goes by the channel count the caller passes.
 */
#include "ImageKind.h"

#include <cstring>

namespace {
unsigned read16(const unsigned char* p)
{
    return unsigned(p[0]) | unsigned(p[1]) << 8;
}

unsigned long read32(const unsigned char* p)
{
    return read16(p) | (unsigned long)read16(p + 2) << 16;
}

bool startsWith(const unsigned char* bytes, size_t size, const char* signature, size_t length)
{
    return size >= length && std::memcmp(bytes, signature, length) == 0;
}

const size_t kTgaHeader = 18;
const size_t kPngColourType = 25; // in the header chunk, first after the signature

// The colour-map type, image type, map entry size and pixel depth must each be a value TGA
// defines, and width and height must be nonzero. The colour-mapped types 1 and 9 also need a map.
bool isTga(const unsigned char* h, size_t size)
{
    if (size < kTgaHeader)
        return false;
    const unsigned mapType = h[1], type = h[2], entryBits = h[7], bits = h[16];
    const bool mapped = type == 1 || type == 9;
    const bool typeKnown = mapped || type == 2 || type == 3 || type == 10 || type == 11;
    const bool mapFits =
        mapType == 0 || (mapType == 1 && (entryBits == 15 || entryBits == 16 || entryBits == 24 || entryBits == 32));
    const bool bitsKnown = bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32;
    return typeKnown && mapFits && (!mapped || mapType == 1) && bitsKnown && read16(h + 12) && read16(h + 14);
}
}

ImageKind imageKindOf(const unsigned char* bytes, size_t size)
{
    if (startsWith(bytes, size, "DDS ", 4))
        return ImageKind::Dds;
    if (startsWith(bytes, size, "\xFF\xD8\xFF", 3))
        return ImageKind::Jpeg;
    if (startsWith(bytes, size, "\x89PNG\r\n\x1A\n", 8))
        return ImageKind::Png;
    if (startsWith(bytes, size, "BM", 2))
        return ImageKind::Bmp;
    return isTga(bytes, size) ? ImageKind::Tga : ImageKind::Unknown;
}

namespace {
// A BMP's format by its header: BITMAPINFOHEADER at 14, bit fields after it
// (or inside a larger header).
D3DFORMAT bmpFormat(const unsigned char* bytes, size_t size)
{
    const size_t kInfo = 14, kMasks = kInfo + 40;
    // A header too short to give the bit depth falls back to X8R8G8B8.
    if (size < kInfo + 40 || read32(bytes + kInfo) < 40)
        return D3DFMT_X8R8G8B8;
    const unsigned bits = read16(bytes + kInfo + 14);
    // Compression 3 means bit fields, and their masks are used only when the file holds all four.
    const bool fields = read32(bytes + kInfo + 16) == 3 && size >= kMasks + 16;
    if (bits <= 8 || bits == 32)
        return D3DFMT_A8R8G8B8;
    // Depths other than 16 gain alpha only through a nonzero alpha mask, which lies inside the
    // header only when the header is at least 56 bytes.
    if (bits != 16)
        return fields && read32(bytes + kInfo) >= 56 && read32(bytes + kMasks + 12) ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    if (!fields)
        return D3DFMT_X1R5G5B5;
    const unsigned long red = read32(bytes + kMasks), green = read32(bytes + kMasks + 4);
    const unsigned long blue = read32(bytes + kMasks + 8);
    // Exact 5-6-5 masks keep that layout and exact 5-5-5 masks keep the 1-5-5-5 one; any other
    // 16-bit masks widen to X8R8G8B8.
    if (red == 0xF800 && green == 0x7E0 && blue == 0x1F)
        return D3DFMT_R5G6B5;
    return red == 0x7C00 && green == 0x3E0 && blue == 0x1F ? D3DFMT_X1R5G5B5 : D3DFMT_X8R8G8B8;
}
}

D3DFORMAT createdFormat(ImageKind kind, const unsigned char* bytes, size_t size, int channels)
{
    if (kind == ImageKind::Bmp)
        return bmpFormat(bytes, size);
    if (kind == ImageKind::Tga && size >= kTgaHeader) {
        // Clearing bit 3 folds the run-length types onto their plain ones: 9 becomes 1, and 11
        // becomes 3.
        const unsigned type = bytes[2] & ~8u;
        if (type == 3 && bytes[16] == 8)
            return D3DFMT_L8;
        if (type == 1)
            return D3DFMT_A8R8G8B8;
    }
    // Byte 25 is reached after the 8-byte signature, the chunk's length and type, then width,
    // height and bit depth.
    if (kind == ImageKind::Png && size > kPngColourType && bytes[kPngColourType] == 3)
        return D3DFMT_A8R8G8B8; // a palette, as the creator reads it, has alpha
    if (kind == ImageKind::Png && channels == 1)
        return D3DFMT_L8;
    const bool alpha = channels == 2 || channels == 4;
    // A TGA keeps alpha only when the low nibble of its descriptor byte gives alpha bits, so a
    // 4-channel TGA without them becomes X8R8G8B8.
    const bool tgaAlpha = kind != ImageKind::Tga || (size >= kTgaHeader && (bytes[17] & 0x0F) != 0);
    return alpha && tgaAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
}
