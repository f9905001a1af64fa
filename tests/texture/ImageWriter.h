#pragma once

#include <string>
#include <vector>

// Small valid images of every format and variant the texture reader meets,
// written byte by byte (BMP, TGA, DDS) or by stb_image_write (PNG, JPEG).
struct NamedImage {
    std::string kind;
    std::string bytes;
};

std::vector<NamedImage> writtenImages();

// Little-endian values into a byte string.
void putLittle(std::string& out, unsigned long long value, int bytes);
