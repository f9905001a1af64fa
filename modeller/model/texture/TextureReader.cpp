#include "TextureReader.h"

#include "DdsReader.h"
#include "ImageKind.h"
#include "StbDecoder.h"

#include <new>

bool TextureReader::read(const void* data, size_t size, const TextureBudget& budget, TextureImage& image,
                         std::string& reason)
{
    image = TextureImage();
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    try {
        if (size == 0) {
            reason = "データが空";
            return false;
        }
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
        return StbDecoder::decode(kind, bytes, size, budget, image, reason);
    } catch (...) {
        image = TextureImage();
        reason = "メモリが足りない";
        return false;
    }
}
