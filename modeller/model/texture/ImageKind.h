#pragma once

#include <cstddef>

// The image formats told apart by their first bytes.
enum class ImageKind { Unknown, Dds, Jpeg, Png, Bmp, Tga };

// The format of an image's bytes by its content, never by a file name; a TGA,
// which has no signature, only when its header's fields are of a TGA.
ImageKind imageKindOf(const unsigned char* bytes, size_t size);

// Whether a decoded BMP or TGA keeps its alpha channel as the texture creator
// reads it: a BMP with a palette or an alpha mask, a TGA with alpha bits.
bool declaresAlpha(ImageKind kind, const unsigned char* bytes, size_t size);
