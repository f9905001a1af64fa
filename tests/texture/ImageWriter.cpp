#include "ImageWriter.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

void putLittle(std::string& out, unsigned long long value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += char((value >> (8 * i)) & 0xFF);
}

namespace {
const int kSide = 6; // not a multiple of 4: rows are padded

// RGBA pixels of a gradient with varying alpha.
std::vector<unsigned char> rgba(int width, int height)
{
    std::vector<unsigned char> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c : {x * 40, y * 40, (x + y) * 20, 255 - x * 30})
                pixels.push_back((unsigned char)c);
    return pixels;
}

void appendTo(void* context, void* data, int size)
{
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
}

// A BMP of the given bits and compression over data that the caller packs.
std::string bmp(int bits, int compression, int height, int colours, const std::string& masks, const std::string& data,
                int headerSize = 40)
{
    std::string info;
    putLittle(info, headerSize, 4);
    putLittle(info, kSide, 4);
    putLittle(info, (unsigned long long)(long long)height & 0xFFFFFFFF, 4);
    putLittle(info, 1, 2);
    putLittle(info, bits, 2);
    putLittle(info, compression, 4);
    putLittle(info, data.size(), 4);
    putLittle(info, 2835, 4);
    putLittle(info, 2835, 4);
    putLittle(info, colours, 4);
    putLittle(info, 0, 4);
    // Masks follow a 40-byte header and lie inside a larger one.
    info += masks;
    if (info.size() < size_t(headerSize))
        info.resize(size_t(headerSize), '\0');
    std::string palette;
    for (int i = 0; i < colours; ++i)
        putLittle(palette, 0x00102030u * unsigned(i + 1), 4);
    std::string out = "BM";
    putLittle(out, 14 + info.size() + palette.size() + data.size(), 4);
    putLittle(out, 0, 4);
    putLittle(out, 14 + info.size() + palette.size(), 4);
    return out + info + palette + data;
}

std::string rows(int bits)
{
    const int rowBytes = ((kSide * bits + 31) / 32) * 4;
    std::string data;
    for (int y = 0; y < kSide; ++y)
        for (int i = 0; i < rowBytes; ++i)
            data += char((y * 37 + i * 11) & 0xFF);
    return data;
}

void bmps(std::vector<NamedImage>& out)
{
    for (int bits : {1, 4, 8})
        out.push_back({"bmp" + std::to_string(bits), bmp(bits, 0, kSide, 1 << bits, "", rows(bits))});
    out.push_back({"bmp24", bmp(24, 0, kSide, 0, "", rows(24))});
    out.push_back({"bmp24-topdown", bmp(24, 0, -kSide, 0, "", rows(24))});
    out.push_back({"bmp32", bmp(32, 0, kSide, 0, "", rows(32))});
    std::string masks565, masks8888;
    for (unsigned mask : {0xF800u, 0x7E0u, 0x1Fu})
        putLittle(masks565, mask, 4);
    for (unsigned mask : {0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u})
        putLittle(masks8888, mask, 4);
    out.push_back({"bmp16-bitfields", bmp(16, 3, kSide, 0, masks565, rows(16))});
    out.push_back({"bmp16", bmp(16, 0, kSide, 0, "", rows(16))});
    out.push_back({"bmp32-alpha", bmp(32, 3, kSide, 0, masks8888, rows(32), 108)});
    // Runs, an end of line, a delta, an absolute run and runs past the image.
    const std::string rle8("\x06\x01\x00\x00\x03\x02\x00\x02\x01\x01\x00\x03\x04\x05\x06\x00\xFF\x07\x00\x01", 20);
    out.push_back({"bmp-rle8", bmp(8, 1, kSide, 256, "", rle8)});
    const std::string rle4("\x06\x12\x00\x00\x04\x34\x00\x02\x03\x03\x00\x04\x56\x78\xFF\x9A\x00\x01", 18);
    out.push_back({"bmp-rle4", bmp(4, 2, kSide, 16, "", rle4)});
}

std::string tgaHeader(int type, int mapLength, int mapBits, int bits, int descriptor)
{
    std::string out;
    putLittle(out, 0, 1);
    putLittle(out, mapLength ? 1 : 0, 1);
    putLittle(out, type, 1);
    putLittle(out, 0, 2);
    putLittle(out, mapLength, 2);
    putLittle(out, mapBits, 1);
    putLittle(out, 0, 4);
    putLittle(out, kSide, 2);
    putLittle(out, kSide, 2);
    putLittle(out, bits, 1);
    putLittle(out, descriptor, 1);
    return out;
}

