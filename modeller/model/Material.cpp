/*
 * Builds the device-side copy of a mesh's material list: each D3DXMATERIAL becomes a D3DMATERIAL9
 * whose ambient is its diffuse. Each distinct texture name gets one texture, tried first from the
 * plug-in archive at the mesh path, then from a program resource, then from a file in the mesh's
 * folder. A create opens the archive once into archive_ and drops it at the end, so a loader
 * called outside create opens its own. Every image read counts against budget_: kept textures
 * through hold, left-out ones through waste. Each slot owns one texture reference, and release
 * frees them all.
 */
#include "Material.h"

#include "ComRef.h"
#include "FileBytes.h"
#include "gfl/Logger.h"
#include "gfl/NameCheck.h"
#include "gfl/Path.h"
#include "texture/TextureReader.h"

#include <map>
#include <new>

namespace {
// The last component of a texture name: maps/wood.bmp gives wood.bmp.
std::string bareFileName(const char* name)
{
    std::string bare;
    gfl::Path(name).getFileName(bare);
    return bare;
}

// Gives the log text for a rejected texture name. It returns null only for kNone, which
// texturePathInFolder takes as acceptance, and a generic text for any value not listed.
const char* nameProblemText(gfl::NameProblem problem)
{
    switch (problem) {
    case gfl::NameProblem::kNone: return nullptr;
    case gfl::NameProblem::kEmpty: return "名前が空";
    case gfl::NameProblem::kTooLong: return "名前が長すぎる";
    case gfl::NameProblem::kAbsolute: return "ドライブやルートから始まる";
    case gfl::NameProblem::kBadCharacter: return "使えない文字がある";
    case gfl::NameProblem::kDeviceName: return "デバイス名";
    case gfl::NameProblem::kDotOrSpaceEnd: return "点か空白で終わる";
    case gfl::NameProblem::kLeavesFolder: return "フォルダの外を指す";
    }
    return "使えない名前";
}

}

// The default material is white in diffuse and ambient; every other field, alpha included, stays
// zero.
Material::Material()
{
    ZeroMemory(&defaultMaterial_, sizeof defaultMaterial_);
    defaultMaterial_.Diffuse.r = defaultMaterial_.Diffuse.g = defaultMaterial_.Diffuse.b = 1.0f;
    defaultMaterial_.Ambient.r = defaultMaterial_.Ambient.g = defaultMaterial_.Ambient.b = 1.0f;
}

Material::~Material()
{
    release();
}

int Material::create(const std::string& meshPath, const D3DXMATERIAL* materials, unsigned count,
                     IDirect3DDevice9* device)
{
    return create(meshPath, materials, count, device, TextureBudget());
}

int Material::create(const std::string& meshPath, const D3DXMATERIAL* materials, unsigned count,
                     IDirect3DDevice9* device, const TextureBudget& budget)
{
    // Release comes first so that a second create frees the earlier arrays and texture references.
    // The texture counter restarts because it reports only this create.
    release();
    budget_ = budget;
    createdTextures_ = 0;
    meshPath_ = meshPath;
    device_ = device;
    count_ = count;

    // Both arrays or neither: a failed second allocation frees the first.
    std::unique_ptr<D3DMATERIAL9[]> newMaterials(new D3DMATERIAL9[count]);
    std::unique_ptr<IDirect3DTexture9*[]> newTextures(new IDirect3DTexture9*[count]());
    materials_ = std::move(newMaterials);
    textures_ = std::move(newTextures);

    // The first material of each texture name; later ones share its texture.
    std::map<std::string, unsigned> firstOfName;
    // Opened once for the whole loop and reused by loadTextureFromPlugIn, then reset after the
    // loop so that the archive is not kept between creates.
    archive_.reset(new TextureArchive(meshPath_));
    for (unsigned i = 0; i < count; ++i) {
        materials_[i] = materials[i].MatD3D;
        // Ambient takes the diffuse colour, so ambient light shows each material in its diffuse
        // colour.
        materials_[i].Ambient = materials_[i].Diffuse;
        const char* name = materials[i].pTextureFilename;
        // A material without a texture name keeps a null slot, since the texture array was
        // value-initialised to nulls.
        if (!name || !name[0])
            continue;
        // The key is the full name as written. Names a, b, a load slots 0 and 1, and slot 2 shares
        // slot 0's texture. maps/a.bmp and a.bmp are different keys, although both look up a.bmp
        // in the archive.
        const auto first = firstOfName.emplace(name, i);
        if (first.second)
            loadTexture(name, i);
        else
            shareTexture(i, first.first->second);
    }
    archive_.reset();
    Logger::getInstance().print(3, "マテリアル作成。");
    return 1;
}

