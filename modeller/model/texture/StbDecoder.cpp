/*
 * Decodes JPEG, PNG, BMP and TGA data with stb_image. stb_image is built here with its allocations
 * routed to the current StbArena and its assertions turned into a thrown StbStopped. decode trims
 * an oversized PNG transparency chunk and refuses inputs that are too large or have too many JPEG
 * scans. It then reads the header under a small arena and checks the texture the creator will make
 * against the budget. Finally it decodes under an arena sized by the pixel count and writes the
 * pixels after the editor's DDS header in that format. Any block stb_image leaves, the decoded
 * pixels included, is freed when its arena leaves scope.
 */
#include "StbDecoder.h"

#include "DdsLayout.h"
#include "PngTransparency.h"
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

// Each hook reaches the arena through StbArena::current, and both stb_image calls below run inside
// an arena's scope.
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
// The arena peak of the last decode that returned normally; lastPeak reports it.
size_t peak = 0;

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
    // Every FF DA pair counts wherever it lies, so the count is never below the scan markers
    // present.
    for (size_t i = 0; i + 1 < size; ++i)
        scans += bytes[i] == 0xFF && bytes[i + 1] == 0xDA;
    return scans;
}

// RGBA as decoded to the texture's layout: B, G, R, A (X formats get opaque
// alpha), 16-bit words of the top bits of each channel, or grey alone.
void appendPixels(const unsigned char* rgba, size_t pixels, D3DFORMAT format, std::string& out)
{
    const bool wide = format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8;
    const size_t start = out.size();
    // One byte per pixel for L8, four for the 32-bit formats and two for the 16-bit ones.
    out.resize(start + pixels * (wide ? 4 : format == D3DFMT_L8 ? 1 : 2));
    char* to = &out[start];
    for (size_t i = 0; i < pixels; ++i, rgba += 4) {
        if (format == D3DFMT_L8) {
            *to++ = char(rgba[0]);
            continue;
        }
        if (wide) {
            *to++ = char(rgba[2]);
            *to++ = char(rgba[1]);
            *to++ = char(rgba[0]);
            *to++ = char(format == D3DFMT_A8R8G8B8 ? rgba[3] : 0xFF);
            continue;
        }
        // Red 255, green 128 and blue 0 give 0xFC00 in 5-6-5; the other 16-bit layout also sets
        // the top bit.
        const unsigned word = format == D3DFMT_R5G6B5
                                  ? (rgba[0] >> 3) << 11 | (rgba[1] >> 2) << 5 | rgba[2] >> 3
                                  : 0x8000 | (rgba[0] >> 3) << 10 | (rgba[1] >> 3) << 5 | rgba[2] >> 3;
        *to++ = char(word & 0xFF);
        *to++ = char(word >> 8);
    }
}

bool decodePixels(const unsigned char* bytes, int size, int width, int height, D3DFORMAT format, TextureImage& image,
                  std::string& reason)
{
    int decodedWidth = 0, decodedHeight = 0, channels = 0;
    stbi_uc* rgba = stbi_load_from_memory(bytes, size, &decodedWidth, &decodedHeight, &channels, 4);
    if (!rgba)
        return failDecoding(reason);
    // The size checked against the budget came from the header read, so a different decoded size
    // is refused.
    if (decodedWidth != width || decodedHeight != height)
        return fail(reason, "画像の大きさがヘッダーと違う");
    image.file = DdsLayout::header(unsigned(width), unsigned(height), 1, format);
    appendPixels(rgba, size_t(width) * size_t(height), format, image.file);
    image.format = format;
    return true;
}
}

bool StbDecoder::decode(ImageKind kind, const unsigned char* bytes, size_t size, const TextureBudget& budget,
                        TextureImage& image, std::string& reason)
{
    std::string trimmed;
    // trimmed lives until decode returns, so bytes stays valid after it is pointed into that
    // string.
    if (kind == ImageKind::Png && PngTransparency::trim(bytes, size, trimmed)) {
        bytes = reinterpret_cast<const unsigned char*>(trimmed.data());
        size = trimmed.size();
    }
    // stb_image takes the length as an int.
    if (size > size_t(INT_MAX))
        return fail(reason, "画像が大きすぎる");
    if (kind == ImageKind::Jpeg && countScans(bytes, size) > kMaxJpegScans)
        return fail(reason, "JPEGのスキャンが多すぎる");
    int width = 0, height = 0, channels = 0;
    try {
        // The header read gets only the slack. Any exception from it, a stopped assertion
        // included, is reported as a damaged header.
        StbArena arena(kArenaSlack);
        if (!stbi_info_from_memory(bytes, int(size), &width, &height, &channels))
            return failDecoding(reason);
    } catch (...) {
        return fail(reason, "画像のヘッダーが壊れている");
    }
    // A top-down BMP states its height below zero.
    if (width <= 0 || height == 0 || height == INT_MIN)
        return fail(reason, "幅か高さが0");
    // INT_MIN was refused above, so this negation cannot overflow.
    height = height < 0 ? -height : height;
    // The creator makes every level of an image that is not a DDS, at sides of a power of two.
    const unsigned createdWidth = TextureBudget::powerOfTwoAtLeast(unsigned(width));
    const unsigned createdHeight = TextureBudget::powerOfTwoAtLeast(unsigned(height));
    const D3DFORMAT format = createdFormat(kind, bytes, size, channels);
    const unsigned levels = TextureBudget::fullChain(createdWidth, createdHeight);
    if (!budget.admits(createdWidth, createdHeight, levels, format, reason)
        || !budget.admitsDecoding(reason))
        return false;
    image.decoded = (unsigned long long)width * unsigned(height);
    try {
        // The cap grows with the pixel count: width times height times kArenaBytesPerPixel, plus
        // the same slack.
        StbArena arena(size_t(width) * size_t(height) * kArenaBytesPerPixel + kArenaSlack);
        const bool decoded = decodePixels(bytes, int(size), width, height, format, image, reason);
        // Recorded whenever decodePixels returns, failed or not, before the arena frees its
        // blocks. A thrown exception leaves the previous value.
        peak = arena.peak();
        if (!decoded)
            return false;
    } catch (const StbStopped&) {
        return fail(reason, "画像が壊れている（検査に失敗）");
    } catch (const std::bad_alloc&) {
        return fail(reason, "メモリが足りない");
    }
    // Sides and levels describe the power-of-two texture the creator will make, not the pixels
    // stored in the file.
    image.width = createdWidth;
    image.height = createdHeight;
    image.levels = levels;
    image.memory = TextureBudget::chainBytes(createdWidth, createdHeight, levels, format);
    return true;
}

size_t StbDecoder::lastPeak()
{
    return peak;
}