void tgas(std::vector<NamedImage>& out)
{
    const std::vector<unsigned char> pixels = rgba(kSide, kSide);
    for (int rle : {0, 1}) {
        for (int comp : {3, 4}) {
            std::string image;
            stbi_write_tga_with_rle = rle;
            stbi_write_tga_to_func(appendTo, &image, kSide, kSide, comp, pixels.data());
            out.push_back({std::string("tga") + (rle ? "-rle" : "") + std::to_string(comp * 8), image});
        }
    }
    std::string palette;
    for (int i = 0; i < 16; ++i)
        putLittle(palette, 0x102030u * unsigned(i), 3);
    std::string indices;
    for (int i = 0; i < kSide * kSide; ++i)
        indices += char(i % 16);
    out.push_back({"tga-mapped", tgaHeader(1, 16, 24, 8, 0) + palette + indices});
    out.push_back({"tga-grey", tgaHeader(3, 0, 0, 8, 0) + indices});
    // A run of 128 over a picture of 36 pixels, then a raw packet past the end.
    out.push_back({"tga-rle-overrun", tgaHeader(9, 16, 24, 8, 0) + palette + std::string("\xFF\x03\x7F\x01\x02", 5)});
    out.push_back({"tga-rle16", tgaHeader(10, 0, 0, 16, 1) + std::string("\x85\x1F\x7C\x82\x00\x80", 6)});
}

void stbWritten(std::vector<NamedImage>& out)
{
    const std::vector<unsigned char> pixels = rgba(kSide * 3, kSide * 2);
    for (int comp : {1, 2, 3, 4}) {
        std::string png, jpeg;
        stbi_write_png_to_func(appendTo, &png, kSide * 3, kSide * 2, comp, pixels.data(), 0);
        out.push_back({"png" + std::to_string(comp), png});
        if (comp == 1 || comp == 3) {
            // Quality 100 keeps full colour; the corpus holds subsampled ones.
            stbi_write_jpg_to_func(appendTo, &jpeg, kSide * 3, kSide * 2, comp, pixels.data(), 100);
            out.push_back({"jpeg" + std::to_string(comp), jpeg});
        }
    }
}

// A DDS of one format and its levels' bytes.
std::string dds(unsigned flags, unsigned fourCc, unsigned bits, const unsigned masks[4], unsigned levels,
                unsigned caps2, unsigned depth, size_t dataBytes)
{
    std::string out = "DDS ";
    putLittle(out, 124, 4);
    putLittle(out, 0x1007 | (levels > 1 ? 0x20000 : 0) | (depth ? 0x800000 : 0), 4);
    putLittle(out, 8, 4);
    putLittle(out, 8, 4);
    putLittle(out, 0, 4);
    putLittle(out, depth, 4);
    putLittle(out, levels, 4);
    out.resize(76, '\0');
    putLittle(out, 32, 4);
    putLittle(out, flags, 4);
    putLittle(out, fourCc, 4);
    putLittle(out, bits, 4);
    for (int i = 0; i < 4; ++i)
        putLittle(out, masks[i], 4);
    putLittle(out, 0x1000 | (levels > 1 ? 0x400008 : 0), 4);
    putLittle(out, caps2, 4);
    out.resize(128, '\0');
    for (size_t i = 0; i < dataBytes; ++i)
        out += char((i * 29 + 7) & 0xFF);
    return out;
}

void ddses(std::vector<NamedImage>& out)
{
    const unsigned argb[4] = {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, rgb565[4] = {0xF800, 0x7E0, 0x1F, 0}, none[4] = {};
    out.push_back({"dds-argb-mips", dds(0x41, 0, 32, argb, 4, 0, 0, (64 + 16 + 4 + 1) * 4)});
    out.push_back({"dds-565", dds(0x40, 0, 16, rgb565, 1, 0, 0, 64 * 2)});
    out.push_back({"dds-dxt1-mips", dds(0x4, 0x31545844, 0, none, 4, 0, 0, 4 * 8 + 3 * 8)});
    out.push_back({"dds-dxt3", dds(0x4, 0x33545844, 0, none, 1, 0, 0, 4 * 16)});
    out.push_back({"dds-dxt5-mips", dds(0x4, 0x35545844, 0, none, 4, 0, 0, 4 * 16 + 3 * 16)});
    out.push_back({"dds-cube", dds(0x41, 0, 32, argb, 1, 0xFE00, 0, 6 * 64 * 4)});
    out.push_back({"dds-volume", dds(0x41, 0, 32, argb, 1, 0x200000, 4, 4 * 64 * 4)});
}
}

std::vector<NamedImage> writtenImages()
{
    std::vector<NamedImage> images;
    bmps(images);
    tgas(images);
    stbWritten(images);
    ddses(images);
    return images;
}

namespace {
// A gradient of width x height encoded by one of stb_image_write's writers.
template <typename Write>
std::string encoded(int width, int height, Write write)
{
    std::string out;
    const std::vector<unsigned char> pixels = rgba(width, height);
    write(&out, pixels.data());
    return out;
}
}

std::string pngImage(int width, int height)
{
    return encoded(width, height, [&](std::string* out, const unsigned char* pixels) {
        stbi_write_png_to_func(appendTo, out, width, height, 4, pixels, 0);
    });
}

std::string jpegImage(int width, int height)
{
    return encoded(width, height, [&](std::string* out, const unsigned char* pixels) {
        stbi_write_jpg_to_func(appendTo, out, width, height, 4, pixels, 90);
    });
}

std::string bmpImage(int width, int height)
{
    return encoded(width, height, [&](std::string* out, const unsigned char* pixels) {
        stbi_write_bmp_to_func(appendTo, out, width, height, 4, pixels);
    });
}
