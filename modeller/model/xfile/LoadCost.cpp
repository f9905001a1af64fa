#include "LoadCost.h"

#include "modeller/model/LittleEndian.h"
#include "XNameIndex.h"
#include "XParserLimits.h"
#include "XTokenizer.h"

#include <algorithm>
#include <cstring>
#include <float.h>

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;

enum Kind : uint8_t { kOther, kFrame, kMatrix, kMesh, kNormals, kMaterialList, kTextureName };

Kind kindOf(const char* name, size_t size)
{
    struct Named {
        const char* name;
        Kind kind;
    };
    static const Named kNames[] = {{"Frame", kFrame},
                                   {"FrameTransformMatrix", kMatrix},
                                   {"Mesh", kMesh},
                                   {"MeshNormals", kNormals},
                                   {"MeshMaterialList", kMaterialList},
                                   {"TextureFilename", kTextureName}};
    for (const Named& named : kNames) {
        if (std::strlen(named.name) == size && std::memcmp(named.name, name, size) == 0)
            return named.kind;
    }
    return kOther;
}

bool isFinite(uint32_t bits)
{
    return (bits & 0x7F800000u) != 0x7F800000u;
}

float floatOf(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// Equal floats give equal bits: -0 is 0.
uint32_t bitsOf(float value)
{
    if (value == 0.0f)
        return 0;
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// Triangle corners of one polygon, as the loader fans it from its first corner.
void addCorners(const uint32_t* polygon, uint32_t n, uint32_t* corners)
{
    corners[polygon[0]] += n - 2;
    corners[polygon[1]] += 1;
    corners[polygon[n - 1]] += 1;
    for (uint32_t k = 2; k + 1 < n; ++k)
        corners[polygon[k]] += 2;
}

// One operation of single precision, stored as a float.
float single(float value)
{
    volatile float stored = value;
    return stored;
}

// world = local x parent, as the platform's matrix product works it.
void multiply(const float* local, const float* parent, float* out)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = single(local[i * 4] * parent[j]);
            for (int k = 1; k < 4; ++k)
                sum = single(sum + single(local[i * 4 + k] * parent[k * 4 + j]));
            out[i * 4 + j] = sum;
        }
}

// x * m[at] + y * m[at + 4] + z * m[at + 8] + m[at + 12], an operation at a time.
float placedValue(const float* p, const float* m, int at)
{
    float sum = single(m[at] * p[0]);
    sum = single(sum + single(m[at + 4] * p[1]));
    sum = single(sum + single(m[at + 8] * p[2]));
    return single(sum + m[at + 12]);
}

// The x87 unit set to single precision while frames and vertices are placed, as the
// platform's device leaves it for the mesh code on its thread (a device made
// without preserving the unit's state); elsewhere floats are worked as floats.
class SinglePrecision {
public:
    SinglePrecision()
    {
#if defined(__i386__) || defined(_M_IX86)
        _controlfp_s(&saved_, 0, 0);
        unsigned int unused;
        _controlfp_s(&unused, _PC_24, _MCW_PC);
#endif
    }
    ~SinglePrecision()
    {
#if defined(__i386__) || defined(_M_IX86)
        unsigned int unused;
        _controlfp_s(&unused, saved_, _MCW_PC);
#endif
    }
    SinglePrecision(const SinglePrecision&) = delete;
    SinglePrecision& operator=(const SinglePrecision&) = delete;

private:
    unsigned int saved_ = 0;
};

}

bool LoadCost::measure(const char* objects, size_t size)
{
    figures_ = LoadCostFigures();
    records_ = 0;
    severalMatrices_ = false;
    failure_ = nullptr;
    objects_.clear();
    matrixOf_.clear();
    lists_.clear();
    placed_.clear();
    bytes_ = objects;
    figures_.bytes = size;
    if (!readObjects(objects, size))
        return false;
    if (!placeAll(false))
        return false;
    // A frame of two matrices places its meshes differently on the two roads: the larger count of each.
    if (severalMatrices_) {
        const LoadCostFigures last = figures_;
        if (!placeAll(true))
            return false;
        figures_.cornerPairs = std::max(figures_.cornerPairs, last.cornerPairs);
        figures_.keyScan = std::max(figures_.keyScan, last.keyScan);
    }
    if (const char* over = overBound(figures_))
        return fail(over);
    return true;
}