void Material::release()
{
    archive_.reset();
    // Each texture slot is released once below, which balances the AddRef that shareTexture makes
    // for every shared slot.
    if (materials_) {
        materials_.reset();
        Logger::getInstance().print(3, "マテリアル破棄。");
    }
    if (textures_) {
        for (unsigned i = 0; i < count_; ++i)
            releaseInterface(textures_[i]);
        textures_.reset();
    }
}

// Needs a prior create, because materials_, textures_ and device_ are used as they stand.
void Material::apply(unsigned index)
{
    device_->SetMaterial(&materials_[index]);
    device_->SetTexture(0, textures_[index]);
}

void Material::applyDefault()
{
    device_->SetMaterial(&defaultMaterial_);
    device_->SetTexture(0, nullptr);
}

// Sets the same material as apply but gives stage 0 no texture; the result returned is
// SetTexture's.
HRESULT Material::applyWithoutTexture(unsigned index)
{
    device_->SetMaterial(&materials_[index]);
    return device_->SetTexture(0, nullptr);
}

void Material::clearTexture()
{
    device_->SetTexture(0, nullptr);
}

// The slot takes over the one reference passed in and releases whatever it held before, so
// reloading a slot does not keep the old texture.
void Material::storeTexture(unsigned index, IDirect3DTexture9* texture)
{
    releaseInterface(textures_[index]);
    textures_[index] = texture;
}

// The AddRef gives the sharing slot its own reference, so release can free each slot once. A first
// slot whose load failed is null, and the sharer stays null without another attempt.
void Material::shareTexture(unsigned index, unsigned from)
{
    if (textures_[from])
        textures_[from]->AddRef();
    storeTexture(index, textures_[from]);
}

IDirect3DTexture9* Material::createTexture(const std::vector<char>& bytes, const char* name)
{
    TextureImage image;
    std::string reason;
    // The reader checks the bytes against budget_ and yields image.file, the bytes handed to D3DX,
    // and image.memory, charged by hold only once the texture exists. A refusal charges the bytes
    // read plus the decoded pixels times kWastedBytesPerPixel: 1,000 bytes with 256 decoded pixels
    // waste 1,000 + 256 × kWastedBytesPerPixel.
    if (!TextureReader::read(bytes.data(), bytes.size(), budget_, image, reason)) {
        leaveOut(reason, name, bytes.size() + image.decoded * TextureBudget::kWastedBytesPerPixel);
        return nullptr;
    }
    IDirect3DTexture9* texture = nullptr;
    // A D3DX failure passes an empty reason, so only the caller's own line is logged.
    if (FAILED(D3DXCreateTextureFromFileInMemory(device_, image.file.data(), UINT(image.file.size()), &texture))) {
        leaveOut("", name, bytes.size() + image.decoded * TextureBudget::kWastedBytesPerPixel);
        return nullptr;
    }
    budget_.hold(image.memory);
    // Counted only here, so a texture shared by several slots counts once and a resource texture
    // never counts.
    ++createdTextures_;
    return texture;
}

void Material::leaveOut(const std::string& reason, const char* name, unsigned long long work)
{
    // The work is charged even when no reason is given and nothing is logged.
    budget_.waste(work);
    if (!reason.empty())
        Logger::getInstance().print(2, "テクスチャが読めません（%s）。%s", reason.c_str(), name);
}

// A null or empty name succeeds with nothing loaded. Each source is tried only after the one
// before it fails. If the file source fails too, the slot stays null and the result is still 1.
int Material::loadTexture(const char* name, unsigned index)
{
    if (!name || !name[0])
        return 1;
    if (!loadTextureFromPlugIn(name, index) && !loadTextureFromResource(name, index))
        loadTextureFromFile(name, index);
    return 1;
}

