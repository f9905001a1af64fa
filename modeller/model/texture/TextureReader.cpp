/*
 * Tells an image's kind from its bytes and hands it to the DDS reader, the run-length BMP reader
 * or the stb decoder. Any exception is turned into a refusal, and a refused image is cleared
 * except for its count of decoded pixels.
 */
#include "TextureReader.h"

#include "DdsReader.h"
#include "ImageKind.h"
#include "RleBmpReader.h"
#include "StbDecoder.h"

namespace {
bool readKnown(const unsigned char* bytes, size_t size, const TextureBudget& budget, TextureImage& image,
               std::string& reason)
{
    if (size == 0) {
        reason = "データが空";
        return false;
    }
    // Checked before the kind is looked at, so an oversized input is never scanned.
    if (size > TextureBudget::kMaxFileBytes) {
        reason = "データが大きすぎる";
        return false;
    }
    const ImageKind kind = imageKindOf(bytes, size);
    if (kind == ImageKind::Unknown) {
        reason = "読めない画像形式";
        return false;
    }
    if (kind == ImageKind::Dds)
        return DdsReader::read(bytes, size, budget, image, reason);
    // Only run-length encoded BMPs go to the editor's own reader; every other BMP goes to stb.
    if (kind == ImageKind::Bmp && RleBmpReader::isRle(bytes, size))
        return RleBmpReader::read(bytes, size, budget, image, reason);
    return StbDecoder::decode(kind, bytes, size, budget, image, reason);
}
}

bool TextureReader::read(const void* data, size_t size, const TextureBudget& budget, TextureImage& image,
                         std::string& reason)
{
    bool read = false;
    try {
        // Reset first so that no field of an earlier image survives into this one.
        image = TextureImage();
        read = readKnown(static_cast<const unsigned char*>(data), size, budget, image, reason);
    } catch (...) {
        reason = "メモリが足りない";
    }
    // A refused image leaves nothing behind but what decoding it took.
    if (!read) {
        // The decoded count is kept so that the caller can count it as waste.
        const unsigned long long decoded = image.decoded;
        image = TextureImage();
        image.decoded = decoded;
    }
    return read;
}
