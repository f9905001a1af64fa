/*
 * Tests Material against a real device. Each test builds bitmaps, folders and plug-in archives on
 * disk, creates a material set from D3DXMATERIAL records, and checks where each texture came from
 * by its width and by the captured log lines. PackedCube stores each texture name at one size
 * inside the archive (2 wide) and another beside it (4 wide), so a width alone names the source.
 * OpenedFiles hooks the file and archive functions while alive, so a test can check which paths
 * were opened and how many archive reads a load cost. Budget tests pass TextureBudget limits to
 * create and read back the used and wasted byte counts.
 */
#include "TempDir.h"
#include "ImageWriter.h"
#include "LogCapture.h"
#include "TestDevice.h"
#include "archive/ArchiveFile.h"
#include "archive/MessageBox.h"
#include "archive/PlugInMaker.h"
#include "archive/PlugInReader.h"
#include "gfl/File.h"
#include "gfl/Logger.h"
#include "modeller/model/Material.h"

#include <doctest/doctest.h>
#include <iowin32.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {
void writeFile(const std::string& path, const std::string& bytes)
{
    // REQUIRE stops the test at once if the write fails, so later checks never run against a
    // missing or partial file.
    REQUIRE(gfl::File(path.c_str()).writeAll(bytes.data(), DWORD(bytes.size())) == S_OK);
}

// Appends the value least significant byte first, as the bitmap header fields are stored: 54
// becomes 0x36, 0, 0, 0.
void put32(std::string& out, DWORD value)
{
    for (int i = 0; i < 4; ++i)
        out += char((value >> (8 * i)) & 0xFF);
}

// A 24-bit bottom-up bitmap of one grey.
std::string bitmap(int width, int height)
{
    // Each pixel row is padded to a multiple of 4 bytes. Width 2 gives 6 + 3 = 9, masked down to
    // 8; width 4 gives 15, masked down to 12; width 1 gives 6, masked down to 4.
    const DWORD rowSize = DWORD(width * 3 + 3) & ~3u;
    // For 2 x 2 this is 8 x 2 = 16 pixel bytes, so the whole file is 54 + 16 = 70 bytes; for 4 x 4
    // it is 48 pixel bytes and 102 bytes in all.
    const DWORD pixelBytes = rowSize * DWORD(height);
    std::string out = "BM";
    // 54 is the 14-byte file header plus the 40-byte info header, so the pixel data starts right
    // after both.
    put32(out, 54 + pixelBytes);
    put32(out, 0);
    put32(out, 54);
    put32(out, 40);
    // The width field sits at byte 18. Later tests overwrite exactly these 4 bytes to state a huge
    // width over the same few pixel bytes.
    put32(out, DWORD(width));
    put32(out, DWORD(height));
    // One plane and 0x18 (24) bits per pixel, with no compression written next.
    out += std::string("\x01\x00\x18\x00", 4);
    put32(out, 0);
    put32(out, pixelBytes);
    put32(out, 2835);
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);
    // Every byte is 0x80, so each pixel is one mid grey and the padding bytes carry the same
    // value.
    out += std::string(pixelBytes, '\x80');
    return out;
}

// A message function that drops every message, so makePlugIn and the load paths can report
// problems without anything waiting on a user.
void ignoreMessage(const char*, const char*) {}

// dir\name holding an empty name.x; its path.
std::string meshFolder(const TempDir& dir, const std::string& name)
{
    const std::string folder = dir.file(name);
    // The result is ignored: if the folder already exists, the files below are simply written into
    // it.
    CreateDirectoryA(folder.c_str(), nullptr);
    // Only the header line of an .x file: enough for a mesh path to exist and for texture names to
    // be resolved against its folder.
    writeFile(folder + "\\" + name + ".x", "xof 0303txt 0032\n");
    return folder;
}

// While alive, records the name of every file opened through gfl::File and the
// archive layer, and counts the archive layer's reads of its files.
class OpenedFiles {
public:
    // Clears the shared name list and read count, then installs the hooks. The archive base table
    // must be filled before it is copied, because the copy keeps every base function and only
    // swaps open and read for the recording wrappers.
    OpenedFiles()
    {
        names().clear();
        archiveReads() = 0;
        gfl::setFileOpenFunction(openFile);
        fill_win32_filefunc64A(&archiveBase());
        zlib_filefunc64_def functions = archiveBase();
        functions.zopen64_file = openArchive;
        functions.zread_file = readArchive;
        setArchiveFileFunctions(&functions);
    }
    // Passing nullptr hands both layers back their own functions, so hooks never outlive the test
    // that made them.
    ~OpenedFiles()
    {
        gfl::setFileOpenFunction(nullptr);
        setArchiveFileFunctions(nullptr);
    }
    // The hooks and the recorded data are process-wide statics. A copy would install and remove
    // them a second time, so only one live instance at a time makes sense.
    OpenedFiles(const OpenedFiles&) = delete;
    OpenedFiles& operator=(const OpenedFiles&) = delete;

