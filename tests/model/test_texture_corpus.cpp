#include "CorpusFiles.h"
#include "ImageWriter.h"
#include "TestDevice.h"
#include "modeller/model/ComRef.h"
#include "modeller/model/texture/TextureReader.h"

#include <doctest/doctest.h>

#include <d3dx9.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {
// Two JPEG decoders may round their colour conversion apart, and upsample
// subsampled colour apart: at sharp colour edges of 4:2:0 images (the lobby's)
// single values differ by up to 66; all but two values in a thousand stay within 8.
const int kJpegTolerance = 8;
const size_t kJpegOutliersPerMille = 2;

std::string lowerExtension(const std::string& name)
{
    const size_t dot = name.rfind('.');
    std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
    for (char& c : extension)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// The image files below a folder, by their paths.
void findImages(const std::string& folder, std::vector<std::string>& out)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::string name = found.cFileName;
        const std::string extension = lowerExtension(name);
        if (name == "." || name == "..")
            continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            findImages(folder + "\\" + name, out);
        else if (extension == "jpg" || extension == "png" || extension == "bmp" || extension == "tga"
                 || extension == "dds")
            out.push_back(folder + "\\" + name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    std::sort(out.begin(), out.end());
}

struct Level0 {
    D3DSURFACE_DESC desc = {};
    DWORD levels = 0;
    std::vector<unsigned char> pixels; // rows packed
};

Level0 readBack(IDirect3DTexture9* texture)
{
    Level0 read;
    REQUIRE(SUCCEEDED(texture->GetLevelDesc(0, &read.desc)));
    read.levels = texture->GetLevelCount();
    D3DLOCKED_RECT locked = {};
    REQUIRE(SUCCEEDED(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY)));
    // A row of blocks for block formats.
    const bool blocks =
        read.desc.Format == D3DFMT_DXT1 || read.desc.Format == D3DFMT_DXT3 || read.desc.Format == D3DFMT_DXT5;
    const UINT rows = blocks ? (read.desc.Height + 3) / 4 : read.desc.Height;
    const size_t rowBytes = blocks ? TextureBudget::levelBytes(read.desc.Width, 4, read.desc.Format)
                                   : TextureBudget::levelBytes(read.desc.Width, 1, read.desc.Format);
    const unsigned char* row = static_cast<const unsigned char*>(locked.pBits);
    for (UINT y = 0; y < rows; ++y, row += locked.Pitch)
        read.pixels.insert(read.pixels.end(), row, row + rowBytes);
    texture->UnlockRect(0);
    return read;
}

// The channel values that differ by more than tolerance; X formats' fourth
// byte is not compared.
size_t valuesApart(const Level0& a, const Level0& b, int tolerance)
{
    const bool alpha = a.desc.Format != D3DFMT_X8R8G8B8;
    size_t apart = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        if (alpha || i % 4 != 3)
            apart += std::abs(int(a.pixels[i]) - int(b.pixels[i])) > tolerance;
    return apart;
}

enum class Pixels { kSame, kJpeg, kNotCompared };

// The textures the creator makes of the judged bytes and of the reader's
// rebuilding of the bytes, level 0 of each read back.
struct Roads {
    TextureImage image;
    Level0 before, after;
};

Roads bothRoads(IDirect3DDevice9* device, const std::string& bytes, const std::string& judged)
{
    Roads roads;
    ComRef<IDirect3DTexture9> original, rebuilt;
    REQUIRE(SUCCEEDED(D3DXCreateTextureFromFileInMemory(device, judged.data(), UINT(judged.size()), original.out())));
    std::string reason;
    REQUIRE_MESSAGE(TextureReader::read(bytes.data(), bytes.size(), TextureBudget(), roads.image, reason), reason);
    REQUIRE(SUCCEEDED(D3DXCreateTextureFromFileInMemory(device, roads.image.file.data(), UINT(roads.image.file.size()),
                                                        rebuilt.out())));
    roads.before = readBack(original.get());
    roads.after = readBack(rebuilt.get());
    REQUIRE(roads.after.pixels.size() == roads.before.pixels.size());
    return roads;
}

// Compares the texture the creator makes of an image's own bytes (or of the
// bytes that say what the image is meant to be, where the creator misreads
// them) with the one it makes of the reader's rebuilding; a JPEG's pixels
// within the tolerance.
void compareRoads(IDirect3DDevice9* device, const std::string& bytes, Pixels pixels,
                  const std::string& meant = std::string())
{
    const Roads roads = bothRoads(device, bytes, meant.empty() ? bytes : meant);
    const Level0 &before = roads.before, &after = roads.after;
    CHECK(after.desc.Format == before.desc.Format);
    CHECK(after.desc.Width == before.desc.Width);
    CHECK(after.desc.Height == before.desc.Height);
    CHECK(after.levels == before.levels);
    CHECK(roads.image.format == before.desc.Format);
    CHECK(roads.image.levels == before.levels);
    if (pixels == Pixels::kJpeg)
        CHECK(valuesApart(before, after, kJpegTolerance) <= before.pixels.size() * kJpegOutliersPerMille / 1000);
    else if (pixels == Pixels::kSame)
        CHECK(valuesApart(before, after, 0) == 0);
}
}

