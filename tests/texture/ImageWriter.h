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

// A PNG (RGBA), JPEG (RGB, quality 90) or 32-bit BMP of a gradient, of any
// size; an 8-bit run-length encoded BMP of runs and absolute runs of 8 in turn.
std::string pngImage(int width, int height);
std::string bmpImage(int width, int height);
std::string jpegImage(int width, int height);
std::string rleBmpImage(int width, int height);

// A BMP of width x height (top down below 0) at bits and compression over
// the packed data, with colours palette entries (2^bits for 0 at 8 bits or
// fewer), colour i 0x102030 (i + 1) of 24 bits, its reserved byte 0.
std::string bmpOf(int width, int height, int bits, int compression, int colours, const std::string& data,
                  const std::string& masks = "", int headerSize = 40);

// A PNG of the header chunk's data, the chunks given, and the image data of
// the raw rows (their filter bytes in them), compressed.
struct PngChunk {
    const char* type;
    std::string data;
};
std::string pngOf(const std::string& header, const std::vector<PngChunk>& chunks, const std::string& raw);

// A 6 x 4 PNG of a 4-colour palette and as many transparency entries (none
// below 0), the transparency before the palette when asked.
std::string palettePng(int transparencies, bool transparencyFirst = false);

// Little-endian values into a byte string.
void putLittle(std::string& out, unsigned long long value, int bytes);

// The bytes of a string literal, zeros inside it too.
template <size_t N>
std::string bytesOf(const char (&text)[N])
{
    return std::string(text, N - 1);
}
