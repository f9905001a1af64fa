#include "ImageWriter.h"
#include "modeller/model/texture/DdsLayout.h"
#include "modeller/model/texture/StbArena.h"
#include "modeller/model/texture/StbDecoder.h"
#include "modeller/model/texture/TextureReader.h"
#include "modeller/model/texture/TextureBudget.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {
void put(std::string& out, size_t at, unsigned long long value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out[at + size_t(i)] = char((value >> (8 * i)) & 0xFF);
}

void append(std::string& out, unsigned long long value, int bytes)
{
    out.resize(out.size() + size_t(bytes));
    put(out, out.size() - size_t(bytes), value, bytes);
}

// A bottom-up BMP of width x height at bits 24 or 8 (a grey palette).
std::string bmp(int width, int height, int bits)
{
    const int rowBytes = ((width * bits + 31) / 32) * 4;
    const int colours = bits == 8 ? 256 : 0;
    std::string out = "BM";
    append(out, 54 + colours * 4 + rowBytes * height, 4);
    append(out, 0, 4);
    append(out, 54 + colours * 4, 4);
    for (unsigned long long field : {40, width, height})
        append(out, field, 4);
    append(out, 1, 2);
    append(out, bits, 2);
    for (unsigned long long field : {0, rowBytes * height, 2835, 2835, colours, 0})
        append(out, field, 4);
    for (int i = 0; i < colours; ++i)
        append(out, 0x010101u * unsigned(i), 4);
    for (int i = 0; i < rowBytes * height; ++i)
        out += char(i * 7);
    return out;
}

// A DDS of the editor's own header over dataBytes of levels.
std::string dds(unsigned width, unsigned height, unsigned levels, D3DFORMAT format, size_t dataBytes)
{
    std::string out = DdsLayout::header(width, height, levels, format);
    for (size_t i = 0; i < dataBytes; ++i)
        out += char(i * 13);
    return out;
}

// A PNG of one RGBA pixel whose data inflates to inflated bytes.
std::string inflatingPng(size_t inflated)
{
    return pngOf(std::string("\0\0\0\1\0\0\0\1\x08\x06\0\0\0", 13), {}, std::string(inflated, '\0'));
}

// A JPEG start followed by many start-of-scan markers.
std::string manyScans(unsigned scans)
{
    std::string out("\xFF\xD8\xFF\xE0", 4);
    for (unsigned i = 0; i < scans; ++i)
        out += std::string("\xFF\xDA", 2);
    return out;
}

struct Refusal {
    const char* what;
    std::string bytes;
    const char* reason; // the start of the reason
};
}

