#pragma once

#include "LoadCost.h"

class CompressedBodyCheck;

#include <cstddef>
#include <cstdint>
#include <vector>

// The bytes the platform's .x parser is given for one mesh source, rebuilt from
// the source's own bytes: a compressed body inflated (and checked), the body read
// whole (XBodyReader), then only the objects the mesh loaders read written anew
// (XBodyWriter) as a binary body with 4-byte floats, after the editor's own
// declarations of their templates. Nothing of the body's own structure (names,
// references, declarations, encoding) reaches the parser, and what the body
// holds decides how the mesh is loaded.
class XFileBytes {
public:
    enum Result { kReady, kDamagedCompression, kUnreadable };

    Result prepare(const void* data, size_t size);
    // Why the last prepare failed, for the log.
    const char* getFailure() const { return failure_; }

    const char* data() const { return bytes_.data(); }
    size_t size() const { return bytes_.size(); }
    unsigned getMeshCount() const { return meshCount_; }
    // The triangles of every mesh loaded, a polygon of n corners giving n - 2.
    uint64_t getFaceCount() const { return faceCount_; }
    // Tokens read, names compared, objects and values written.
    uint64_t getSteps() const { return steps_; }
    // A mesh sits under two or more frames whose matrices are not the identity.
    bool hasNestedTransforms() const { return nestedTransforms_; }
    unsigned getRepairedLists() const { return repairedLists_; }
    // What loading the rebuilt bytes costs, as far as it was counted.
    const LoadCostFigures& getCost() const { return cost_; }

private:
    Result prepareBody(const char* header, size_t size);
    Result assemble(const char* body, size_t bodySize, bool binary, bool doubles, CompressedBodyCheck* inflating);
    Result fail(Result result, const char* what);

    std::vector<char> bytes_;
    const char* failure_ = "";
    unsigned meshCount_ = 0;
    uint64_t faceCount_ = 0;
    uint64_t steps_ = 0;
    bool nestedTransforms_ = false;
    unsigned repairedLists_ = 0;
    LoadCostFigures cost_;
};