int Material::loadTextureFromPlugIn(const char* name, unsigned index)
{
    Logger& log = Logger::getInstance();
    // Uses the archive of the running create; otherwise it opens one for this call only.
    std::unique_ptr<TextureArchive> own;
    if (!archive_)
        own.reset(new TextureArchive(meshPath_));
    TextureArchive& archive = archive_ ? *archive_ : *own;
    // A failed open is logged for each texture, and the name then passes to the resource source.
    if (!archive.isOpen()) {
        log.print(2, "テクスチャの読み込み用プラグインオープンに失敗しました。%s", meshPath_.c_str());
        return 0;
    }
    // Folders in the name are dropped for the archive lookup.
    const std::string bare = bareFileName(name);
    std::vector<char> data;
    std::string reason;
    // readFile gets budget_ so that it can refuse an entry. Whatever data it filled is charged as
    // wasted work.
    if (!archive.readFile(bare.c_str(), budget_, data, reason)) {
        leaveOut(reason, bare.c_str(), data.size());
        log.print(2, "プラグインからテクスチャの読み込みに失敗しました。%s", bare.c_str());
        return 0;
    }
    IDirect3DTexture9* texture = createTexture(data, bare.c_str());
    if (!texture) {
        log.print(2, "プラグインからテクスチャの作成に失敗しました。%s", bare.c_str());
        return 0;
    }
    storeTexture(index, texture);
    log.print(3, "プラグインからテクスチャを読み込みました。%s", bare.c_str());
    return 1;
}

int Material::loadTextureFromResource(const char* name, unsigned index)
{
    Logger& log = Logger::getInstance();
    const std::string bare = bareFileName(name);
    IDirect3DTexture9* texture = nullptr;
    // The resource is looked up by the bare file name in the program's own module and is not
    // charged to budget_.
    if (FAILED(D3DXCreateTextureFromResourceA(device_, GetModuleHandleA(nullptr), bare.c_str(), &texture))) {
        log.print(2, "リソースからテクスチャの読み込みに失敗しました。%s", bare.c_str());
        return 0;
    }
    storeTexture(index, texture);
    log.print(3, "リソースからテクスチャを読み込みました。%s", bare.c_str());
    return 1;
}

int Material::loadTextureFromFile(const char* name, unsigned index)
{
    Logger& log = Logger::getInstance();
    std::string path;
    // A name that would lead outside the mesh folder is refused before any file access; path then
    // holds the raw name for the log.
    if (!texturePathInFolder(name, path)) {
        log.print(2, "ファイルからテクスチャの読み込みに失敗しました。%s", path.c_str());
        return 0;
    }
    std::vector<char> data;
    // Passed as maxSize, so a larger file is refused without being read.
    const unsigned long long allowance = budget_.readAllowance();
    const FileBytes read = readFileBytes(path, allowance, data);
    if (read != FileBytes::kRead)
        leaveOut(read == FileBytes::kTooLarge ? budget_.readRefusal(allowance + 1) : "", path.c_str(), data.size());
    IDirect3DTexture9* texture = read == FileBytes::kRead ? createTexture(data, path.c_str()) : nullptr;
    if (!texture) {
        log.print(2, "ファイルからテクスチャの読み込みに失敗しました。%s", path.c_str());
        return 0;
    }
    storeTexture(index, texture);
    log.print(3, "ファイルからテクスチャを読み込みました。%s", path.c_str());
    return 1;
}

bool Material::texturePathInFolder(const char* name, std::string& path) const
{
    // checkNameInFolder judges the name alone. Only an accepted name is joined to the mesh's
    // folder, and a failed toParent or combine is reported as too long. For example, models\car.x
    // with tex\wood.bmp gives models\tex\wood.bmp.
    const char* problem = nameProblemText(gfl::checkNameInFolder(name));
    gfl::Path combined(meshPath_);
    if (!problem && (FAILED(combined.toParent()) || FAILED(combined.combine(name))))
        problem = nameProblemText(gfl::NameProblem::kTooLong);
    if (problem) {
        Logger::getInstance().print(2, "テクスチャ名が使えません（%s）。%s", problem, name);
        path = name;
        return false;
    }
    path = combined.c_str();
    return true;
}