TEST_CASE("images the reader leaves out say why")
{
    std::string noFaces = dds(8, 8, 1, D3DFMT_A8R8G8B8, 256);
    put(noFaces, 112, DdsLayout::kCaps2Cube, 4);
    std::string cubeCut = dds(8, 8, 1, D3DFMT_A8R8G8B8, 6 * 256 - 1);
    put(cubeCut, 112, DdsLayout::kCaps2Cube | 0xFC00, 4);
    std::string cubeVolume = dds(8, 8, 1, D3DFMT_A8R8G8B8, 6 * 256);
    put(cubeVolume, 112, DdsLayout::kCaps2Cube | 0xFC00 | DdsLayout::kCaps2Volume, 4);
    put(cubeVolume, 24, 6, 4);
    std::string flat = dds(8, 8, 1, D3DFMT_A8R8G8B8, 256);
    put(flat, 112, DdsLayout::kCaps2Volume, 4);
    std::string volumeCut = dds(8, 8, 2, D3DFMT_A8R8G8B8, 4 * 256 + 2 * 64 - 1);
    put(volumeCut, 112, DdsLayout::kCaps2Volume, 4);
    put(volumeCut, 24, 4, 4);
    std::string deep = dds(8, 8, 1, D3DFMT_A8R8G8B8, 4 * 256);
    put(deep, 8, DdsLayout::kFlagDepth | 0x1007, 4);
    put(deep, 24, 4, 4);
    std::string mips = dds(8, 8, 1, D3DFMT_A8R8G8B8, 256);
    put(mips, 28, 0xFFFFFFFF, 4);
    std::string fourCc = dds(8, 8, 1, D3DFMT_DXT1, 32);
    put(fourCc, 84, 0x31545846, 4);
    std::string wide = bmp(2, 2, 24);
    put(wide, 18, 0x7FFFFFFF, 4);
    std::string eightBit = bmp(2, 2, 8);
    put(eightBit, 18, 0x10000000, 4);
    const std::string runs = std::string("\x02\x01\x00\x00\x02\x02\x00\x01", 8);
    std::string rleBits = bmpOf(2, 2, 4, 1, 16, runs);
    std::string rleHeader = bmpOf(2, 2, 8, 1, 16, runs, "", 56);
    std::string rleOffset = bmpOf(2, 2, 8, 1, 16, runs);
    put(rleOffset, 10, rleOffset.size() + 1, 4);
    const Refusal refusals[] = {
        {"no bytes", "", "データが空"},
        {"no known signature", "GIF89a......................", "読めない画像形式"},
        {"a BMP's huge width", wide, "画像が"},
        {"an 8-bit BMP's huge width", eightBit, "画像が"},
        {"a BMP past the pixel limit", bmp(4097, 4096, 24).substr(0, 200), "画像が大きすぎる"},
        {"an RLE BMP past the pixel limit", bmpOf(4097, 4096, 8, 1, 16, runs), "画像が大きすぎる"},
        {"a top-down RLE BMP", bmpOf(2, -2, 8, 1, 16, runs), "トップダウンのRLEは不正"},
        {"an RLE BMP of no width", bmpOf(0, 2, 8, 1, 16, runs), "幅か高さが0"},
        {"an 8-bit RLE BMP stating 4 bits", rleBits, "RLEとビット数が合わない"},
        {"an RLE BMP of a header no decoder reads", rleHeader, "BMPのヘッダーが壊れている"},
        {"an RLE BMP cut inside its palette", bmpOf(2, 2, 8, 1, 16, runs).substr(0, 54 + 63),
         "BMPのパレットが足りない"},
        {"an RLE BMP whose runs start past the file", rleOffset, "RLEのデータが途中で切れている"},
        {"an RLE BMP whose run passes its row", bmpOf(2, 2, 8, 1, 16, std::string("\x03\x01\x00\x01", 4)),
         "RLEの連なりが行を越える"},
        {"a PNG's transparency before its palette", palettePng(4, true), "画像が壊れている（tRNS before PLTE）"},
        {"a DDS header cut short", dds(8, 8, 1, D3DFMT_A8R8G8B8, 0).substr(0, 100), "DDSのヘッダーが壊れている"},
        {"a DDS mip count of 2^32 - 1", mips, "ミップマップの数が大きすぎる"},
        {"a DDS mip count one past the chain", dds(8, 8, 5, D3DFMT_A8R8G8B8, 400), "ミップマップの数が大きすぎる"},
        {"a DDS whose levels are cut", dds(8, 8, 4, D3DFMT_A8R8G8B8, 339), "DDSのデータが足りない"},
        {"a DDS of an unknown four-character code", fourCc, "読めないピクセル形式"},
        {"a DDS cube map of no faces", noFaces, "キューブマップに面がない"},
        {"a DDS cube map a byte short of its sixth face", cubeCut, "DDSのデータが足りない"},
        {"a DDS both cube map and volume", cubeVolume, "キューブマップでボリュームでもある"},
        {"a DDS volume of no depth", flat, "ボリュームの奥行きが0"},
        {"a DDS volume a byte short of its second level", volumeCut, "DDSのデータが足りない"},
        {"a DDS of a depth but no volume", deep, "奥行きがあるのにボリュームでない"},
        {"a DDS past the side limit", dds(16384, 1, 1, D3DFMT_L8, 16384), "画像が大きすぎる"},
        {"a PNG of one pixel whose data inflates past the decoder's cap", inflatingPng(16u << 20),
         "画像が壊れている（outofmem）"},
        {"a JPEG of too many scans", manyScans(StbDecoder::kMaxJpegScans + 1), "JPEGのスキャンが多すぎる"},
    };
    for (const Refusal& refusal : refusals) {
        CAPTURE(std::string(refusal.what));
        TextureImage image;
        std::string reason;
        CHECK_FALSE(TextureReader::read(refusal.bytes.data(), refusal.bytes.size(), TextureBudget(), image, reason));
        CHECK(reason.compare(0, std::string(refusal.reason).size(), refusal.reason) == 0);
        CHECK(image.file.empty());
    }
}

