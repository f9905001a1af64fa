/*
 * Builds a corpus of small images for texture-reader tests: BMP, TGA headers, DDS and PNG chunks
 * are written byte by byte, while stb_image_write, compiled here as a static implementation
 * without stdio, encodes PNG, JPEG, TGA and BMP through appendTo into a std::string. writtenImages
 * gathers named variants, valid ones and ones that break a format's rules such as RLE runs past a
 * row, overrunning TGA packets or cut DDS faces. bmpOf and pngOf are the shared builders that both
 * the corpus and the sized image makers use.
 */
#include "ImageWriter.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

#include <zlib.h>

#include <algorithm>

// Least significant byte first, for bytes up to 8: putLittle(out, 0x1234, 2) appends 0x34 then
// 0x12.
void putLittle(std::string& out, unsigned long long value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += char((value >> (8 * i)) & 0xFF);
}

namespace {
// At 24 bits a row of 6 pixels is 18 bytes, padded to 20.
const int kSide = 6; // not a multiple of 4: rows are padded

// RGBA pixels of a gradient with varying alpha.
std::vector<unsigned char> rgba(int width, int height)
{
    std::vector<unsigned char> pixels;
    // The cast keeps each channel's low 8 bits, so at widths past 6 the gradient wraps: x = 7
    // gives 280, stored as 24.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c : {x * 40, y * 40, (x + y) * 20, 255 - x * 30})
                pixels.push_back((unsigned char)c);
    return pixels;
}

// The write callback stb_image_write calls with each chunk of output; context is the std::string
// being filled.
void appendTo(void* context, void* data, int size)
{
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
}

// Fixes the width at kSide; a negative height asks for a top-down image.
std::string bmp(int bits, int compression, int height, int colours, const std::string& masks, const std::string& data,
                int headerSize = 40)
{
    return bmpOf(kSide, height, bits, compression, colours, data, masks, headerSize);
}

std::string rows(int bits)
{
    // Rows are rounded up to a multiple of 32 bits: 6 pixels at 1 bit take 4 bytes, and at 24 bits
    // (144 + 31) / 32 = 5 words, 20 bytes.
    const int rowBytes = ((kSide * bits + 31) / 32) * 4;
    std::string data;
    for (int y = 0; y < kSide; ++y)
        for (int i = 0; i < rowBytes; ++i)
            data += char((y * 37 + i * 11) & 0xFF);
    return data;
}

// Run-length encoded 6 x 6 BMPs, rows bottom up: encoded runs, absolute runs
// with and without their padding, ends of line, with and without an end of
// bitmap; then streams that break the runs' rules.
const std::string kRle8 = bytesOf("\x06\x01\x00\x00"                                 // a run of the row
                                  "\x00\x03\x02\x03\x04\x00\x03\x05\x00\x00"         // 3 absolute and a pad, a run of 3
                                  "\x02\x06\x00\x04\x07\x08\x09\x0A\x00\x00"         // a run of 2, 4 absolute
                                  "\x00\x05\x0B\x0C\x0D\x0E\x00\x00\x01\x02\x00\x00" // 5 absolute and a pad, a run of 1
                                  "\x03\x0B\x03\x0C\x00\x00"                         // two runs
                                  "\x00\x06\x01\x02\x03\x04\x05\x06\x00\x01"); // 6 absolute, the end of the bitmap
const std::string kRle4 =
    bytesOf("\x06\x12\x00\x00"                         // 6 of two colours in turn
            "\x03\x34\x03\x56\x00\x00"                 // two runs of 3
            "\x00\x03\x78\x90\x03\xAB\x00\x00"         // 3 absolute in 2 bytes, a run of 3
            "\x00\x05\x12\x34\x50\x00\x01\xC0\x00\x00" // 5 absolute in 3 bytes and a pad, a run of 1
            "\x00\x06\xDE\xF1\x23\x00\x00\x00"         // 6 absolute in 3 bytes and a pad
            "\x05\x44\x01\x5F\x00\x00");               // the last row's end of line, no end of bitmap

void rleBmps(std::vector<NamedImage>& out)
{
    // The same 8-bit runs under a 124-byte header, with colours 0 so the palette falls back to 2^8
    // entries.
    out.push_back({"bmp-rle8", bmp(8, 1, kSide, 16, "", kRle8)});
    out.push_back({"bmp-rle8-v5", bmp(8, 1, kSide, 0, "", kRle8, 124)});
    out.push_back({"bmp-rle4", bmp(4, 2, kSide, 16, "", kRle4)});
    // Each malformed stream is wrapped as an 8-bit RLE image; the last two bytes of kRle8 are its
    // end of bitmap, so past-image replaces it with further runs, and substr(0, 9) + substr(10)
    // drops the pad after the first absolute run.
    const std::string bad[][2] = {
        {"bmp-rle8-past-row", bytesOf("\x07\x01\x00\x01")},
        {"bmp-rle8-delta-past", bytesOf("\x06\x01\x00\x02\x00\x06\x00\x01")},
        {"bmp-rle8-cut", kRle8.substr(0, 19)}, // inside an absolute run
        {"bmp-rle8-past-image", kRle8.substr(0, kRle8.size() - 2) + bytesOf("\x00\x00\x02\x01\x00\x01")},
        {"bmp-rle8-unpadded", kRle8.substr(0, 9) + kRle8.substr(10)},
        {"bmp-rle8-colour", bytesOf("\x06\x10\x00\x01")},
    };
    for (const auto& image : bad)
        out.push_back({image[0], bmp(8, 1, kSide, 16, "", image[1])});
    // The same valid runs under a negative height.
    out.push_back({"bmp-rle8-topdown", bmp(8, 1, -kSide, 16, "", kRle8)});
    // A 4-bit absolute run of 7 in a row only 6 pixels wide.
    out.push_back({"bmp-rle4-past-row", bmp(4, 2, kSide, 16, "", bytesOf("\x00\x07\x12\x34\x56\x70\x00\x01"))});
}

void bmps(std::vector<NamedImage>& out)
{
    // colours 1 << bits gives a full palette: 2, 16 and 256 entries.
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
    // Compression 3 with three masks placed after the 40-byte header, since bmpOf appends them to
    // it.
    out.push_back({"bmp16-bitfields", bmp(16, 3, kSide, 0, masks565, rows(16))});
    out.push_back({"bmp16", bmp(16, 0, kSide, 0, "", rows(16))});
    // A 108-byte header holding four masks, the alpha one last, with the rest of the header
    // zero-filled.
    out.push_back({"bmp32-alpha", bmp(32, 3, kSide, 0, masks8888, rows(32), 108)});
    rleBmps(out);
}

std::string tgaHeader(int type, int mapLength, int mapBits, int bits, int descriptor)
{
    // 18 bytes: id length 0, a map type of 1 only when there is a palette, the image type, map
    // start 0, map length and entry bits, a zero origin, then kSide x kSide, pixel bits and the
    // descriptor.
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
            // A global of stb_image_write, read on each TGA write; it stays at its last value
            // after this loop.
            stbi_write_tga_with_rle = rle;
            stbi_write_tga_to_func(appendTo, &image, kSide, kSide, comp, pixels.data());
            out.push_back({std::string("tga") + (rle ? "-rle" : "") + std::to_string(comp * 8), image});
        }
    }
    std::string palette;
    for (int i = 0; i < 16; ++i)
        putLittle(palette, 0x102030u * unsigned(i), 3);
    std::string indices;
    // Indices cycle through 0 to 15, all inside the palette; the grey image reads the same bytes
    // as grey levels.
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
    // An 18 x 12 buffer; stride 0 makes stb_image_write take rows of width × comp bytes, so for
    // comp below 4 the RGBA buffer is read as packed pixels of comp channels and only its first
    // part is used.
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
    // The 4-byte magic then a 124-byte header, so pixel data starts at 128; extra flag bits are
    // set only for more than one level or a nonzero depth, the size fields are 8 and 8, and
    // resize(76) zero-fills the reserved words before the pixel-format block.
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
    // dataBytes of a fixed pattern follow the header, so each caller sizes the payload its levels,
    // faces or slices need.
    for (size_t i = 0; i < dataBytes; ++i)
        out += char((i * 29 + 7) & 0xFF);
    return out;
}

