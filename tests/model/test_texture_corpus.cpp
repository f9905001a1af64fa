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

// Compares the texture the creator makes of an image's own bytes with the one
// it makes of the reader's rebuilding; a JPEG's pixels within the tolerance.
void compareRoads(IDirect3DDevice9* device, const std::string& bytes, Pixels pixels)
{
    ComRef<IDirect3DTexture9> original, rebuilt;
    REQUIRE(SUCCEEDED(D3DXCreateTextureFromFileInMemory(device, bytes.data(), UINT(bytes.size()), original.out())));
    TextureImage image;
    std::string reason;
    REQUIRE_MESSAGE(TextureReader::read(bytes.data(), bytes.size(), TextureBudget(), image, reason), reason);
    REQUIRE(SUCCEEDED(
        D3DXCreateTextureFromFileInMemory(device, image.file.data(), UINT(image.file.size()), rebuilt.out())));
    const Level0 before = readBack(original.get()), after = readBack(rebuilt.get());
    CHECK(after.desc.Format == before.desc.Format);
    CHECK(after.desc.Width == before.desc.Width);
    CHECK(after.desc.Height == before.desc.Height);
    CHECK(after.levels == before.levels);
    CHECK(image.format == before.desc.Format);
    CHECK(image.levels == before.levels);
    REQUIRE(after.pixels.size() == before.pixels.size());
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
    unsigned compared = 0;
    for (const NamedImage& image : writtenImages()) {
        CAPTURE(image.kind);
        TextureImage rebuilt;
        std::string reason;
        ComRef<IDirect3DTexture9> original;
        // The RLE BMPs, the cube map and the volume are left out; the TGAs whose
        // runs end short of or past their image are refused by the creator itself.
        if (!TextureReader::read(image.bytes.data(), image.bytes.size(), TextureBudget(), rebuilt, reason)
            || FAILED(D3DXCreateTextureFromFileInMemory(device, image.bytes.data(), UINT(image.bytes.size()),
                                                        original.out())))
            continue;
        ++compared;
        const bool wrong = std::find(std::begin(misread), std::end(misread), image.kind) != std::end(misread);
        compareRoads(device, image.bytes,
                     wrong                                   ? Pixels::kNotCompared
                     : image.kind.compare(0, 4, "jpeg") == 0 ? Pixels::kJpeg
                                                             : Pixels::kSame);
    }
    CHECK(compared == writtenImages().size() - 6);
}