namespace {
std::string cubeMap(unsigned levels, D3DFORMAT format, size_t faceBytes)
{
    std::string out = dds(8, 8, levels, format, 6 * faceBytes);
    put(out, 112, DdsLayout::kCaps2Cube | 0xFC00, 4);
    return out;
}

std::string volume(unsigned width, unsigned height, unsigned depth, unsigned levels, size_t dataBytes)
{
    std::string out = dds(width, height, levels, D3DFMT_A8R8G8B8, dataBytes);
    put(out, 112, DdsLayout::kCaps2Volume, 4);
    put(out, 24, depth, 4);
    return out;
}

// The runs of a 6 x 2 RLE BMP: a run, a delta up a row and along it, a run
// and the end of the bitmap.
const std::string kSkipping("\x02\x01\x00\x02\x02\x01\x02\x02\x00\x01", 10);
}

TEST_CASE("the reader writes every image it keeps as the editor's own DDS of the format the creator would make")
{
    struct Kept {
        const char* what;
        std::string bytes;
        D3DFORMAT format;
        unsigned width, height, levels; // of the texture made
        unsigned fileWidth, fileHeight, fileLevels;
        size_t fileBytes;
    };
    const Kept kept[] = {
        // A 24-bit BMP has no alpha, made at sides of a power of two; an 8-bit
        // one's palette is read with alpha.
        {"a 24-bit BMP of 3 x 2", bmp(3, 2, 24), D3DFMT_X8R8G8B8, 4, 2, 3, 3, 2, 1, 128 + 3 * 2 * 4},
        {"an 8-bit BMP", bmp(4, 4, 8), D3DFMT_A8R8G8B8, 4, 4, 3, 4, 4, 1, 128 + 4 * 4 * 4},
        // A run-length encoded BMP is read as 32-bit pixels, with alpha where
        // its runs leave pixels out.
        {"an RLE BMP of every pixel", bmpOf(3, 2, 8, 1, 16, std::string("\x03\x01\x00\x00\x03\x02\x00\x01", 8)),
         D3DFMT_X8R8G8B8, 4, 2, 3, 3, 2, 1, 128 + 3 * 2 * 4},
        {"an RLE BMP of pixels left out", bmpOf(6, 2, 8, 1, 16, kSkipping), D3DFMT_A8R8G8B8, 8, 2, 4, 6, 2, 1,
         128 + 6 * 2 * 4},
        {"a V5 RLE BMP at 4 bits", bmpOf(4, 1, 4, 2, 0, std::string("\x04\x12\x00\x01", 4), "", 124), D3DFMT_X8R8G8B8,
         4, 1, 3, 4, 1, 1, 128 + 4 * 4},
        // A paletted PNG has alpha, its transparency or not.
        {"a paletted PNG", palettePng(-1), D3DFMT_A8R8G8B8, 8, 4, 4, 6, 4, 1, 128 + 6 * 4 * 4},
        {"a paletted PNG of a transparency longer than its palette", palettePng(6), D3DFMT_A8R8G8B8, 8, 4, 4, 6, 4, 1,
         128 + 6 * 4 * 4},
        // A DDS keeps its levels, and nothing past them; the creator makes the ones it lacks.
        {"a DXT1 DDS of two levels", dds(8, 8, 2, D3DFMT_DXT1, 4 * 8 + 8 + 5), D3DFMT_DXT1, 8, 8, 4, 8, 8, 2, 128 + 40},
        {"an R5G6B5 DDS", dds(4, 4, 1, D3DFMT_R5G6B5, 32), D3DFMT_R5G6B5, 4, 4, 3, 4, 4, 1, 128 + 32},
        // A cube map gives its first face with its levels, a volume its first slice alone.
        {"a cube map", cubeMap(1, D3DFMT_A8R8G8B8, 256), D3DFMT_A8R8G8B8, 8, 8, 4, 8, 8, 1, 128 + 256},
        {"a DXT1 cube map of four levels", cubeMap(4, D3DFMT_DXT1, 56), D3DFMT_DXT1, 8, 8, 4, 8, 8, 4, 128 + 56},
        {"a volume of two levels", volume(8, 8, 4, 2, 4 * 256 + 2 * 64), D3DFMT_A8R8G8B8, 8, 8, 4, 8, 8, 1, 128 + 256},
        {"a volume whose depth makes its chain longer", volume(4, 4, 16, 5, 16 * 64 + 8 * 16 + 4 * 4 + 2 * 4 + 4),
         D3DFMT_A8R8G8B8, 4, 4, 3, 4, 4, 1, 128 + 64},
    };
    for (const Kept& one : kept) {
        CAPTURE(std::string(one.what));
        TextureImage image;
        std::string reason;
        REQUIRE_MESSAGE(TextureReader::read(one.bytes.data(), one.bytes.size(), TextureBudget(), image, reason),
                        reason);
        CHECK(image.format == one.format);
        CHECK(image.width == one.width);
        CHECK(image.height == one.height);
        CHECK(image.levels == one.levels);
        CHECK(image.file.size() == one.fileBytes);
        CHECK(image.file.compare(0, DdsLayout::kHeaderBytes,
                                 DdsLayout::header(one.fileWidth, one.fileHeight, one.fileLevels, one.format))
              == 0);
        CHECK(image.memory == TextureBudget::chainBytes(one.width, one.height, one.levels, one.format));
    }
}