void ddses(std::vector<NamedImage>& out)
{
    const unsigned argb[4] = {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, rgb565[4] = {0xF800, 0x7E0, 0x1F, 0}, none[4] = {};
    // Four levels of an 8 x 8 image at 4 bytes a pixel: (64 + 16 + 4 + 1) × 4 = 340 bytes.
    out.push_back({"dds-argb-mips", dds(0x41, 0, 32, argb, 4, 0, 0, (64 + 16 + 4 + 1) * 4)});
    out.push_back({"dds-565", dds(0x40, 0, 16, rgb565, 1, 0, 0, 64 * 2)});
    // An 8 x 8 level is four 4 x 4 blocks of 8 bytes, and each of the three smaller levels fits in
    // one block; the 16-byte variants follow the same count.
    out.push_back({"dds-dxt1-mips", dds(0x4, 0x31545844, 0, none, 4, 0, 0, 4 * 8 + 3 * 8)});
    out.push_back({"dds-dxt3", dds(0x4, 0x33545844, 0, none, 1, 0, 0, 4 * 16)});
    out.push_back({"dds-dxt5-mips", dds(0x4, 0x35545844, 0, none, 4, 0, 0, 4 * 16 + 3 * 16)});
    // A cube map's first face and a volume's first slice are read; a partial
    // cube map's first face is the first it holds.
    const size_t face = 64 * 4, dxt1Chain = 4 * 8 + 3 * 8;
    out.push_back({"dds-cube", dds(0x41, 0, 32, argb, 1, 0xFE00, 0, 6 * face)});
    out.push_back({"dds-cube-dxt1-mips", dds(0x4, 0x31545844, 0, none, 4, 0xFE00, 0, 6 * dxt1Chain)});
    // Data for two faces only.
    out.push_back({"dds-cube-partial", dds(0x41, 0, 32, argb, 1, 0x200 | 0x1000 | 0x8000, 0, 2 * face)});
    out.push_back({"dds-volume", dds(0x41, 0, 32, argb, 1, 0x200000, 4, 4 * face)});
    // Level 0 is 4 slices of 256 bytes; the smaller levels add 2 × 64, 16 and 4 bytes.
    out.push_back({"dds-volume-mips", dds(0x41, 0, 32, argb, 4, 0x200000, 4, 4 * face + 2 * 64 + 16 + 4)});
    out.push_back({"dds-cube-no-faces", dds(0x41, 0, 32, argb, 1, 0x200, 0, face)});
    // Five faces and three slices where six and four are declared, so the data ends early.
    out.push_back({"dds-cube-cut", dds(0x41, 0, 32, argb, 1, 0xFE00, 0, 5 * face)});
    out.push_back({"dds-volume-cut", dds(0x41, 0, 32, argb, 1, 0x200000, 4, 3 * face)});
    out.push_back({"dds-cube-volume", dds(0x41, 0, 32, argb, 1, 0x20FE00, 4, 6 * face)});
}

// Paletted PNGs of 4 colours: without transparency, with fewer entries than
// colours, with more (the entries past the palette apply to nothing), and with
// the transparency before the palette.
void palettePngs(std::vector<NamedImage>& out)
{
    out.push_back({"png-palette", palettePng(-1)});
    out.push_back({"png-trns-short", palettePng(2)});
    out.push_back({"png-trns-long", palettePng(6)});
    out.push_back({"png-trns-huge", palettePng(300)});
    out.push_back({"png-trns-first", palettePng(4, true)});
}
}