const char* LoadCost::overBound(const LoadCostFigures& figures)
{
    if (figures.faces > LoadCost::kMaxFaces)
        return "面が多すぎる";
    if (figures.materials > LoadCost::kMaxMaterials)
        return "マテリアルが多すぎる";
    if (figures.cornerPairs > LoadCost::kMaxCornerPairs)
        return "一つの位置に集まる面が多すぎる";
    if (figures.keyScan > LoadCost::kMaxKeyScan)
        return "座標の和が等しい頂点が多すぎる";
    if (figures.textures > LoadCost::kMaxTextures)
        return "テクスチャが多すぎる";
    return nullptr;
}

// Every object with its lists, every float checked to be finite.
bool LoadCost::readObjects(const char* objects, size_t size)
{
    XTokenizer tokens(objects, size, true, 4);
    XToken token;
    uint32_t open = kNone;
    Kind named = kOther;
    std::vector<List> textureNames; // where each name's characters lie
    while (tokens.next(token)) {
        switch (token.code) {
        case kXString:
            if (open != kNone && objects_[open].kind == kTextureName && token.textSize > 0)
                textureNames.push_back(List{token.text, uint32_t(token.textSize), false});
            break;
        case kXName: named = kindOf(objects + token.text, token.textSize); break;
        case kXOpenBrace:
            if (named == kMatrix && open != kNone && objects_[open].kind == kFrame) {
                severalMatrices_ = severalMatrices_ || matrixOf_[open] != kNone;
                matrixOf_[open] = uint32_t(objects_.size());
            }
            objects_.push_back(Object{named, open, uint32_t(lists_.size()), uint32_t(lists_.size())});
            matrixOf_.push_back(kNone);
            open = uint32_t(objects_.size() - 1);
            named = kOther;
            break;
        case kXCloseBrace:
            if (open == kNone)
                return fail("書き直したデータが読めない");
            open = objects_[open].parent;
            break;
        case kXIntegerList:
        case kXFloatList:
            if (token.code == kXFloatList) {
                for (uint32_t i = 0; i < token.count; ++i) {
                    if (!isFinite(readWord(objects + token.text + size_t(i) * 4)))
                        return fail("有限でない数値がある");
                }
            }
            if (open == kNone || objects_[open].kind == kOther || objects_[open].listEnd != lists_.size())
                break; // the values read are those of a kind read, before its children
            lists_.push_back(List{token.text, token.count, token.code == kXFloatList});
            objects_[open].listEnd = uint32_t(lists_.size());
            break;
        default: break;
        }
    }
    if (tokens.failed() || open != kNone)
        return fail("書き直したデータが読めない");
    countTextures(textureNames);
    return true;
}

// Names compared byte for byte, as the materials share a texture.
void LoadCost::countTextures(const std::vector<List>& names)
{
    XNameIndex distinct(false);
    for (const List& name : names) {
        if (distinct.add(bytes_ + name.at, name.count, uint32_t(figures_.textures)) == figures_.textures)
            ++figures_.textures;
    }
}

// Each frame's place, local x parent x grandparent ...: with its last matrix
// from the start (as the hierarchy's loader keeps it), or with each matrix from
// where it stands among the frame's children on (as the whole-file loader
// reads them). A frame without a matrix is placed as its parent; a mesh as the
// frame it is in, at its place among the children.
bool LoadCost::placeFrames(bool inOrder)
{
    worldAt_.assign(objects_.size(), kNone);
    baseAt_.assign(objects_.size(), kNone);
    worlds_.clear();
    for (uint32_t o = 0; o < objects_.size(); ++o) {
        const Object& object = objects_[o];
        const uint32_t parentWorld = object.parent == kNone ? kNone : worldAt_[object.parent];
        if (object.kind == kMesh)
            worldAt_[o] = parentWorld;
        if (object.kind == kFrame) {
            worldAt_[o] = baseAt_[o] = parentWorld;
            if (!inOrder && matrixOf_[o] != kNone && !placeBy(matrixOf_[o], o))
                return false;
        }
        if (object.kind == kMatrix && inOrder && object.parent != kNone && objects_[object.parent].kind == kFrame
            && !placeBy(o, object.parent))
            return false;
    }
    return true;
}

