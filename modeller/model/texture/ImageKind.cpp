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

bool declaresAlpha(ImageKind kind, const unsigned char* bytes, size_t size)
{
    if (kind == ImageKind::Tga)
        return size >= kTgaHeader && (bytes[17] & 0x0F) != 0;
    if (kind != ImageKind::Bmp)
        return true;
    // BITMAPINFOHEADER at 14: a palette of 8 bits or fewer is read with alpha;
    // an alpha mask needs a V3 header or larger and bit fields.
    const size_t kInfo = 14;
    if (size < kInfo + 16)
        return false;
    const unsigned long headerSize = read32(bytes + kInfo);
    if (headerSize >= 40 && read16(bytes + kInfo + 14) <= 8)
        return true;
    return size >= kInfo + 56 && headerSize >= 56 && read32(bytes + kInfo + 16) == 3 && read32(bytes + kInfo + 52) != 0;
}
