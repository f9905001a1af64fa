#pragma once

#include <cstddef>
#include <map>
#include <string>

// What an object of a template is to the mesh loaders, told by the template's GUID.
enum class XKind : unsigned char {
    kOther, // known to the parser, never read into a mesh
    kFrame,
    kMatrix,
    kMesh,
    kNormals,
    kTextureCoords,
    kVertexColors,
    kMaterialList,
    kMaterial,
    kTextureName,
};

// The templates a body may use, by name (ASCII letters compared regardless of
// case): those the loader knows without a declaration, then the body's own
// declarations. A name keeps the first GUID it was declared with.
class XTemplateNames {
public:
    XTemplateNames();

    // guid: the 16 bytes of the declaration's GUID.
    void declare(const char* name, size_t size, const char* guid);
    // False when no template of that name is known.
    bool find(const char* name, size_t size, XKind& kind) const;
    // Name bytes compared by the lookups so far.
    size_t getSteps() const { return steps_; }

private:
    std::map<std::string, XKind> kinds_;
    // The last name found, as written: objects of one template often follow
    // each other, and a name once found keeps its kind.
    mutable std::string lastFound_;
    mutable XKind lastKind_ = XKind::kOther;
    mutable size_t steps_ = 0;
};
