#pragma once

#include <d3d9.h>

#include <cstddef>

// The image formats told apart by their first bytes.
enum class ImageKind { Unknown, Dds, Jpeg, Png, Bmp, Tga };

// The format of an image's bytes by its content, never by a file name; a TGA,
// which has no signature, only when its header's fields are of a TGA.
ImageKind imageKindOf(const unsigned char* bytes, size_t size);

// The format the texture creator makes of a decoded JPEG, PNG, BMP or TGA of
// these channels, as it reads each: alpha where the image has it (a BMP's
// palette and its 32-bit pixels count as alpha, a TGA's palette too, other
// TGAs only with alpha bits, a PNG's palette too), a 16-bit BMP's own 16-bit
// layout, and one 8-bit channel for a grey TGA or PNG.
D3DFORMAT createdFormat(ImageKind kind, const unsigned char* bytes, size_t size, int channels);