    // A function-local static, so the list exists before the first hook call and is shared by
    // every instance and wrapper.
    static std::vector<std::string>& names()
    {
        static std::vector<std::string> opened;
        return opened;
    }
    static int& archiveReads()
    {
        // Counts read calls, not bytes, so a large read and a small one cost the same.
        static int reads;
        return reads;
    }

private:
    // The unhooked archive functions that the wrappers forward to; filled once per constructor by
    // fill_win32_filefunc64A.
    static zlib_filefunc64_def& archiveBase()
    {
        static zlib_filefunc64_def functions;
        return functions;
    }
    static HANDLE openFile(const char* name, DWORD access, DWORD share, DWORD disposition)
    {
        // Records the name before opening, so a failed open is recorded too.
        names().push_back(name);
        return CreateFileA(name, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    static voidpf ZCALLBACK openArchive(voidpf opaque, const void* name, int mode)
    {
        // The archive layer passes its name as an untyped pointer; the cast assumes a narrow
        // string, matching the A (narrow) variant of the base table.
        names().push_back(static_cast<const char*>(name));
        return archiveBase().zopen64_file(opaque, name, mode);
    }
    static uLong ZCALLBACK readArchive(voidpf opaque, voidpf stream, void* buffer, uLong size)
    {
        // Counted before forwarding, so a read that fails still counts.
        ++archiveReads();
        return archiveBase().zread_file(opaque, stream, buffer, size);
    }
};

// dir\cube.pin packed from dir\cube (cube.x, wood.bmp 2x2, an empty blank.bmp), with
// 4x4 images of both texture names beside the archive.
struct PackedCube {
    // dir must be declared before pin: members are built in declaration order, and pin's
    // initializer calls dir.file.
    TempDir dir;
    std::string pin = dir.file("cube.pin");
    PackedCube()
    {
        // makePlugIn may report through the message function; with it silenced, archive creation
        // cannot stop the test.
        setMessageFunction(ignoreMessage);
        const std::string folder = dir.file("cube");
        CreateDirectoryA(folder.c_str(), nullptr);
        writeFile(folder + "\\cube.x", "xof 0303txt 0032\n");
        writeFile(folder + "\\wood.bmp", bitmap(2, 2));
        // A zero-byte entry inside the archive, while the copy of the same name beside the archive
        // is a readable 4 x 4 image.
        writeFile(folder + "\\blank.bmp", "");
        REQUIRE(makePlugIn(folder.c_str()) == 1);
        // Written after the archive is packed, so these 4-wide copies exist only beside the
        // archive and never inside it.
        writeFile(dir.file("wood.bmp"), bitmap(4, 4));
        writeFile(dir.file("blank.bmp"), bitmap(4, 4));
    }
};

// shade goes into Diffuse.r, so tests can tell slots apart by that one value. Every other colour
// is distinct, which lets a test see whether Ambient was copied or replaced.
D3DXMATERIAL record(const char* textureName, float shade = 0.5f)
{
    D3DXMATERIAL material = {};
    material.MatD3D.Diffuse = {shade, 0.25f, 0.125f, 0.75f};
    material.MatD3D.Ambient = {0.9f, 0.8f, 0.7f, 0.6f};
    material.MatD3D.Specular = {0.1f, 0.2f, 0.3f, 0.4f};
    material.MatD3D.Emissive = {0.05f, 0.06f, 0.07f, 0.08f};
    material.MatD3D.Power = 12.0f;
    // The record only borrows the name: the string must outlive every use of the record. nullptr
    // stands for a material with no texture name.
    material.pTextureFilename = const_cast<char*>(textureName);
    return material;
}

// Width of the top mip level. Because PackedCube stores widths 2 and 4 under the same name, this
// value tells which source supplied the texture.
UINT textureWidth(IDirect3DTexture9* texture)
{
    D3DSURFACE_DESC desc = {};
    REQUIRE(texture != nullptr);
    REQUIRE(SUCCEEDED(texture->GetLevelDesc(0, &desc)));
    return desc.Width;
}

bool sameMaterial(const D3DMATERIAL9& a, const D3DMATERIAL9& b)
{
    // Compares every byte of the structure, so it checks Power and all four colours at once and
    // needs exact bit equality.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Exact float equality is intended: the values must be copied unchanged, not recomputed.
bool sameColour(const D3DCOLORVALUE& a, const D3DCOLORVALUE& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

IDirect3DBaseTexture9* stageTexture(IDirect3DDevice9* device)
{
    IDirect3DBaseTexture9* texture = nullptr;
    // GetTexture adds a reference to what it returns; it is released at once because the pointer
    // is only compared, never used.
    REQUIRE(SUCCEEDED(device->GetTexture(0, &texture)));
    if (texture)
        texture->Release();
    return texture;
}

D3DMATERIAL9 deviceMaterial(IDirect3DDevice9* device)
{
    D3DMATERIAL9 material = {};
    REQUIRE(SUCCEEDED(device->GetMaterial(&material)));
    return material;
}

D3DMATERIAL9 whiteDefault()
{
    D3DMATERIAL9 material = {};
    // White diffuse and ambient with zero alpha; specular, emissive and power stay zero from the
    // brace initialization.
    material.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
    material.Ambient = {1.0f, 1.0f, 1.0f, 0.0f};
    return material;
}
}

TEST_CASE("an archive entry of the texture's bare name wins over the file beside the archive")
{
    IDirect3DDevice9* device = TestDevice::get();
    REQUIRE(device != nullptr);
    PackedCube cube;
    LogCapture log;
    // A bare name, a name under a forward-slash folder, and an upper-case backslash path. All
    // three must reach the 2-wide archive entry, so the lookup drops the folder part and ignores
    // case.
    const D3DXMATERIAL records[] = {record("wood.bmp"), record("maps/wood.bmp"), record("MAPS\\WOOD.BMP")};
    Material material;
    REQUIRE(material.create(cube.pin, records, 3, device) == 1);
    REQUIRE(material.getCount() == 3u);
    for (unsigned i = 0; i < 3; ++i) {
        CAPTURE(records[i].pTextureFilename);
        CHECK(textureWidth(material.getTexture(i)) == 2u);
    }
    // The logged name is the bare name with its case kept: two records log the lower-case name and
    // the upper-case record logs its own spelling.
    CHECK(LogCapture::count("プラグインからテクスチャを読み込みました。wood.bmp") == 2);
    CHECK(LogCapture::count("プラグインからテクスチャを読み込みました。WOOD.BMP") == 1);
    // None of the three slots fell through to the later sources, so no resource or file lines may
    // appear.
    CHECK(LogCapture::countContaining("リソースから") == 0);
    CHECK(LogCapture::countContaining("ファイルから") == 0);
    CHECK(LogCapture::count("マテリアル作成。") == 1);
}

TEST_CASE("a zero-byte archive entry is a failed creation and the file beside the archive is taken")
{
    IDirect3DDevice9* device = TestDevice::get();
    REQUIRE(device != nullptr);
    PackedCube cube;
    LogCapture log;
    const D3DXMATERIAL records[] = {record("blank.bmp")};
    Material material;
    // create still succeeds when one source fails: the empty entry only moves this slot on to the
    // next source.
    REQUIRE(material.create(cube.pin, records, 1, device) == 1);
    CHECK(textureWidth(material.getTexture(0)) == 4u);
    // Each source in turn logs its own line: the plug-in entry fails to create, the resource
    // lookup fails, and the file beside the archive (width 4) succeeds.
    CHECK(LogCapture::count("プラグインからテクスチャの作成に失敗しました。blank.bmp") == 1);
    CHECK(LogCapture::count("リソースからテクスチャの読み込みに失敗しました。blank.bmp") == 1);
    CHECK(LogCapture::count("ファイルからテクスチャを読み込みました。" + cube.dir.file("blank.bmp")) == 1);
}

TEST_CASE("a mesh from an .x file finds its texture relative to the mesh's folder after the other sources")
{
    IDirect3DDevice9* device = TestDevice::get();
    REQUIRE(device != nullptr);
    TempDir dir;
    const std::string folder = dir.file("rock");
    CreateDirectoryA(folder.c_str(), nullptr);
    CreateDirectoryA((folder + "\\tex").c_str(), nullptr);
    const std::string mesh = folder + "\\rock.x";
    writeFile(mesh, "xof 0303txt 0032\n");
    writeFile(folder + "\\tex\\stone.bmp", bitmap(4, 4));
    LogCapture log;

    const D3DXMATERIAL records[] = {record("tex\\stone.bmp")};
    Material material;
    // With an .x mesh, opening its path as a plug-in fails first, then the resource lookup fails,
    // and only then is the name tried relative to the mesh's folder.
    REQUIRE(material.create(mesh, records, 1, device) == 1);
    CHECK(textureWidth(material.getTexture(0)) == 4u);
    // The resource line carries only the bare name, while the file line carries the folder plus
    // the full relative name with its subfolder.
    const std::vector<std::string> expected = {
        "テクスチャの読み込み用プラグインオープンに失敗しました。" + mesh,
        "リソースからテクスチャの読み込みに失敗しました。stone.bmp",
        "ファイルからテクスチャを読み込みました。" + folder + "\\tex\\stone.bmp",
    };
    std::vector<std::string> seen;
    // Only lines that mention textures are kept, so the comparison checks both the set of attempts
    // and their order.
    for (const std::string& line : LogCapture::lines())
        if (line.find("テクスチャ") != std::string::npos)
            seen.push_back(line);
    CHECK(seen == expected);
}

TEST_CASE("a texture found nowhere or not named leaves its slot empty and keeps the material")
{
    IDirect3DDevice9* device = TestDevice::get();
    REQUIRE(device != nullptr);
    PackedCube cube;
    LogCapture log;
    // A null name, an empty name and a name found nowhere, each with its own shade so that a
    // mix-up between slots would show in Diffuse.r.
    const D3DXMATERIAL records[] = {record(nullptr, 0.1f), record("", 0.2f), record("missing.bmp", 0.3f)};
    Material material;
    REQUIRE(material.create(cube.pin, records, 3, device) == 1);
    REQUIRE(material.getCount() == 3u);
    for (unsigned i = 0; i < 3; ++i) {
        CHECK(material.getTexture(i) == nullptr);
        // Each slot keeps its own record's colour even though it has no texture.
        CHECK(material.getMaterial(i).Diffuse.r == records[i].MatD3D.Diffuse.r);
    }
    // Only the missing name produces texture lines: one per source.
    CHECK(LogCapture::countContaining("テクスチャ") == 3);
    CHECK(LogCapture::count("プラグインからテクスチャの読み込みに失敗しました。missing.bmp") == 1);
    CHECK(LogCapture::count("リソースからテクスチャの読み込みに失敗しました。missing.bmp") == 1);
    CHECK(LogCapture::count("ファイルからテクスチャの読み込みに失敗しました。" + cube.dir.file("missing.bmp")) == 1);
}

TEST_CASE("materials take Ambient from Diffuse and the default material is white with zero alpha")
{
    IDirect3DDevice9* device = TestDevice::get();
    REQUIRE(device != nullptr);
    Material material;
    // The default material is available before any create and does not depend on the records
    // loaded later.
    CHECK(sameMaterial(material.getDefaultMaterial(), whiteDefault()));

    TempDir dir;
    const D3DXMATERIAL records[] = {record(nullptr, 0.5f), record(nullptr, 1.0f)};
    // none.x does not exist. With no texture names, create needs no file and still succeeds and
    // records the path.
    REQUIRE(material.create(dir.file("none.x"), records, 2, device) == 1);
    for (unsigned i = 0; i < 2; ++i) {
        const D3DMATERIAL9& made = material.getMaterial(i);
        const D3DMATERIAL9& loaded = records[i].MatD3D;
        CHECK(sameColour(made.Diffuse, loaded.Diffuse));
        // record gives Ambient its own values (0.9, 0.8, ...); matching Diffuse here shows create
        // overwrites Ambient with Diffuse.
        CHECK(sameColour(made.Ambient, loaded.Diffuse));
        CHECK(sameColour(made.Specular, loaded.Specular));
        CHECK(sameColour(made.Emissive, loaded.Emissive));
        CHECK(made.Power == loaded.Power);
    }
    CHECK(sameMaterial(material.getDefaultMaterial(), whiteDefault()));
    CHECK(material.getMeshPath() == dir.file("none.x"));
}

TEST_CASE("release frees the textures once however often it runs and create releases the previous set")
{
    IDirect3DDevice9* device = TestDevice::get();
    REQUIRE(device != nullptr);
    PackedCube cube;
    const D3DXMATERIAL records[] = {record("wood.bmp")};
    Material material;
    // The test adds its own reference to each texture, so its final Release returning 0 shows the
    // material's reference was dropped exactly once.
    REQUIRE(material.create(cube.pin, records, 1, device) == 1);
    IDirect3DTexture9* first = material.getTexture(0);
    REQUIRE(first != nullptr);
    first->AddRef();

    LogCapture log;
    // A second create on a live set releases the first set before loading, and logs the destroy
    // line once.
    REQUIRE(material.create(cube.pin, records, 1, device) == 1);
    CHECK(LogCapture::count("マテリアル破棄。") == 1);
    CHECK(first->Release() == 0);
    IDirect3DTexture9* second = material.getTexture(0);
    REQUIRE(second != nullptr);
    second->AddRef();

    LogCapture::clear();
    material.release();
    // The second release finds nothing left to free: it neither logs again nor releases the
    // texture a second time.
    material.release();
    CHECK_FALSE(material.isCreated());
    CHECK(LogCapture::count("マテリアル破棄。") == 1);
    CHECK(second->Release() == 0);
    // release frees the textures but keeps the slot count from the last create.
    CHECK(material.getCount() == 1u);
}

TEST_CASE("apply and its variants set the device material and stage-0 texture")
{
    IDirect3DDevice9* device = TestDevice::get();
    REQUIRE(device != nullptr);
    PackedCube cube;
    const D3DXMATERIAL records[] = {record("wood.bmp", 0.5f), record(nullptr, 0.75f)};
    Material material;
    REQUIRE(material.create(cube.pin, records, 2, device) == 1);
    IDirect3DBaseTexture9* wood = material.getTexture(0);
    REQUIRE(wood != nullptr);

    // apply sets both the device material and the stage-0 texture for the slot; slot 1 has no
    // texture, so applying it clears stage 0.
    material.apply(0);
    CHECK(sameMaterial(deviceMaterial(device), material.getMaterial(0)));
    CHECK(stageTexture(device) == wood);

    material.apply(1);
    CHECK(sameMaterial(deviceMaterial(device), material.getMaterial(1)));
    CHECK(stageTexture(device) == nullptr);

    material.apply(0);
    // applyDefault follows apply(0) to show that it also clears the texture that apply left on
    // stage 0.
    material.applyDefault();
    CHECK(sameMaterial(deviceMaterial(device), whiteDefault()));
    CHECK(stageTexture(device) == nullptr);

    material.apply(0);
    // clearTexture drops only the stage-0 texture and leaves the material that apply set.
    material.clearTexture();
    CHECK(sameMaterial(deviceMaterial(device), material.getMaterial(0)));
    CHECK(stageTexture(device) == nullptr);

    material.apply(1);
    // apply(0) leaves the wood texture bound, so applyWithoutTexture(1) must clear it while
    // setting slot 1's material.
    material.apply(0);
    CHECK(material.applyWithoutTexture(1) == D3D_OK);
    CHECK(sameMaterial(deviceMaterial(device), material.getMaterial(1)));
    CHECK(stageTexture(device) == nullptr);
}

TEST_CASE("each texture source works alone and loadTexture chains them for one slot")
{
    IDirect3DDevice9* device = TestDevice::get();
    REQUIRE(device != nullptr);
    PackedCube cube;
    const D3DXMATERIAL records[] = {record(nullptr), record(nullptr), record(nullptr)};
    Material material;
    // Every record has no texture name, so every slot starts empty and each loader call below is
    // the only thing that fills it.
    REQUIRE(material.create(cube.pin, records, 3, device) == 1);

    // The resource source does not supply this name: 0 is returned and the slot stays empty.
    CHECK(material.loadTextureFromResource("wood.bmp", 0) == 0);
    CHECK(material.getTexture(0) == nullptr);
    CHECK(material.loadTextureFromPlugIn("missing.bmp", 0) == 0);
    CHECK(material.loadTextureFromFile("missing.bmp", 0) == 0);
    CHECK(material.getTexture(0) == nullptr);
    REQUIRE(material.loadTextureFromPlugIn("wood.bmp", 0) == 1);
    CHECK(textureWidth(material.getTexture(0)) == 2u);
    // The file source resolves names beside the archive, so the same name yields the 4-wide copy
    // there.
    REQUIRE(material.loadTextureFromFile("wood.bmp", 1) == 1);
    CHECK(textureWidth(material.getTexture(1)) == 4u);

    // loadTexture returns 1 for a null, empty or missing name alike: its result does not say
    // whether a texture was found, only the slot does.
    CHECK(material.loadTexture(nullptr, 2) == 1);
    CHECK(material.loadTexture("", 2) == 1);
    CHECK(material.loadTexture("missing.bmp", 2) == 1);
    CHECK(material.getTexture(2) == nullptr);
    // The chain tries the plug-in first and strips the folder part, so this name yields the 2-wide
    // archive entry.
    REQUIRE(material.loadTexture("maps/wood.bmp", 2) == 1);
    IDirect3DTexture9* replaced = material.getTexture(2);
    CHECK(textureWidth(replaced) == 2u);

    // A new texture in an occupied slot releases the old one.
    replaced->AddRef();
    // The archive's blank.bmp is empty, so the chain falls through to the 4-wide file, and the
    // replaced texture is released.
    REQUIRE(material.loadTexture("blank.bmp", 2) == 1);
    CHECK(textureWidth(material.getTexture(2)) == 4u);
    CHECK(replaced->Release() == 0);
}

TEST_CASE("materials naming one texture share one texture made once, and releasing them frees it")
{
    IDirect3DDevice9* device = TestDevice::get();
    REQUIRE(device != nullptr);
    PackedCube cube;
    LogCapture log;
    const unsigned count = 3000;
    // 3000 records all naming wood.bmp except slot 1. Only two textures may be created, and the
    // archive entry may be read only once.
    std::vector<D3DXMATERIAL> records(count, record("wood.bmp"));
    records[1] = record("blank.bmp");
    std::unique_ptr<Material> material(new Material);
    REQUIRE(material->create(cube.pin, records.data(), count, device) == 1);
    // Created textures are counted per distinct name, not per slot: wood and blank make 2.
    CHECK(material->getCreatedTextureCount() == 2u);
    IDirect3DTexture9* wood = material->getTexture(0);
    REQUIRE(wood != nullptr);
    CHECK(material->getTexture(1) != wood);
    unsigned sharing = 0;
    for (unsigned i = 0; i < count; ++i)
        sharing += material->getTexture(i) == wood;
    // Every slot except slot 1 holds the same pointer: 3000 - 1 = 2999 slots share it.
    CHECK(sharing == count - 1);
    CHECK(LogCapture::count("プラグインからテクスチャを読み込みました。wood.bmp") == 1);
    // One reference per slot: once the set is gone, the test's own is the last.
    wood->AddRef();
    // Destroying the set drops every slot's reference, leaving only the one the test added.
    material.reset();
    CHECK(wood->Release() == 0);
}

TEST_CASE("a texture past the budget or unreadable is left out with its reason and the material stays")
{
    IDirect3DDevice9* device = TestDevice::get();
    REQUIRE(device != nullptr);
    TempDir dir;
    const std::string folder = meshFolder(dir, "ship");
    writeFile(folder + "\\small.bmp", bitmap(4, 4));
    writeFile(folder + "\\large.bmp", bitmap(16, 16));
    // A huge width over a few bytes of pixels, as a damaged plug-in may hold.
    std::string huge = bitmap(2, 2);
    // Writes 0x7FFFFFFF into the width field at byte 18 while the pixel bytes stay those of a 2 x
    // 2 image.
    huge.replace(18, 4, std::string("\xFF\xFF\xFF\x7F", 4));
    writeFile(folder + "\\huge.bmp", huge);
    LogCapture log;
    const D3DXMATERIAL records[] = {record("small.bmp"), record("large.bmp"), record("huge.bmp")};
    Material material;
    // Room for the 4 x 4 texture's levels (64 + 16 + 4 bytes) and not for the 16 x 16 one's.
    REQUIRE(material.create(folder + "\\ship.x", records, 3, device, TextureBudget(200)) == 1);
    CHECK(textureWidth(material.getTexture(0)) == 4u);
    CHECK(material.getTexture(1) == nullptr);
    CHECK(material.getTexture(2) == nullptr);
    // 84 bytes is what the 4 x 4 texture's levels cost. The 16 x 16 one would need 1024 bytes for
    // its first level alone, more than the 116 left, so it is refused without using any budget.
    CHECK(material.getBudget().used() == 84u);
    CHECK(LogCapture::count("テクスチャが読めません（テクスチャのメモリが上限を超える）。" + folder + "\\large.bmp")
          == 1);
    // The huge image is refused with an image-size reason before any texture is made; the file
    // source then logs its own failure for that path.
    CHECK(LogCapture::countContaining("テクスチャが読めません（画像が") == 1);
    CHECK(LogCapture::count("ファイルからテクスチャの読み込みに失敗しました。" + folder + "\\huge.bmp") == 1);
    CHECK(LogCapture::count("マテリアル作成。") == 1);
}

TEST_CASE("a plug-in entry stating a huge width is left out before the texture creator sees it")
{
    IDirect3DDevice9* device = TestDevice::get();
    REQUIRE(device != nullptr);
    setMessageFunction(ignoreMessage);
    TempDir dir;
    const std::string folder = meshFolder(dir, "trap");
    // Both widths are refused. The smaller one, 0x10000000, shows the check is not tied to the
    // signed maximum.
    for (DWORD width : {0x7FFFFFFFu, 0x10000000u}) {
        CAPTURE(width);
        std::string huge = bitmap(2, 2);
        // Copies the width in the machine's byte order, which on Windows matches the bitmap's
        // little-endian field.
        huge.replace(18, 4, std::string(reinterpret_cast<const char*>(&width), 4));
        writeFile(folder + "\\huge.bmp", huge);
        // Each pass repacks the folder, so the archive holds the current huge.bmp.
        REQUIRE(makePlugIn(folder.c_str()) == 1);
        LogCapture log;
        const D3DXMATERIAL records[] = {record("huge.bmp")};
        Material material;
        REQUIRE(material.create(dir.file("trap.pin"), records, 1, device) == 1);
        CHECK(material.getTexture(0) == nullptr);
        // Refused before creation: the texture count stays 0, so no texture of that size was ever
        // made.
        CHECK(material.getCreatedTextureCount() == 0u);
        CHECK(LogCapture::count("テクスチャが読めません（画像が大きすぎる）。huge.bmp") == 1);
        CHECK(LogCapture::count("プラグインからテクスチャの作成に失敗しました。huge.bmp") == 1);
    }
}

TEST_CASE("a texture name is used only inside the mesh's folder and nothing outside it is opened")
{
    IDirect3DDevice9* device = TestDevice::get();
    REQUIRE(device != nullptr);
    TempDir dir;
    const std::string folder = meshFolder(dir, "ship");
    CreateDirectoryA((folder + "\\maps").c_str(), nullptr);
    writeFile(folder + "\\maps\\wood.bmp", bitmap(2, 2));
    // Readable images just outside the folder, which no name may reach.
    writeFile(dir.file("outside.bmp"), bitmap(4, 4));
    // Kept as a named string so its c_str pointer stays valid for as long as the refused table is
    // used.
    const std::string absolute = dir.file("outside.bmp");
    const struct {
        const char* name;
        // The reason expected in the refusal line: a path leading out of the folder, a path
        // starting at a drive or root, or a device name.
        const char* reason;
    } refused[] = {
        {"..\\outside.bmp", "フォルダの外を指す"},
        {"maps\\..\\..\\outside.bmp", "フォルダの外を指す"},
        {"maps/../../outside.bmp", "フォルダの外を指す"},
        {absolute.c_str(), "ドライブやルートから始まる"},
        {"\\\\198.51.100.7\\share\\a.bmp", "ドライブやルートから始まる"},
        {"\\\\.\\pipe\\probe", "ドライブやルートから始まる"},
        {"C:\\windows\\win.ini", "ドライブやルートから始まる"},
        {"CON", "デバイス名"},
        {"maps\\nul.bmp", "デバイス名"},
    };
    std::vector<D3DXMATERIAL> records = {record("maps\\wood.bmp")};
    for (const auto& r : refused)
        records.push_back(record(r.name));

    LogCapture log;
    // Hooks are installed after the files are written, so only opens made by create are recorded.
    OpenedFiles opened;
    Material material;
    REQUIRE(material.create(folder + "\\ship.x", records.data(), unsigned(records.size()), device) == 1);
    CHECK(textureWidth(material.getTexture(0)) == 2u);
    for (size_t i = 0; i < std::size(refused); ++i) {
        CAPTURE(refused[i].name);
        CHECK(material.getTexture(unsigned(i + 1)) == nullptr);
        CHECK(LogCapture::count(std::string("テクスチャ名が使えません（") + refused[i].reason + "）。" + refused[i].name)
              == 1);
        // Each refused name still reaches the file source and is logged as failed there under the
        // name as given, not as a resolved path.
        CHECK(LogCapture::count(std::string("ファイルからテクスチャの読み込みに失敗しました。") + refused[i].name) == 1);
    }
    CHECK(LogCapture::countContaining("ファイルからテクスチャを読み込みました。") == 1);
    for (const std::string& name : OpenedFiles::names()) {
        CAPTURE(name);
        // Every recorded open, including the mesh path tried as a plug-in, must lie inside the
        // mesh's folder with a separator after it.
        CHECK(name.compare(0, folder.size() + 1, folder + "\\") == 0);
    }
    // Guards the loop above: with no recorded opens it would pass without checking anything.
    CHECK_FALSE(OpenedFiles::names().empty());
}

TEST_CASE("a load's textures open the plug-in once, and a name costs one lookup however many entries there are")
{
    IDirect3DDevice9* device = TestDevice::get();
    REQUIRE(device != nullptr);
    setMessageFunction(ignoreMessage);
    TempDir dir;
    const std::string folder = meshFolder(dir, "crowd");
    const std::string image = bitmap(1, 1);
    char name[32];
    // 1200 one-pixel images spread over three subfolders, named t0000 to t1199 in lower case.
    for (int sub = 0; sub < 3; ++sub) {
        const std::string subfolder = folder + "\\s" + std::to_string(sub);
        CreateDirectoryA(subfolder.c_str(), nullptr);
        for (int i = 0; i < 400; ++i) {
            std::snprintf(name, sizeof name, "\\t%04d.bmp", sub * 400 + i);
            writeFile(subfolder + name, image);
        }
    }
    // The same name twice: the first in the directory is the one taken.
    writeFile(folder + "\\s0\\twice.bmp", bitmap(2, 2));
    writeFile(folder + "\\s2\\twice.bmp", bitmap(4, 4));
    REQUIRE(makePlugIn(folder.c_str()) == 1);
    const std::string pin = dir.file("crowd.pin");

    // Reads of the archive and opens of it for a create of materials naming these.
    auto load = [&](const std::vector<std::string>& textures, Material& material) {
        std::vector<D3DXMATERIAL> records;
        for (const std::string& texture : textures)
            records.push_back(record(texture.c_str()));
        LogCapture log;
        OpenedFiles opened;
        REQUIRE(material.create(pin, records.data(), unsigned(records.size()), device) == 1);
        CHECK(std::count(OpenedFiles::names().begin(), OpenedFiles::names().end(), pin) == 1);
        CHECK(LogCapture::count("プラグインファイル " + pin) == 1);
        return OpenedFiles::archiveReads();
    };
    std::vector<std::string> missing, found;
    for (int i = 0; i < 40; ++i) {
        missing.push_back("m" + std::to_string(i) + ".bmp");
        // Upper-case names in descending steps of 29: i = 0 gives T1199.BMP, i = 39 gives
        // T0068.BMP. Each differs in case and folder from the stored entry, so each is found only
        // by a bare, case-blind lookup.
        std::snprintf(name, sizeof name, "T%04d.BMP", 1199 - 29 * i);
        found.push_back(name);
    }
    Material material;
    const int oneMissing = load({missing[0]}, material);
    // Forty missing names cost the same reads as one, so a failed lookup reads nothing from the
    // archive beyond its directory.
    CHECK(load(missing, material) == oneMissing);
    const int foundReads = load(found, material);
    for (unsigned i = 0; i < found.size(); ++i)
        CHECK(textureWidth(material.getTexture(i)) == 1u);
    // Each entry found is its central header, local header and data: a few reads.
    CHECK(foundReads - oneMissing <= 3 * int(found.size()));
    PlugInReader reader;
    std::vector<char> first;
    REQUIRE(reader.open(pin.c_str()) == 1);
    // PlugInReader's own choice among the duplicates sets the expectation, so Material must pick
    // the same entry as the reader.
    REQUIRE(reader.readFile("twice.bmp", first) == 1);
    load({"twice.bmp"}, material);
    // The two copies differ in size (70 bytes for 2 x 2, 102 for 4 x 4), so the size of the entry
    // read tells which one was taken.
    CHECK(textureWidth(material.getTexture(0)) == (first.size() == bitmap(2, 2).size() ? 2u : 4u));
}

TEST_CASE("images read in vain stop being read once they reach the budget's share, from the plug-in and from files")
{
    IDirect3DDevice9* device = TestDevice::get();
    REQUIRE(device != nullptr);
    setMessageFunction(ignoreMessage);
    TempDir dir;
    const std::string folder = meshFolder(dir, "junk");
    // Images no reader takes, 1,000 bytes each, and a good one.
    const std::string junk = "BM" + std::string(998, '\x7F');
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp", "d.bmp"})
        writeFile(folder + "\\" + name, junk);
    writeFile(folder + "\\good.bmp", bitmap(1, 1));
    REQUIRE(makePlugIn(folder.c_str()) == 1);

    // The same files through both sources: the archive, and the folder of an .x mesh.
    const std::string sources[] = {dir.file("junk.pin"), folder + "\\junk.x"};
    for (const std::string& mesh : sources) {
        CAPTURE(mesh);
        LogCapture log;
        const D3DXMATERIAL records[] = {record("a.bmp"), record("b.bmp"), record("c.bmp"), record("d.bmp"),
                                        record("good.bmp")};
        Material material;
        // Two and a half of the junk images may be read in vain: the third
        // passes that share, and nothing after it is read, not even a good image.
        REQUIRE(material.create(mesh, records, 5, device, TextureBudget(TextureBudget::kMaxTotalBytes, 2500)) == 1);
        CHECK(material.getBudget().wasted() == 3000u);
        CHECK(LogCapture::countContaining("テクスチャが読めません（読み捨てた画像のデータが多すぎる）。") == 2);
        // The plug-in source logs bare names; the file source logs the full path.
        const std::string d = mesh == sources[0] ? "d.bmp" : folder + "\\d.bmp";
        CHECK(LogCapture::count("テクスチャが読めません（読み捨てた画像のデータが多すぎる）。" + d) == 1);
        CHECK(material.getTexture(4) == nullptr);
    }
    LogCapture log;
    const D3DXMATERIAL records[] = {record("a.bmp"), record("good.bmp")};
    Material material;
    // With the default budget, one junk image does not reach the waste share, so good.bmp still
    // loads.
    REQUIRE(material.create(dir.file("junk.pin"), records, 2, device) == 1);
    CHECK(textureWidth(material.getTexture(1)) == 1u);

    // An image decoded and then refused counts its pixels too, four bytes each.
    std::string cut = pngImage(100, 100);
    // The image is cut to its first 33 bytes. The test expects it to be decoded as 100 x 100 and
    // then refused.
    cut.resize(33);
    writeFile(folder + "\\cut.png", cut);
    const D3DXMATERIAL cutRecord[] = {record("cut.png")};
    REQUIRE(material.create(folder + "\\junk.x", cutRecord, 1, device) == 1);
    CHECK(material.getTexture(0) == nullptr);
    // The 33 bytes read plus 4 bytes per decoded pixel: 33 + 4 x 10000 = 40033. The budget is
    // fresh for this create, since none was passed.
    CHECK(material.getBudget().wasted() == 33u + 4u * 10000u);
}
