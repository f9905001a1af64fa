/*
 * Holds texture memory to a budget. admits checks a texture's sides and pixel count against fixed
 * limits and its whole mip chain against the bytes already held. readAllowance, readRefusal and
 * admitsDecoding refuse further images once the wasted bytes reach their limit. The static helpers
 * work out bytes per level and per chain.
 */
#include "TextureBudget.h"

#include <algorithm>

namespace {
const char* const kWasteRefusal = "読み捨てた画像のデータが多すぎる";

unsigned blockBytes(D3DFORMAT format)
{
    // DXT1 packs each 4x4 block into 8 bytes, and the other DXT formats into 16.
    return format == D3DFMT_DXT1 ? 8 : 16;
}

bool isBlockFormat(D3DFORMAT format)
{
    return format == D3DFMT_DXT1 || format == D3DFMT_DXT2 || format == D3DFMT_DXT3 || format == D3DFMT_DXT4
           || format == D3DFMT_DXT5;
}

unsigned pixelBytes(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_R8G8B8: return 3;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4: return 2;
    case D3DFMT_L8:
    case D3DFMT_A8: return 1;
    // Any format not listed counts as 4 bytes a pixel.
    default: return 4;
    }
}
}

bool TextureBudget::admits(unsigned width, unsigned height, unsigned levels, D3DFORMAT format,
                           std::string& reason) const
{
    if (width == 0 || height == 0) {
        reason = "幅か高さが0";
        return false;
    }
    // The product is widened to 64 bits. For example, 8192 x 2048 passes because it equals
    // kMaxPixels, while 8192 x 4096 is refused.
    if (width > kMaxSide || height > kMaxSide || (unsigned long long)width * height > kMaxPixels) {
        reason = "画像が大きすぎる";
        return false;
    }
    if (used_ + chainBytes(width, height, levels, format) > total_) {
        reason = "テクスチャのメモリが上限を超える";
        return false;
    }
    return true;
}

unsigned long long TextureBudget::readAllowance() const
{
    return wasted_ < maxWasted_ ? kMaxFileBytes : 0;
}

const char* TextureBudget::readRefusal(unsigned long long bytes) const
{
    // The size reason is given only while waste is still allowed; once the waste limit is reached,
    // the waste reason is given whatever the size.
    return wasted_ < maxWasted_ && bytes > kMaxFileBytes ? "データが大きすぎる" : kWasteRefusal;
}

bool TextureBudget::admitsDecoding(std::string& reason) const
{
    if (wasted_ < maxWasted_)
        return true;
    reason = kWasteRefusal;
    return false;
}

unsigned long long TextureBudget::levelBytes(unsigned width, unsigned height, D3DFORMAT format)
{
    if (isBlockFormat(format))
        return (unsigned long long)((std::max(width, 1u) + 3) / 4) * ((std::max(height, 1u) + 3) / 4)
               * blockBytes(format);
    return (unsigned long long)std::max(width, 1u) * std::max(height, 1u) * pixelBytes(format);
}

unsigned long long TextureBudget::chainBytes(unsigned width, unsigned height, unsigned levels, D3DFORMAT format)
{
    unsigned long long bytes = 0;
    // The level count is clamped to the full chain, so a larger count cannot add levels of 1x1.
    levels = std::min(levels, fullChain(width, height));
    for (unsigned level = 0; level < levels; ++level)
        bytes += levelBytes(std::max(width >> level, 1u), std::max(height >> level, 1u), format);
    return bytes;
}

unsigned TextureBudget::fullChain(unsigned width, unsigned height)
{
    unsigned levels = 1;
    // Counts one level per halving of the longer side; for example, 256x64 gives 9 levels.
    for (unsigned side = std::max(width, height); side > 1; side >>= 1)
        ++levels;
    return levels;
}

unsigned TextureBudget::powerOfTwoAtLeast(unsigned side)
{
    unsigned power = 1;
    // Stops at 2^31 so the shift cannot overflow; any larger side gives 2^31.
    while (power < side && power < 0x80000000u)
        power <<= 1;
    return power;
}