namespace {
std::string pixelsRead(const std::string& bytes)
{
    TextureImage image;
    std::string reason;
    REQUIRE_MESSAGE(TextureReader::read(bytes.data(), bytes.size(), TextureBudget(), image, reason), reason);
    return image.file.substr(DdsLayout::kHeaderBytes);
}

// A palette entry of the images of bmpOf as the reader writes it: blue,
// green, red, opaque.
std::string stated(unsigned index)
{
    const unsigned colour = (0x102030u * (index + 1)) & 0xFFFFFF;
    return std::string{char(colour & 0xFF), char((colour >> 8) & 0xFF), char(colour >> 16), '\xFF'};
}
}

TEST_CASE("a cube map gives its first face, a volume its first slice, runs their colours and a transparency its first "
          "entries")
{
    const std::string cube = cubeMap(1, D3DFMT_A8R8G8B8, 256);
    CHECK(pixelsRead(cube) == cube.substr(DdsLayout::kHeaderBytes, 256));
    const std::string slices = volume(8, 8, 4, 1, 4 * 256);
    CHECK(pixelsRead(slices) == slices.substr(DdsLayout::kHeaderBytes, 256));
    // Rows bottom up; the delta leaves the rest of the bottom row and the start
    // of the top row out, transparent black, as the end of the bitmap leaves
    // the rest.
    const std::string none(4, '\0');
    CHECK(pixelsRead(bmpOf(6, 2, 8, 1, 16, kSkipping))
          == none + none + none + none + stated(2) + stated(2) + stated(1) + stated(1) + none + none + none + none);
    // The first entry of each colour applies, the rest are dropped; without
    // them all colours are opaque.
    CHECK(pixelsRead(palettePng(6)) == pixelsRead(palettePng(4)));
    CHECK(pixelsRead(palettePng(300)) == pixelsRead(palettePng(4)));
    CHECK(pixelsRead(palettePng(6)) != pixelsRead(palettePng(-1)));
}