std::vector<NamedImage> writtenImages()
{
    // The order fixes each image's index in the returned list.
    std::vector<NamedImage> images;
    bmps(images);
    tgas(images);
    stbWritten(images);
    palettePngs(images);
    ddses(images);
    return images;
}

std::string bmpOf(int width, int height, int bits, int compression, int colours, const std::string& data,
                  const std::string& masks, int headerSize)
{
    std::string info;
    // The 14-byte file header goes in front later, so the header size lands at offset 14 and the
    // width, height, planes, bits and compression follow at 18, 22, 26, 28 and 30.
    putLittle(info, headerSize, 4);
    // Through long long and a 32-bit mask a negative height is stored in two's complement: -6
    // becomes 0xFFFFFFFA.
    putLittle(info, (unsigned long long)(long long)width & 0xFFFFFFFF, 4);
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
    // colours entries when given, otherwise 2^bits at 8 bits or fewer and none above; each entry
    // is 4 bytes, colour i is 0x102030 × (i + 1) cut to 24 bits.
    for (int i = 0; i < (colours ? colours : bits <= 8 ? 1 << bits : 0); ++i)
        putLittle(palette, (0x00102030u * unsigned(i + 1)) & 0xFFFFFF, 4);
    std::string out = "BM";
    // File size and data offset count the 14-byte file header, the info block with any masks, and
    // the palette: 6 x 6 at 8 bits with 16 colours puts the data at 14 + 40 + 64 = 118.
    putLittle(out, 14 + info.size() + palette.size() + data.size(), 4);
    putLittle(out, 0, 4);
    putLittle(out, 14 + info.size() + palette.size(), 4);
    return out + info + palette + data;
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

namespace {
void appendChunk(std::string& png, const char* type, const std::string& data)
{
    // The CRC covers the type and data but not the length, which counts only the data.
    const std::string typed = type + data;
    for (int shift = 24; shift >= 0; shift -= 8)
        png += char((data.size() >> shift) & 0xFF);
    png += typed;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size()));
    for (int shift = 24; shift >= 0; shift -= 8)
        png += char((crc >> shift) & 0xFF);
}
}