// A frame placed by one of its matrices, times its parent's place.
bool LoadCost::placeBy(uint32_t matrix, uint32_t frame)
{
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float local[16];
    Values values(bytes_, lists_, objects_[matrix]);
    for (float& element : local) {
        uint32_t word;
        if (!values.take(word))
            return fail("書き直したデータが読めない");
        element = floatOf(word);
    }
    const uint32_t parent = baseAt_[frame];
    worldAt_[frame] = parent;
    if (std::memcmp(local, kIdentity, sizeof(local)) == 0)
        return true;
    std::array<float, 16> world;
    multiply(local, parent == kNone ? kIdentity : worlds_[parent].data(), world.data());
    worldAt_[frame] = uint32_t(worlds_.size());
    worlds_.push_back(world);
    return true;
}

// Every mesh placed and the sums counted; faces and materials do not depend on the places.
bool LoadCost::placeAll(bool inOrder)
{
    const SinglePrecision precision;
    placed_.clear();
    figures_.faces = figures_.materials = records_ = 0;
    if (!placeFrames(inOrder))
        return false;
    for (uint32_t o = 0; o < objects_.size(); ++o) {
        if (objects_[o].kind == kMesh && !placeMesh(o))
            return false;
    }
    countSums();
    return true;
}

// One mesh's vertices placed by its frames, with their triangle corners and
// the copies the loader makes of a vertex whose corners name several normals.
bool LoadCost::placeMesh(uint32_t mesh)
{
    Values values(bytes_, lists_, objects_[mesh]);
    uint32_t vertexCount = 0;
    if (!values.take(vertexCount) || vertexCount > xlimits::kMaxVertices)
        return fail("書き直したデータが読めない");
    std::vector<float> positions(size_t(vertexCount) * 3);
    for (float& p : positions) {
        uint32_t word;
        if (!values.take(word))
            return fail("書き直したデータが読めない");
        p = floatOf(word);
    }
    std::vector<uint32_t> corners(vertexCount, 0);
    std::vector<uint32_t> polygons; // each polygon's size, then its corners
    if (!readPolygons(values, vertexCount, polygons, corners.data()))
        return false;

    std::vector<uint32_t> copies(vertexCount, 1);
    bool normalsRead = false;
    uint64_t materials = 1;
    for (uint32_t child = mesh + 1; child < objects_.size() && isBelow(child, mesh); ++child) {
        if (objects_[child].parent != mesh)
            continue;
        Values childValues(bytes_, lists_, objects_[child]);
        if (objects_[child].kind == kMaterialList) {
            uint32_t count = 0;
            if (!childValues.take(count))
                return fail("書き直したデータが読めない");
            materials = std::max<uint64_t>(1, count);
        }
        if (objects_[child].kind == kNormals && !normalsRead) {
            normalsRead = true;
            if (!countCopies(childValues, polygons, copies))
                return false;
        }
    }
    figures_.materials += materials;
    return placeVertices(positions, corners, copies, worldAt_[mesh]);
}

// Faces as polygons of vertex indices under count, each adding its triangles
// to the faces and their corners to its vertices. Faces (and face records) over
// the bound stop it before anything more is sized by them.
bool LoadCost::readPolygons(Values& values, uint32_t count, std::vector<uint32_t>& polygons, uint32_t* corners)
{
    uint32_t faceCount = 0;
    if (!values.take(faceCount))
        return fail("書き直したデータが読めない");
    for (uint32_t f = 0; f < faceCount; ++f) {
        uint32_t n = 0;
        if (!values.take(n))
            return fail("書き直したデータが読めない");
        // A polygon of fewer than three corners is kept as its size alone, 0.
        const size_t at = polygons.size();
        polygons.push_back(n < 3 ? 0 : n);
        for (uint32_t k = 0; k < n; ++k) {
            uint32_t index;
            if (!values.take(index) || index >= count)
                return fail("書き直したデータが読めない");
            if (n >= 3)
                polygons.push_back(index);
        }
        if (n >= 3) {
            addCorners(polygons.data() + at + 1, n, corners);
            figures_.faces += n - 2;
        }
        if (figures_.faces > LoadCost::kMaxFaces || ++records_ > LoadCost::kMaxFaces)
            return fail("面が多すぎる");
    }
    return true;
}

