#pragma once

#include "XBodyReader.h"

#include <cstdint>
#include <string>
#include <vector>

// Writes what the mesh loaders read of a body, and nothing else, as binary
// tokens in one form: the meshes, and the frames with a mesh below them, at
// the top level, each such frame's matrices, frames and meshes, each mesh's
// normals, texture coordinates, vertex colours and material lists, their
// materials and texture names. Every object is unnamed and every reference is
// replaced by the object it names, so the
// parser meets no name, no reference and no declaration of the body; values go
// as integer and float lists of 4-byte words, none empty. A one-index material
// list is given that index for every face. The parser's own limits (nesting,
// objects, children, vertices, string length, output size) are checked as the
// bytes are written, before any of them reaches it. Meshes, their faces and
// vertices and which frames transform are counted on the tree as written: an
// object referred to counts once for each place it is written.
class XBodyWriter {
public:
    XBodyWriter(const XBodyReader& body, std::vector<char>& out, size_t outputLimit);
    XBodyWriter(const XBodyWriter&) = delete;
    XBodyWriter& operator=(const XBodyWriter&) = delete;

    // Appends the objects to out; false (getFailure()) when a limit is passed.
    bool write();
    const char* getFailure() const { return failure_; }

    // Meshes as the loaders meet them: a mesh written once for each place it is referenced from.
    unsigned getMeshCount() const { return meshCount_; }
    uint64_t getFaceCount() const { return faceCount_; }
    // A mesh sits under two or more frames whose matrices are not the identity.
    bool hasNestedTransforms() const { return nestedTransforms_; }
    unsigned getRepairedLists() const { return repairedLists_; }
    // Objects and values written.
    uint64_t getSteps() const { return steps_; }

private:
    // An object being written: its place among its children, and the
    // transforming frames from the top down to it (two at most).
    struct Step {
        uint32_t object;
        uint32_t at;
        unsigned char moving;
    };

    void linkKept();
    void markMeshesBelow(const std::vector<uint32_t>& readAt, const std::vector<uint32_t>& read);
    bool transforms(uint32_t frame) const;
    bool writeTop(uint32_t top);
    bool enter(uint32_t object, unsigned char moving);
    bool checkMesh(const XLayoutInfo& info, unsigned char moving);
    bool writeHead(uint32_t object);
    bool writeValues(const XObject& object);
    bool writeMaterialList(uint32_t object);
    bool writeText(const XObject& texture);
    const XLayoutInfo& infoOf(const XObject& object) const;
    void putName(const char* name);
    void putToken(uint16_t code);
    void putList(uint16_t code, const uint32_t* words, size_t count);
    bool room(uint64_t bytes);
    bool fail(const char* what);

    const XBodyReader& body_;
    std::vector<char>& out_;
    size_t outputLimit_;
    const char* failure_ = nullptr;
    std::vector<uint32_t> keptAt_; // kept_[keptAt_[o] .. keptAt_[o + 1]): what o's loader reads below it
    std::vector<uint32_t> kept_;
    std::vector<unsigned char> meshBelow_; // a mesh, or a frame with a mesh below it
    std::vector<Step> path_;
    std::vector<unsigned char> onPath_;
    uint32_t topObjects_ = 0;
    uint32_t subObjects_ = 0;
    uint32_t textBytes_ = 0;
    uint64_t vertices_ = 0;
    unsigned meshCount_ = 0;
    uint64_t faceCount_ = 0;
    bool nestedTransforms_ = false;
    unsigned repairedLists_ = 0;
    uint64_t steps_ = 0;
};