std::string pngOf(const std::string& header, const std::vector<PngChunk>& chunks, const std::string& raw)
{
    std::string png("\x89PNG\r\n\x1A\n", 8);
    appendChunk(png, "IHDR", header);
    for (const PngChunk& chunk : chunks)
        appendChunk(png, chunk.type, chunk.data);
    // compressBound sizes the buffer for the worst case; compress sets size to the bytes it used,
    // and the string is cut to that.
    uLongf size = compressBound(uLong(raw.size()));
    std::string packed(size, '\0');
    compress(reinterpret_cast<Bytef*>(&packed[0]), &size, reinterpret_cast<const Bytef*>(raw.data()),
             uLong(raw.size()));
    packed.resize(size);
    appendChunk(png, "IDAT", packed);
    appendChunk(png, "IEND", "");
    return png;
}

std::string palettePng(int transparencies, bool transparencyFirst)
{
    const int width = kSide, height = 4, colours = 4;
    std::string header;
    // Width then height, each as 4 big-endian bytes.
    for (unsigned long long field : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            header += char((field >> shift) & 0xFF);
    header += bytesOf("\x08\x03\x00\x00\x00"); // 8 bits of a palette index
    std::string palette, transparency, raw;
    for (int i = 0; i < colours; ++i)
        palette += std::string{char(i * 60), char(255 - i * 50), char(i * 17)};
    for (int i = 0; i < transparencies; ++i)
        transparency += char(i * 80 + 7);
    for (int y = 0; y < height; ++y) {
        // Each raw row starts with filter byte 0, then one index per pixel.
        raw += '\0';
        for (int x = 0; x < width; ++x)
            raw += char((x + y) % colours);
    }
    std::vector<PngChunk> chunks = {{"PLTE", palette}};
    // Below 0 no tRNS chunk is added; 0 adds an empty one; transparencyFirst puts it ahead of
    // PLTE.
    if (transparencies >= 0)
        chunks.insert(transparencyFirst ? chunks.begin() : chunks.end(), {"tRNS", transparency});
    return pngOf(header, chunks, raw);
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

std::string rleBmpImage(int width, int height)
{
    std::string runs;
    for (int y = 0; y < height; ++y) {
        // Each row is cut into groups of up to 8 pixels: groups at even multiples of 8 become
        // encoded runs, odd ones absolute runs, so width 13 gives a run of 8 then 5 absolute
        // indices and one pad byte.
        for (int x = 0, n = 0; x < width; x += n) {
            n = std::min(8, width - x);
            // Absolute counts of 0, 1 and 2 would read as the escapes for end of line, end of
            // bitmap and delta, so tails under 3 pixels are written as runs.
            if ((x / 8) % 2 == 0 || n < 3) {
                runs += std::string{char(n), char((x / 8 + y) % 16)};
                continue;
            }
            runs += std::string{'\0', char(n)};
            for (int i = 0; i < n; ++i)
                runs += char((x + i + y) % 16);
            // Absolute runs are padded to an even byte count.
            runs.append(size_t(n % 2), '\0');
        }
        runs += bytesOf("\0\0");
    }
    // Ends with the end-of-bitmap escape after the last row's end of line.
    return bmpOf(width, height, 8, 1, 16, runs + bytesOf("\0\1"));
}

std::string bmpImage(int width, int height)
{
    return encoded(width, height, [&](std::string* out, const unsigned char* pixels) {
        stbi_write_bmp_to_func(appendTo, out, width, height, 4, pixels);
    });
}