// A vertex is copied once for each other normal its corners name, the normals'
// faces read beside the mesh's own, as far as both go.
bool LoadCost::countCopies(Values& normals, const std::vector<uint32_t>& polygons, std::vector<uint32_t>& copies)
{
    uint32_t normalCount = 0, faceCount = 0;
    if (!normals.take(normalCount) || !normals.skip(uint64_t(normalCount) * 3) || !normals.take(faceCount))
        return fail("書き直したデータが読めない");
    std::vector<uint64_t> pairs;
    size_t a = 0;
    for (uint32_t f = 0; f < faceCount && a < polygons.size(); ++f) {
        uint32_t m = 0;
        if (!normals.take(m))
            return fail("書き直したデータが読めない");
        const uint32_t n = polygons[a];
        for (uint32_t k = 0; k < m; ++k) {
            uint32_t normal;
            if (!normals.take(normal))
                return fail("書き直したデータが読めない");
            if (k < n)
                pairs.push_back(uint64_t(polygons[a + 1 + k]) << 32 | normal);
        }
        a += 1 + n;
    }
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    std::fill(copies.begin(), copies.end(), 0);
    for (uint64_t pair : pairs)
        ++copies[size_t(pair >> 32)];
    for (uint32_t& c : copies)
        c = std::max<uint32_t>(c, 1);
    return true;
}

// Positions placed as the platform places a vertex: (x, y, z, 1) x world
// divided by its w, and the sort key x + y + z, each worked in floats an
// operation at a time.
bool LoadCost::placeVertices(const std::vector<float>& positions, const std::vector<uint32_t>& corners,
                             const std::vector<uint32_t>& copies, uint32_t world)
{
    const float* m = world == kNone ? nullptr : worlds_[world].data();
    for (size_t v = 0; v < corners.size(); ++v) {
        float p[3] = {positions[v * 3], positions[v * 3 + 1], positions[v * 3 + 2]};
        if (m) {
            const float w = placedValue(p, m, 3);
            const float placed[3] = {placedValue(p, m, 0), placedValue(p, m, 1), placedValue(p, m, 2)};
            for (int i = 0; i < 3; ++i)
                p[i] = single(placed[i] / w);
        }
        Placed placed;
        for (int i = 0; i < 3; ++i) {
            placed.position[i] = bitsOf(p[i]);
            if (!isFinite(placed.position[i]))
                return fail("有限でない数値がある");
        }
        placed.key = bitsOf(single(single(p[0] + p[1]) + p[2]));
        placed.corners = corners[v];
        placed.copies = copies[v];
        placed_.push_back(placed);
    }
    return true;
}

// Corner pairs over exact positions, and corners x vertices over sort keys.
void LoadCost::countSums()
{
    std::vector<uint32_t> order(placed_.size());
    for (uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    auto groups = [&](auto same, auto weight) {
        uint64_t total = 0;
        for (size_t at = 0; at < order.size();) {
            size_t end = at + 1;
            uint64_t corners = placed_[order[at]].corners, vertices = placed_[order[at]].copies;
            for (; end < order.size() && same(placed_[order[at]], placed_[order[end]]); ++end) {
                corners += placed_[order[end]].corners;
                vertices += placed_[order[end]].copies;
            }
            total += weight(corners, vertices);
            at = end;
        }
        return total;
    };
    auto samePosition = [](const Placed& a, const Placed& b) {
        return std::memcmp(a.position, b.position, sizeof(a.position)) == 0;
    };
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        return std::memcmp(placed_[a].position, placed_[b].position, sizeof(placed_[a].position)) < 0;
    });
    figures_.cornerPairs = groups(samePosition, [](uint64_t corners, uint64_t) { return corners * corners; });
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return placed_[a].key < placed_[b].key; });
    figures_.keyScan = groups([](const Placed& a, const Placed& b) { return a.key == b.key; },
                              [](uint64_t corners, uint64_t vertices) { return corners * vertices; });
}

bool LoadCost::isBelow(uint32_t object, uint32_t ancestor) const
{
    const uint32_t parent = objects_[object].parent;
    return parent != kNone && parent >= ancestor;
}

bool LoadCost::Values::take(uint32_t& word)
{
    while (list_ != end_ && used_ == lists_[list_].count) {
        ++list_;
        used_ = 0;
    }
    if (list_ == end_)
        return false;
    word = readWord(bytes_ + lists_[list_].at + size_t(used_++) * 4);
    return true;
}

bool LoadCost::Values::skip(uint64_t count)
{
    uint32_t word;
    for (uint64_t i = 0; i < count; ++i) {
        if (!take(word))
            return false;
    }
    return true;
}

bool LoadCost::fail(const char* what)
{
    failure_ = what;
    return false;
}
