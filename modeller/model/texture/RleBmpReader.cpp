/*
 * Reads run-length encoded BMPs. readHeader checks the info header and palette and fills a
 * BmpRle::Image. read holds the power-of-two texture the creator will make to the budget, then
 * decodes the runs straight into the pixel area of a DDS string. The header is written before
 * decoding and rewritten after it, because the format depends on whether every pixel was reached.
 */
#include "RleBmpReader.h"

#include "BmpRle.h"
#include "DdsLayout.h"

namespace {
const size_t kFileHeader = 14, kInfoHeader = 40;
const unsigned long kRle8 = 1, kRle4 = 2;

unsigned read16(const unsigned char* p)
{
    return unsigned(p[0]) | unsigned(p[1]) << 8;
}

unsigned long read32(const unsigned char* p)
{
    return read16(p) | (unsigned long)read16(p + 2) << 16;
}

long readSigned32(const unsigned char* p)
{
    const unsigned long value = read32(p);
    // Converts without a signed cast: 0xFFFFFFFF gives -1, and 0x80000000 gives -2147483648.
    return value & 0x80000000ul ? -long(0xFFFFFFFFul - value) - 1 : long(value);
}

bool fail(std::string& reason, const char* what)
{
    reason = what;
    return false;
}

// The header's image: its size, bits and palette, checked against the file.
bool readHeader(const unsigned char* bytes, size_t size, BmpRle::Image& image, std::string& reason)
{
    const unsigned long headerSize = read32(bytes + kFileHeader);
    // Only info headers of 40, 108 or 124 bytes are taken, and the palette is read right after the
    // header.
    if (headerSize != kInfoHeader && headerSize != 108 && headerSize != 124)
        return fail(reason, "BMPのヘッダーが壊れている");
    if (size < kFileHeader + headerSize)
        return fail(reason, "BMPのヘッダーが壊れている");
    const long width = readSigned32(bytes + 18), height = readSigned32(bytes + 22);
    image.bits = read16(bytes + 28);
    // Compression 1 requires 8 bits; any other value requires 4.
    if (image.bits != (read32(bytes + 30) == kRle8 ? 8u : 4u))
        return fail(reason, "RLEとビット数が合わない");
    // Run-length encoded rows always run bottom up.
    if (height < 0)
        return fail(reason, "トップダウンのRLEは不正");
    if (width <= 0 || height == 0)
        return fail(reason, "幅か高さが0");
    image.width = unsigned(width);
    image.height = unsigned(height);
    // As many colours as the header uses, all of them when it says none or too many.
    const unsigned long used = read32(bytes + 46), most = 1ul << image.bits;
    // A used count of 0, or of at least 2 to the power of the bits, means a full palette: at 4
    // bits with 0 used, 16 colours take 64 bytes.
    image.colours = unsigned(used > 0 && used < most ? used : most);
    image.palette = bytes + kFileHeader + headerSize;
    // The size was checked against the header above, so this subtraction cannot wrap; dividing
    // avoids multiplying the colour count.
    if ((size - kFileHeader - headerSize) / 4 < image.colours)
        return fail(reason, "BMPのパレットが足りない");
    return true;
}
}

bool RleBmpReader::isRle(const unsigned char* bytes, size_t size)
{
    if (size < kFileHeader + kInfoHeader || read32(bytes + kFileHeader) < kInfoHeader)
        return false;
    const unsigned long compression = read32(bytes + 30);
    return compression == kRle8 || compression == kRle4;
}

bool RleBmpReader::read(const unsigned char* bytes, size_t size, const TextureBudget& budget, TextureImage& image,
                        std::string& reason)
{
    BmpRle::Image header = {};
    if (!readHeader(bytes, size, header, reason))
        return false;
    // The creator makes every level, at sides of a power of two.
    image.width = TextureBudget::powerOfTwoAtLeast(header.width);
    image.height = TextureBudget::powerOfTwoAtLeast(header.height);
    image.levels = TextureBudget::fullChain(image.width, image.height);
    // Checked as X8R8G8B8, which takes the same memory as A8R8G8B8, the other format decoding may
    // choose.
    if (!budget.admits(image.width, image.height, image.levels, D3DFMT_X8R8G8B8, reason))
        return false;
    // Offset 10 says where the runs start. An offset equal to size leaves an empty stream, which
    // decode then judges.
    const unsigned long offset = read32(bytes + 10);
    if (offset > size)
        return fail(reason, "RLEのデータが途中で切れている");
    const unsigned long long pixels = (unsigned long long)header.width * header.height;
    if (!budget.admitsDecoding(reason))
        return false;
    image.decoded = pixels;
    std::string file = DdsLayout::header(header.width, header.height, 1, D3DFMT_X8R8G8B8);
    // The zero fill leaves every pixel the runs skip as transparent black.
    file.resize(DdsLayout::kHeaderBytes + size_t(pixels) * 4, '\0');
    unsigned long long written = 0;
    if (!BmpRle::decode(header, bytes + offset, size - offset,
                        reinterpret_cast<unsigned char*>(&file[DdsLayout::kHeaderBytes]), written, reason))
        return false;
    // decode writes each pixel at most once, so written equals the pixel count only when every
    // pixel was reached. Otherwise alpha is needed for the gaps.
    image.format = written == pixels ? D3DFMT_X8R8G8B8 : D3DFMT_A8R8G8B8;
    file.replace(0, DdsLayout::kHeaderBytes, DdsLayout::header(header.width, header.height, 1, image.format));
    // The result moves into image only on success.
    image.file.swap(file);
    image.memory = TextureBudget::chainBytes(image.width, image.height, image.levels, image.format);
    return true;
}
