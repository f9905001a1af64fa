#include "DdsReader.h"

#include "DdsLayout.h"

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

// The levels the header declares: one without a mip count, never past the chain.
bool declaredLevels(const unsigned char* bytes, unsigned width, unsigned height, unsigned& levels, std::string& reason)
{
    const unsigned long count = read32(bytes + 28);
    levels = (read32(bytes + 8) & DdsLayout::kFlagMipCount) && count > 0 ? unsigned(count) : 1;
    if (count > TextureBudget::fullChain(width, height))
        return fail(reason, "ミップマップの数が大きすぎる");
    return true;
}
}

bool DdsReader::read(const unsigned char* bytes, size_t size, const TextureBudget& budget, TextureImage& image,
                     std::string& reason)
{
    if (size < DdsLayout::kHeaderBytes || read32(bytes + 4) != 124 || read32(bytes + 76) != 32)
        return fail(reason, "DDSのヘッダーが壊れている");
    const unsigned long caps2 = read32(bytes + 112);
    const bool deep = (read32(bytes + 8) & DdsLayout::kFlagDepth) && read32(bytes + 24) > 1;
    if ((caps2 & (DdsLayout::kCaps2Cube | DdsLayout::kCaps2Volume)) || deep)
        return fail(reason, "キューブマップとボリュームは読まない");
    const unsigned long masks[4] = {read32(bytes + 92), read32(bytes + 96), read32(bytes + 100), read32(bytes + 104)};
    const DdsLayout::Pixels* pixels =
        DdsLayout::find(read32(bytes + 80), read32(bytes + 84), unsigned(read32(bytes + 88)), masks);
    if (!pixels)
        return fail(reason, "読めないピクセル形式");
    const unsigned long height = read32(bytes + 12), width = read32(bytes + 16);
    if (width > TextureBudget::kMaxSide || height > TextureBudget::kMaxSide)
        return fail(reason, "画像が大きすぎる");
    unsigned levels = 0;
    if (!declaredLevels(bytes, unsigned(width), unsigned(height), levels, reason)
        || !budget.admits(unsigned(width), unsigned(height),
                          TextureBudget::fullChain(unsigned(width), unsigned(height)), pixels->format, reason))
        return false;
    const unsigned long long data =
        TextureBudget::chainBytes(unsigned(width), unsigned(height), levels, pixels->format);
    if (data > size - DdsLayout::kHeaderBytes)
        return fail(reason, "DDSのデータが足りない");
    image.file = DdsLayout::header(unsigned(width), unsigned(height), levels, pixels->format);
    image.file.append(reinterpret_cast<const char*>(bytes) + DdsLayout::kHeaderBytes, size_t(data));
    // The creator makes every level, those the file lacks too.
    image.width = unsigned(width);
    image.height = unsigned(height);
    image.levels = TextureBudget::fullChain(image.width, image.height);
    image.format = pixels->format;
    image.memory = TextureBudget::chainBytes(image.width, image.height, image.levels, image.format);
    return true;
}
