#include "modeller/model/texture/DdsLayout.h"
#include "modeller/model/texture/StbArena.h"
#include "modeller/model/texture/StbDecoder.h"
#include "modeller/model/texture/TextureReader.h"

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
    std::string cube = dds(8, 8, 1, D3DFMT_A8R8G8B8, 6 * 256);
    put(cube, 112, DdsLayout::kCaps2Cube | 0xFC00, 4);
    std::string volume = dds(8, 8, 1, D3DFMT_A8R8G8B8, 4 * 256);
    put(volume, 8, DdsLayout::kFlagDepth | 0x1007, 4);
    put(volume, 24, 4, 4);
    std::string mips = dds(8, 8, 1, D3DFMT_A8R8G8B8, 256);
    put(mips, 28, 0xFFFFFFFF, 4);
    std::string fourCc = dds(8, 8, 1, D3DFMT_DXT1, 32);
    put(fourCc, 84, 0x31545846, 4);
    std::string wide = bmp(2, 2, 24);
    put(wide, 18, 0x7FFFFFFF, 4);
    std::string eightBit = bmp(2, 2, 8);
    put(eightBit, 18, 0x10000000, 4);
    const Refusal refusals[] = {
        {"no bytes", "", "データが空"},
        {"no known signature", "GIF89a......................", "読めない画像形式"},
        {"a BMP's huge width", wide, "画像が"},
        {"an 8-bit BMP's huge width", eightBit, "画像が"},
        {"a BMP past the pixel limit", bmp(4097, 4096, 24).substr(0, 200), "画像が大きすぎる"},
        {"a DDS header cut short", dds(8, 8, 1, D3DFMT_A8R8G8B8, 0).substr(0, 100), "DDSのヘッダーが壊れている"},
        {"a DDS mip count of 2^32 - 1", mips, "ミップマップの数が大きすぎる"},
        {"a DDS mip count one past the chain", dds(8, 8, 5, D3DFMT_A8R8G8B8, 400), "ミップマップの数が大きすぎる"},
        {"a DDS whose levels are cut", dds(8, 8, 4, D3DFMT_A8R8G8B8, 339), "DDSのデータが足りない"},
        {"a DDS of an unknown four-character code", fourCc, "読めないピクセル形式"},
        {"a DDS cube map", cube, "キューブマップとボリュームは読まない"},
        {"a DDS volume", volume, "キューブマップとボリュームは読まない"},
        {"a DDS past the side limit", dds(16384, 1, 1, D3DFMT_L8, 16384), "画像が大きすぎる"},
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

TEST_CASE("the reader writes every image it keeps as the editor's own DDS of the format the creator would make")
{
    struct Kept {
        const char* what;
        std::string bytes;
        D3DFORMAT format;
        unsigned width, height, levels;
        size_t fileBytes;
    };
    const Kept kept[] = {
        // A 24-bit BMP has no alpha; an 8-bit one's palette is read with alpha.
        {"a 24-bit BMP of 3 x 2", bmp(3, 2, 24), D3DFMT_X8R8G8B8, 4, 2, 3, 128 + 3 * 2 * 4},
        {"an 8-bit BMP", bmp(4, 4, 8), D3DFMT_A8R8G8B8, 4, 4, 3, 128 + 4 * 4 * 4},
        // A DDS keeps its levels; the creator makes the ones it lacks.
        {"a DXT1 DDS of two levels", dds(8, 8, 2, D3DFMT_DXT1, 4 * 8 + 8 + 5), D3DFMT_DXT1, 8, 8, 4, 128 + 40},
        {"an R5G6B5 DDS", dds(4, 4, 1, D3DFMT_R5G6B5, 32), D3DFMT_R5G6B5, 4, 4, 3, 128 + 32},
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
        CHECK(image.file.compare(0, 4, "DDS ") == 0);
        CHECK(image.memory == TextureBudget::chainBytes(one.width, one.height, one.levels, one.format));
    }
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
