#pragma once

#include "XNameIndex.h"

#include <cstddef>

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
    // Name bytes hashed and compared by the lookups so far.
    uint64_t getSteps() const { return names_.getSteps(); }

private:
    XNameIndex names_{true}; // the kind of each name
};
