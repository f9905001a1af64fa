#include "DdsReader.h"

#include "DdsLayout.h"

#include <algorithm>

namespace {
unsigned long read32(const unsigned char* p)
{
    return (unsigned long)p[0] | (unsigned long)p[1] << 8 | (unsigned long)p[2] << 16 | (unsigned long)p[3] << 24;
}

bool fail(std::string& reason, const char* what)
{
    reason = what;
    return false;
}

// What the file holds: the faces of a cube map, each with its levels, or the
// slices of a volume, a level's depth halved at each level; a plain image is
// one face.
struct Surfaces {
    unsigned faces = 1;
    unsigned long depth = 0; // a volume's, else 0
};

unsigned faceCount(unsigned long caps2)
{
    unsigned faces = 0;
    for (unsigned long face = DdsLayout::kCaps2PositiveX; face <= DdsLayout::kCaps2NegativeZ; face <<= 1)
        faces += (caps2 & face) != 0;
    return faces;
}

bool readSurfaces(const unsigned char* bytes, Surfaces& surfaces, std::string& reason)
{
    const unsigned long caps2 = read32(bytes + 112), depth = read32(bytes + 24);
    const bool cube = (caps2 & DdsLayout::kCaps2Cube) != 0, volume = (caps2 & DdsLayout::kCaps2Volume) != 0;
    if (cube && volume)
        return fail(reason, "キューブマップでボリュームでもある");
    if (cube) {
        surfaces.faces = faceCount(caps2);
        return surfaces.faces > 0 || fail(reason, "キューブマップに面がない");
    }
    if (volume) {
        surfaces.depth = depth;
        return depth > 0 || fail(reason, "ボリュームの奥行きが0");
    }
    return !(read32(bytes + 8) & DdsLayout::kFlagDepth) || depth <= 1
           || fail(reason, "奥行きがあるのにボリュームでない");
}

// The levels the header declares: one without a mip count, never past the
// chain (a volume's depth counts in it).
bool declaredLevels(const unsigned char* bytes, unsigned width, unsigned height, const Surfaces& surfaces,
                    unsigned& levels, std::string& reason)
{
    const unsigned long count = read32(bytes + 28);
    levels = (read32(bytes + 8) & DdsLayout::kFlagMipCount) && count > 0 ? unsigned(count) : 1;
    if (count > TextureBudget::fullChain(unsigned(std::max<unsigned long>(width, surfaces.depth)), height))
        return fail(reason, "ミップマップの数が大きすぎる");
    return true;
}

// Whether the file holds every surface the header declares, at most size bytes.
bool holdsSurfaces(unsigned width, unsigned height, unsigned levels, D3DFORMAT format, const Surfaces& surfaces,
                   size_t size)
{
    if (!surfaces.depth)
        return TextureBudget::chainBytes(width, height, levels, format) * surfaces.faces <= size;
    unsigned long long bytes = 0;
    for (unsigned level = 0; level < levels && bytes <= size; ++level)
        bytes += TextureBudget::levelBytes(std::max(width >> level, 1u), std::max(height >> level, 1u), format)
                 * std::max(surfaces.depth >> level, 1ul);
    return bytes <= size;
}
}

bool DdsReader::read(const unsigned char* bytes, size_t size, const TextureBudget& budget, TextureImage& image,
                     std::string& reason)
{
    if (size < DdsLayout::kHeaderBytes || read32(bytes + 4) != 124 || read32(bytes + 76) != 32)
        return fail(reason, "DDSのヘッダーが壊れている");
    Surfaces surfaces;
    if (!readSurfaces(bytes, surfaces, reason))
        return false;
    const unsigned long masks[4] = {read32(bytes + 92), read32(bytes + 96), read32(bytes + 100), read32(bytes + 104)};
    const DdsLayout::Pixels* pixels =
        DdsLayout::find(read32(bytes + 80), read32(bytes + 84), unsigned(read32(bytes + 88)), masks);
    if (!pixels)
        return fail(reason, "読めないピクセル形式");
    const unsigned long height = read32(bytes + 12), width = read32(bytes + 16);
    if (width == 0 || height == 0)
        return fail(reason, "幅か高さが0");
    if (width > TextureBudget::kMaxSide || height > TextureBudget::kMaxSide)
        return fail(reason, "画像が大きすぎる");
    // The creator makes every level, those the file lacks too, at sides of a power of two.
    image.width = TextureBudget::powerOfTwoAtLeast(unsigned(width));
    image.height = TextureBudget::powerOfTwoAtLeast(unsigned(height));
    image.levels = TextureBudget::fullChain(image.width, image.height);
    image.format = pixels->format;
    unsigned levels = 0;
    if (!declaredLevels(bytes, unsigned(width), unsigned(height), surfaces, levels, reason)
        || !budget.admits(image.width, image.height, image.levels, image.format, reason))
        return false;
    if (!holdsSurfaces(unsigned(width), unsigned(height), levels, pixels->format, surfaces,
                       size - DdsLayout::kHeaderBytes))
        return fail(reason, "DDSのデータが足りない");
    // The creator takes a cube map's first face with its levels, a volume's
    // first slice alone.
    const unsigned kept = surfaces.depth ? 1 : levels;
    image.file = DdsLayout::header(unsigned(width), unsigned(height), kept, pixels->format);
    image.file.append(reinterpret_cast<const char*>(bytes) + DdsLayout::kHeaderBytes,
                      size_t(TextureBudget::chainBytes(unsigned(width), unsigned(height), kept, pixels->format)));
    image.memory = TextureBudget::chainBytes(image.width, image.height, image.levels, image.format);
    return true;
}
