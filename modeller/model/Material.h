#pragma once

#include "texture/TextureArchive.h"
#include "texture/TextureBudget.h"

#include <d3dx9.h>

#include <memory>
#include <string>
#include <vector>

// The mesh's materials as set on the device, at most one texture each, and a
// fixed white default material for the unfilled-face wireframe. Every image is
// read by the editor's texture reader and made from the editor's own file; a
// texture name shared by several materials is made once and shared by them.
class Material {
public:
    Material();
    ~Material();
    Material(const Material&) = delete;
    Material& operator=(const Material&) = delete;

    // Always 1. Textures are taken from the plug-in archive at meshPath, a
    // resource of the program, or a file beside meshPath, in that order, within
    // the budget (the default one when none is given).
    int create(const std::string& meshPath, const D3DXMATERIAL* materials, unsigned count, IDirect3DDevice9* device);
    int create(const std::string& meshPath, const D3DXMATERIAL* materials, unsigned count, IDirect3DDevice9* device,
               const TextureBudget& budget);
    void release();

    // The index must be below the count.
    void apply(unsigned index);
    void applyDefault();
    HRESULT applyWithoutTexture(unsigned index);
    void clearTexture();

    // Each stores a created texture in slot index; 1 on success, 0 on failure.
    int loadTextureFromPlugIn(const char* name, unsigned index);
    int loadTextureFromResource(const char* name, unsigned index);
    int loadTextureFromFile(const char* name, unsigned index);
    // All three sources in order; always 1.
    int loadTexture(const char* name, unsigned index);

    unsigned getCount() const { return count_; }
    const D3DMATERIAL9& getMaterial(unsigned index) const { return materials_[index]; }
    IDirect3DTexture9* getTexture(unsigned index) const { return textures_[index]; }
    const D3DMATERIAL9& getDefaultMaterial() const { return defaultMaterial_; }
    const std::string& getMeshPath() const { return meshPath_; }
    bool isCreated() const { return materials_ != nullptr; }
    // Textures made by the last create, each once however many materials share it.
    unsigned getCreatedTextureCount() const { return createdTextures_; }
    const TextureBudget& getBudget() const { return budget_; }

private:
    void storeTexture(unsigned index, IDirect3DTexture9* texture);
    void shareTexture(unsigned index, unsigned from);
    // A texture from an image's bytes through the reader; null, with the
    // reason logged, when it is left out.
    IDirect3DTexture9* createTexture(const std::vector<char>& bytes, const char* name);
    // An image left out: what reading it took counts toward what the budget
    // lets be read in vain, and a reason given is logged.
    void leaveOut(const std::string& reason, const char* name, unsigned long long work);
    // The path of a texture file inside the mesh's folder; false, with the
    // reason logged, for a name that would lead elsewhere.
    bool texturePathInFolder(const char* name, std::string& path) const;

    std::string meshPath_;
    IDirect3DDevice9* device_ = nullptr;
    unsigned count_ = 0;
    std::unique_ptr<D3DMATERIAL9[]> materials_;
    std::unique_ptr<IDirect3DTexture9*[]> textures_;
    D3DMATERIAL9 defaultMaterial_;
    TextureBudget budget_;
    // The plug-in of the textures while a create runs, so that it is opened once.
    std::unique_ptr<TextureArchive> archive_;
    unsigned createdTextures_ = 0;
};