TEST_CASE("every corpus texture gives the pixels, size, levels and format through the reader as from its own bytes")
{
    IDirect3DDevice9* device = TestDevice::get();
    REQUIRE(device != nullptr);
    const std::string corpus = corpusFolder();
    REQUIRE_MESSAGE(!corpus.empty(), "corpus folder not found beside the repository");
    std::vector<std::string> images;
    findImages(corpus, images);
    REQUIRE(images.size() >= 21);
    for (const std::string& path : images) {
        CAPTURE(path);
        compareRoads(device, readBytes(path), lowerExtension(path) == "jpg" ? Pixels::kJpeg : Pixels::kSame);
    }
}

TEST_CASE("every valid image of every variant the reader keeps looks the same through it")
{
    IDirect3DDevice9* device = TestDevice::get();
    REQUIRE(device != nullptr);
    // The creator reads these palettes wrongly on its own (1- and 4-bit BMPs
    // and colour-mapped TGAs come out in other colours than the file states,
    // as stb_image and ImageMagick read them); through the reader they come
    // out as stated, so only their size, levels and format are compared.
    const std::string misread[] = {"bmp1", "bmp4", "tga-mapped"};
    // The creator drops a PNG's transparency longer than its palette whole;
    // the reader keeps its first entries, one for each colour, as the same
    // PNG with the transparency cut to the palette says.
    const std::string cutTransparency[] = {"png-trns-long", "png-trns-huge"};
    // The images that break their format's rules: the reader leaves them out
    // (the creator reads the run-length encoded ones as far as it can, cube
    // maps and volumes of missing data not at all), or the creator refuses
    // them itself (TGAs whose runs end short of or past their image).
    const std::set<std::string> leftOut = {
        "bmp-rle8-past-row", "bmp-rle8-delta-past", "bmp-rle8-cut",      "bmp-rle8-past-image", "bmp-rle8-unpadded",
        "bmp-rle8-colour",   "bmp-rle8-topdown",    "bmp-rle4-past-row", "tga-rle-overrun",     "tga-rle16",
        "png-trns-first",    "dds-cube-no-faces",   "dds-cube-cut",      "dds-volume-cut",      "dds-cube-volume"};
    std::set<std::string> skipped;
    for (const NamedImage& image : writtenImages()) {
        CAPTURE(image.kind);
        TextureImage rebuilt;
        std::string reason;
        ComRef<IDirect3DTexture9> original;
        if (!TextureReader::read(image.bytes.data(), image.bytes.size(), TextureBudget(), rebuilt, reason)
            || FAILED(D3DXCreateTextureFromFileInMemory(device, image.bytes.data(), UINT(image.bytes.size()),
                                                        original.out()))) {
            skipped.insert(image.kind);
            continue;
        }
        const bool wrong = std::find(std::begin(misread), std::end(misread), image.kind) != std::end(misread);
        const bool cut =
            std::find(std::begin(cutTransparency), std::end(cutTransparency), image.kind) != std::end(cutTransparency);
        compareRoads(device, image.bytes,
                     wrong                                   ? Pixels::kNotCompared
                     : image.kind.compare(0, 4, "jpeg") == 0 ? Pixels::kJpeg
                                                             : Pixels::kSame,
                     cut ? palettePng(4) : std::string());
    }
    CHECK(skipped == leftOut);
}

TEST_CASE("a run-length encoded BMP's runs, deltas and line ends put its pixels where the creator puts them")
{
    IDirect3DDevice9* device = TestDevice::get();
    REQUIRE(device != nullptr);
    // Rows bottom up: a full row; runs around a delta along the row; a delta
    // up two rows; an absolute run, then the end of the bitmap before the
    // last two rows. Sides of a power of two, so the creator resizes nothing.
    const std::string runs = bytesOf("\x08\x01\x00\x00"
                                     "\x03\x02\x00\x02\x02\x00\x03\x03\x00\x00"
                                     "\x00\x02\x01\x02\x04\x04\x00\x00"
                                     "\x00\x05\x05\x06\x07\x08\x09\x00\x00\x01");
    const std::string bytes = bmpOf(8, 8, 8, 1, 16, runs);
    const Roads roads = bothRoads(device, bytes, bytes);
    const Level0 &before = roads.before, &after = roads.after;
    CHECK(after.levels == before.levels);
    // The creator leaves the pixels no run reaches as its memory held them
    // (and takes alpha from them); the reader makes them transparent black.
    CHECK(after.desc.Format == D3DFMT_A8R8G8B8);
    size_t written = 0, apart = 0;
    for (size_t i = 0; i < after.pixels.size(); i += 4) {
        if (after.pixels[i + 3] == 0) {
            CHECK(after.pixels[i] + after.pixels[i + 1] + after.pixels[i + 2] == 0);
            continue;
        }
        ++written;
        apart += !std::equal(&after.pixels[i], &after.pixels[i] + 3, &before.pixels[i]);
    }
    CHECK(written == 8 + 6 + 4 + 5);
    CHECK(apart == 0);
}
