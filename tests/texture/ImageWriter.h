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

// A PNG (RGBA), JPEG (RGB, quality 90) or 32-bit BMP of a gradient, of any size.
std::string pngImage(int width, int height);
std::string bmpImage(int width, int height);
std::string jpegImage(int width, int height);

// Little-endian values into a byte string.
void putLittle(std::string& out, unsigned long long value, int bytes);
