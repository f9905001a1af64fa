// Reads images of growing size through the editor's texture reader and prints
// its time and the decoder's peak memory per pixel, for each format: both
// should stay flat as the pixels grow.
#include "ImageWriter.h"
#include "Timing.h"
#include "modeller/model/texture/DdsLayout.h"
#include "modeller/model/texture/StbDecoder.h"
#include "modeller/model/texture/TextureReader.h"

#include <cstdio>
#include <string>

namespace {
std::string ddsImage(int width, int height)
{
    std::string out = DdsLayout::header(unsigned(width), unsigned(height), 1, D3DFMT_A8R8G8B8);
    out.resize(out.size() + size_t(width) * size_t(height) * 4, '\x40');
    return out;
}

void measure(const char* kind, std::string (*make)(int, int))
{
    for (int side = 256; side <= 4096; side *= 2) {
        const std::string bytes = make(side, side);
        TextureImage image;
        std::string reason;
        bool read = true;
        const double ms = medianOf(
            3, [&] { read = TextureReader::read(bytes.data(), bytes.size(), TextureBudget(), image, reason); });
        const double pixels = double(side) * side;
        std::printf(
            "%-5s %4d x %-4d  %8zu bytes in  %9zu out  %8.1f ms  %6.1f ns/pixel  decoder peak %5.2f bytes/pixel%s%s\n",
            kind, side, side, bytes.size(), image.file.size(), ms, ms * 1e6 / pixels,
            std::string(kind) == "dds" || std::string(kind) == "rle8" ? 0.0 : double(StbDecoder::lastPeak()) / pixels,
            read ? "" : "  refused: ", read ? "" : reason.c_str());
    }
}
}

int main()
{
    measure("bmp", bmpImage);
    measure("rle8", rleBmpImage);
    measure("png", pngImage);
    measure("jpeg", jpegImage);
    measure("dds", ddsImage);
    return 0;
}
