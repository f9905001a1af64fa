#include "StbDecoder.h"

#include "DdsLayout.h"
#include "StbArena.h"

#include <climits>
#include <cstring>
#include <new>

namespace {
// A failed check inside the decoder stops it instead of the process.
struct StbStopped {};

[[noreturn]] void stopDecoder()
{
    throw StbStopped();
}

void* arenaAllocate(size_t size)
{
    return StbArena::current()->allocate(size);
}

void* arenaReallocate(void* block, size_t size)
{
    return StbArena::current()->reallocate(block, size);
}

void arenaRelease(void* block)
{
    StbArena::current()->release(block);
}
}

#define STBI_ASSERT(x) ((x) ? (void)0 : stopDecoder())
#define STBI_MALLOC(size) arenaAllocate(size)
#define STBI_REALLOC(block, size) arenaReallocate(block, size)
#define STBI_FREE(block) arenaRelease(block)
#define STBI_MAX_DIMENSIONS TextureBudget::kMaxSide
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#include <stb_image.h>
#pragma GCC diagnostic pop

namespace {
bool fail(std::string& reason, const char* what)
{
    reason = what;
    return false;
}

bool failDecoding(std::string& reason)
{
    const char* why = stbi_failure_reason();
    reason = std::string("画像が壊れている（") + (why ? why : "?") + "）";
    return false;
}

unsigned countScans(const unsigned char* bytes, size_t size)
{
    unsigned scans = 0;
    for (size_t i = 0; i + 1 < size; ++i)
        scans += bytes[i] == 0xFF && bytes[i + 1] == 0xDA;
    return scans;
}

// RGBA as decoded to B, G, R, A as the texture stores it; X formats get opaque alpha.
void appendPixels(const unsigned char* rgba, size_t pixels, bool alpha, std::string& out)
{
    const size_t start = out.size();
    out.resize(start + pixels * 4);
    char* to = &out[start];
    for (size_t i = 0; i < pixels; ++i, rgba += 4, to += 4) {
        to[0] = char(rgba[2]);
        to[1] = char(rgba[1]);
        to[2] = char(rgba[0]);
        to[3] = char(alpha ? rgba[3] : 0xFF);
    }
}

bool decodePixels(const unsigned char* bytes, int size, int width, int height, bool alpha, TextureImage& image,
                  std::string& reason)
{
    int decodedWidth = 0, decodedHeight = 0, channels = 0;
    stbi_uc* rgba = stbi_load_from_memory(bytes, size, &decodedWidth, &decodedHeight, &channels, 4);
    if (!rgba)
        return failDecoding(reason);
    if (decodedWidth != width || decodedHeight != height)
        return fail(reason, "画像の大きさがヘッダーと違う");
    const D3DFORMAT format = alpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    image.file = DdsLayout::header(unsigned(width), unsigned(height), 1, format);
    appendPixels(rgba, size_t(width) * size_t(height), alpha, image.file);
    image.format = format;
    return true;
}
}

bool StbDecoder::decode(ImageKind kind, const unsigned char* bytes, size_t size, const TextureBudget& budget,
                        TextureImage& image, std::string& reason)
{
    if (size > size_t(INT_MAX))
        return fail(reason, "画像が大きすぎる");
    if (kind == ImageKind::Jpeg && countScans(bytes, size) > kMaxJpegScans)
        return fail(reason, "JPEGのスキャンが多すぎる");
    int width = 0, height = 0, channels = 0;
    try {
        StbArena arena(kArenaSlack);
        if (!stbi_info_from_memory(bytes, int(size), &width, &height, &channels))
            return failDecoding(reason);
    } catch (...) {
        return fail(reason, "画像のヘッダーが壊れている");
    }
    // The creator makes every level of an image that is not a DDS, at sides of a power of two.
    const unsigned createdWidth = TextureBudget::powerOfTwoAtLeast(unsigned(width));
    const unsigned createdHeight = TextureBudget::powerOfTwoAtLeast(unsigned(height));
    const bool alpha = (kind == ImageKind::Bmp || channels == 2 || channels == 4) && declaresAlpha(kind, bytes, size);
    const D3DFORMAT format = alpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    const unsigned levels = TextureBudget::fullChain(createdWidth, createdHeight);
    if (!budget.admits(createdWidth, createdHeight, levels, format, reason))
        return false;
    try {
        StbArena arena(size_t(width) * size_t(height) * kArenaBytesPerPixel + kArenaSlack);
        if (!decodePixels(bytes, int(size), width, height, alpha, image, reason))
            return false;
    } catch (const StbStopped&) {
        return fail(reason, "画像が壊れている（検査に失敗）");
    } catch (const std::bad_alloc&) {
        return fail(reason, "メモリが足りない");
    }
    image.width = createdWidth;
    image.height = createdHeight;
    image.levels = levels;
    image.memory = TextureBudget::chainBytes(createdWidth, createdHeight, levels, format);
    return true;
}