TEST_CASE("the budget admits a texture only beside what is held")
{
    TextureBudget budget(1000);
    std::string reason;
    CHECK(budget.admits(8, 8, 4, D3DFMT_A8R8G8B8, reason)); // 340 bytes
    budget.hold(700);
    CHECK_FALSE(budget.admits(8, 8, 4, D3DFMT_A8R8G8B8, reason));
    CHECK(reason == "テクスチャのメモリが上限を超える");
    CHECK(budget.admits(8, 8, 4, D3DFMT_DXT1, reason)); // 32 + 8 + 8 + 8 bytes
    CHECK_FALSE(TextureBudget().admits(0, 8, 1, D3DFMT_A8R8G8B8, reason));
    CHECK_FALSE(TextureBudget().admits(4096, 8192, 1, D3DFMT_A8R8G8B8, reason));
    CHECK(reason == "画像が大きすぎる");
}

TEST_CASE("pixels decoded for an image then refused count toward what may be read in vain, and decoding stops there")
{
    // Each decodes 100 x 100 pixels and then fails: a PNG cut after its
    // header, an RLE BMP cut inside its runs.
    std::string png = pngImage(100, 100);
    png.resize(33);
    std::string rle = rleBmpImage(100, 100);
    rle.resize(rle.size() - 20);
    for (const std::string& cut : {png, rle}) {
        TextureBudget budget(TextureBudget::kMaxTotalBytes, 80000);
        TextureImage image;
        std::string reason;
        for (int i = 0; i < 2; ++i) {
            CHECK_FALSE(TextureReader::read(cut.data(), cut.size(), budget, image, reason));
            CHECK(image.decoded == 10000u);
            CHECK(image.file.empty());
            budget.waste(cut.size() + 4 * image.decoded);
        }
        // Past the share: not even a good image is decoded.
        const std::string good = pngImage(100, 100);
        CHECK_FALSE(TextureReader::read(good.data(), good.size(), budget, image, reason));
        CHECK(reason == "読み捨てた画像のデータが多すぎる");
        CHECK(image.decoded == 0u);
        CHECK(TextureReader::read(good.data(), good.size(), TextureBudget(), image, reason));
    }
}

TEST_CASE("the decoder's arena caps what is held at once and starts every block zeroed")
{
    StbArena arena(100);
    CHECK(StbArena::current() == &arena);
    void* first = arena.allocate(60);
    REQUIRE(first != nullptr);
    CHECK(static_cast<unsigned char*>(first)[59] == 0);
    CHECK(arena.allocate(41) == nullptr);
    void* second = arena.allocate(40);
    REQUIRE(second != nullptr);
    CHECK(arena.held() == 100u);
    CHECK(arena.reallocate(second, 50) == nullptr);
    // A block freed full of bytes and taken again reads zero, not what it held.
    std::fill_n(static_cast<unsigned char*>(first), 60, 0xAB);
    arena.release(first);
    void* again = arena.allocate(60);
    REQUIRE(again != nullptr);
    CHECK(std::count(static_cast<unsigned char*>(again), static_cast<unsigned char*>(again) + 60, 0) == 60);
    arena.release(again);
    void* grown = arena.reallocate(second, 50);
    CHECK(grown != nullptr);
    CHECK(arena.held() == 50u);
    CHECK(arena.peak() == 100u);
    // The block left held is freed with the arena.
}
