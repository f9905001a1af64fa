// The cost of a load counted on the rebuilt bytes, as the loaders will meet the
// meshes, and bounded before the parser sees a byte: each term refused just
// over its bound and accepted just under, values that are not finite refused,
// and the largest real shapes still opening.
#include "modeller/model/BufferLock.h"
#include "modeller/model/ComRef.h"
#include "modeller/model/MeshJoin.h"
#include "modeller/model/xfile/LoadCost.h"
#include "modeller/model/xfile/XFileBytes.h"
#include "CostShapes.h"
#include "LogCapture.h"
#include "ModelFixtures.h"
#include "TempDir.h"
#include "XFileWriter.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using Nodes = std::vector<xfile::Node>;
// π/4 radians, passed as the field of view whenever a Model opens a file.
constexpr float kFov = 0.7853982f;
// The failure text that preparation gives for a value that is not finite, compared with
// getFailure.
const char kNotFinite[] = "有限でない数値がある";

// What one preparation leaves behind, copied out so it outlives the local XFileBytes: the result,
// the failure text and the cost figures. The figures are read even on refusal, so the over-bound
// cases can check which figure went over.
struct Prepared {
    XFileBytes::Result result;
    std::string failure;
    LoadCostFigures cost;
};

// Writes the nodes as a binary body and runs only XFileBytes preparation, with no device and no
// loading.
Prepared prepare(const Nodes& nodes)
{
    const std::string body = xfile::writeBinary(nodes, 32);
    XFileBytes bytes;
    const XFileBytes::Result result = bytes.prepare(body.data(), body.size());
    return Prepared{result, bytes.getFailure(), bytes.getCost()};
}

Nodes one(const xfile::Mesh& mesh)
{
    return costshape::single(mesh);
}

// The largest n whose n * n stays within limit.
uint64_t rootOf(uint64_t limit)
{
    uint64_t n = uint64_t(std::sqrt(double(limit)));
    while (n * n > limit)
        --n;
    while ((n + 1) * (n + 1) <= limit)
        ++n;
    return n;
}

}

TEST_CASE("each cost term is counted on the meshes as the loaders meet them")
{
    xfile::Mesh textured = costshape::grid(2);
    textured.materials.resize(3);
    textured.faceMaterials.assign(textured.faces.size(), 1);
    struct Case {
        const char* name;
        Nodes nodes;
        LoadCostFigures expected;
    };
    // Corner pairs add the square of each position's corner count: 10 corners at each of three
    // positions give 3 * 100 = 300. The key scan adds corners times vertices for each key. Joining
    // a second copy doubles the vertices at each key but not the corners, so the pairs stay at 300
    // while the scan doubles. At scale zero, 8 faces give 24 corners at one position (24 * 24),
    // and all 9 grid vertices share one key (24 * 9).
    const Case cases[] = {
        // Keys: (0,0,0) alone with 10 corners; (1,0,0) and (0,1,0) share key 1 with 20.
        {"three positions", one(costshape::crowded(10)), {10, 1, 300, 10 * 1 + 20 * 2}},
        {"two copies joined", costshape::crowdedJoined(10), {10, 2, 300, 10 * 2 + 20 * 4}},
        {"a frame of scale zero brings every vertex to one position",
         {xfile::Node::scaled("s", 0.0f, one(costshape::grid(2)))},
         {8, 1, 24 * 24, 24 * 9}},
        {"a material list", one(textured), {8, 3, 0, 0}},
        {"materials over meshes", costshape::materials(300), {600, 300, 0, 0}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        const Prepared prepared = prepare(c.nodes);
        REQUIRE(prepared.result == XFileBytes::kReady);
        CHECK(prepared.cost.faces == c.expected.faces);
        CHECK(prepared.cost.materials == c.expected.materials);
        // The material cases expect zero for the two spatial terms, and only cases with a non-zero
        // corner figure check them.
        if (c.expected.cornerPairs) {
            CHECK(prepared.cost.cornerPairs == c.expected.cornerPairs);
            CHECK(prepared.cost.keyScan == c.expected.keyScan);
        }
    }
}

TEST_CASE("the corners at one position and the vertices of one key are counted as in the mesh the platform loads")
{
    // Positions a few units of the last place apart, moved by matrices whose
    // rounding brings some of them together, on both roads; the first counted
    // before the device is made (which sets the unit's precision).
    xfile::Mesh close = costshape::grid(12);
    // Each position's y and x are moved by a few units in the last place, and z steps through five
    // values, so most positions differ only by rounding.
    for (size_t v = 0; v < close.positions.size(); ++v) {
        xfile::Vec3& p = close.positions[v];
        p = {1.0f + p.x * 1e-7f, 3.0f + p.y * 3e-7f, float(v % 5) * 0.37f};
    }
    xfile::Node turned = xfile::Node::translated("T", 0.3f, -7.1f, 0.2f, {xfile::Node::meshNode(close)});
    const float c = 0.8660254f, s = 0.5f;
    // A 30-degree turn about z (cosine 0.866, sine 0.5) with z stretched by 1.7 and the same
    // translation in the last row. It replaces the matrix that translated() built.
    const float turn[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1.7f, 0, 0.3f, -7.1f, 0.2f, 1};
    std::copy(turn, turn + 16, turned.matrix);
    xfile::Node tiny = xfile::Node::scaled("S", 3e-38f, {xfile::Node::meshNode(close)});
    std::vector<std::string> bodies;
    for (const Nodes& nodes : {Nodes{turned}, Nodes{tiny}, Nodes{turned, tiny},
                               Nodes{tiny, xfile::Node::translated("U", 0, 0, 1e-45f, {xfile::Node::meshNode(close)})}})
        bodies.push_back(xfile::writeBinary(nodes, 32));
    // A vertex whose faces name different normals is split by the loader.
    bodies.push_back("xof 0303txt 0032\n"
                     "Mesh { 5; 0;0;0;, 1;0;0;, 0;1;0;, 1;1;0;, 1;-1;1;; 3; 3;0,1,2;, 3;1,3,2;, 3;1,4,3;;\n"
                     " MeshNormals { 3; 0;0;1;, 0;0;-1;, 1;0;0;; 3; 3;0,0,0;, 3;1,1,1;, 3;2,2,1;; } }\n");
    for (const std::string& body : bodies) {
        XFileBytes bytes;
        // Each body is prepared and then loaded the way the editor loads it, so the counted
        // figures can be checked against the mesh that actually comes out.
        REQUIRE(bytes.prepare(body.data(), body.size()) == XFileBytes::kReady);
        ComRef<ID3DXMesh> mesh;
        ComRef<ID3DXBuffer> adjacency, materials;
        DWORD materialCount = 0;
        REQUIRE(
            loadPreparedMesh(bytes, TestDevice::get(), mesh.out(), adjacency.out(), materials.out(), &materialCount));
        BufferLock vertices(mesh.get(), BufferLock::kVertices, D3DLOCK_READONLY);
        BufferLock indices(mesh.get(), BufferLock::kIndices, D3DLOCK_READONLY);
        REQUIRE(vertices.data());
        REQUIRE(indices.data());
        const unsigned stride = mesh->GetNumBytesPerVertex();
        std::vector<std::array<uint32_t, 3>> corners;
        // Walks every corner through the 16-bit index buffer and takes the bit pattern of its
        // position.
        for (DWORD i = 0; i < mesh->GetNumFaces() * 3; ++i) {
            const float* p = reinterpret_cast<const float*>(vertices.as<const char>()
                                                            + size_t(indices.as<const WORD>()[i]) * stride);
            std::array<uint32_t, 3> bits;
            for (int k = 0; k < 3; ++k) {
                // Turns -0.0 into +0.0, so that both zeros, which compare equal, fall into one
                // group of bit patterns.
                const float value = p[k] == 0.0f ? 0.0f : p[k];
                std::memcpy(&bits[k], &value, 4);
            }
            corners.push_back(bits);
        }
        std::sort(corners.begin(), corners.end());
        uint64_t pairs = 0;
        for (size_t at = 0; at < corners.size();) {
            // Corners are sorted, so upper_bound finds the end of the run of equal positions. A
            // run of k corners adds k * k; runs of 3, 3 and 1 add 19.
            const size_t end = size_t(std::upper_bound(corners.begin(), corners.end(), corners[at]) - corners.begin());
            pairs += uint64_t(end - at) * (end - at);
            at = end;
        }
        CHECK(bytes.getCost().cornerPairs == pairs);

        // Each vertex's sort key, as the platform's adjacency works it, with its corners.
        std::vector<std::pair<uint32_t, uint64_t>> keys(mesh->GetNumVertices(), {0, 0});
        for (DWORD v = 0; v < keys.size(); ++v) {
            const float* p = reinterpret_cast<const float*>(vertices.as<const char>() + size_t(v) * stride);
            // volatile forces each partial sum to be stored as a float in the order (x + y) + z,
            // so the rounding matches a key worked in single precision, not one kept in wider
            // registers.
            volatile float sum = p[0] + p[1];
            sum = sum + p[2];
            const float key = sum == 0.0f ? 0.0f : float(sum);
            std::memcpy(&keys[v].first, &key, 4);
        }
        for (DWORD i = 0; i < mesh->GetNumFaces() * 3; ++i)
            ++keys[indices.as<const WORD>()[i]].second;
        std::sort(keys.begin(), keys.end());
        uint64_t scan = 0;
        for (size_t at = 0; at < keys.size();) {
            size_t end = at;
            uint64_t keyCorners = 0;
            for (; end < keys.size() && keys[end].first == keys[at].first; ++end)
                keyCorners += keys[end].second;
            // Each key adds its total corners times its vertex count; a key of 4 vertices holding
            // 4 corners adds 16.
            scan += keyCorners * (end - at);
            at = end;
        }
        CHECK(bytes.getCost().keyScan == scan);
    }
}

TEST_CASE("a vertex whose faces name different normals counts once for each normal among its key's vertices")
{
    // Vertices 1 and 2 each have two normals: the key of 1 holds 4 corners and 4 vertices.
    const std::string body = "xof 0303txt 0032\n"
                             "Mesh { 4; 0;0;0;, 1;0;0;, 0;1;0;, 1;1;0;; 2; 3;0,1,2;, 3;1,3,2;;\n"
                             " MeshNormals { 2; 0;0;1;, 0;0;-1;; 2; 3;0,0,0;, 3;1,1,1;; } }\n";
    XFileBytes bytes;
    REQUIRE(bytes.prepare(body.data(), body.size()) == XFileBytes::kReady);
    CHECK(bytes.getCost().faces == 2);
    // Each square is one vertex position's corner count: 1, 2, 2 and 1 corners give 1, 4, 4 and 1.
    CHECK(bytes.getCost().cornerPairs == 1 + 4 + 4 + 1);
    // Keys 0, 1 and 2 are the coordinate sums. Without the split, key 1 would hold 2 vertices and
    // give 4 * 2 instead of 4 * 4.
    CHECK(bytes.getCost().keyScan == 1 * 1 + 4 * 4 + 1 * 1);
}

TEST_CASE("a frame of two matrices is counted as the road that places its mesh worse")
{
    // The whole-file loader places the mesh by the matrix before it, the
    // hierarchy's by the frame's last: either way the four vertices meet.
    const std::string zero =
        "FrameTransformMatrix { 0.0,0.0,0.0,0.0, 0.0,0.0,0.0,0.0, 0.0,0.0,0.0,0.0, 0.0,0.0,0.0,1.0;; }\n";
    const std::string identity =
        "FrameTransformMatrix { 1.0,0.0,0.0,0.0, 0.0,1.0,0.0,0.0, 0.0,0.0,1.0,0.0, 0.0,0.0,0.0,1.0;; }\n";
    const std::string mesh = "Mesh { 4; 0;0;0;, 1;0;0;, 0;1;0;, 1;1;0;; 2; 3;0,1,2;, 3;1,3,2;; }\n";
    const std::string bodies[] = {"xof 0303txt 0032\nFrame F {\n" + zero + mesh + identity + "}\n",
                                  "xof 0303txt 0032\nFrame F {\n" + identity + mesh + zero + "}\n"};
    for (const std::string& body : bodies) {
        XFileBytes bytes;
        REQUIRE(bytes.prepare(body.data(), body.size()) == XFileBytes::kReady);
        // Whichever road uses the zero matrix collapses all four vertices to the origin, putting
        // the 6 corners of the two faces at one position: 6 * 6. Both orders must count that worse
        // case.
        CHECK(bytes.getCost().cornerPairs == 6 * 6);
    }
}

TEST_CASE("each cost term is refused just over its bound and accepted at it")
{
    struct Case {
        const char* term;
        std::function<Nodes(uint64_t)> shape;
        uint64_t LoadCostFigures::*figure;
        uint64_t bound;
        uint64_t atBound; // the largest size whose figure is within the bound
        const char* failure;
    };
    // Two cells more or less of an equal-key grid: 6 c^2 corners x (c + 1)^2 vertices.
    uint64_t cells = 1;
    // Stops at the largest cells whose grid fits: for a bound of 216, cells moves from 1 to 2 (6 *
    // 4 * 9 = 216), and 3 would give 864.
    while (6 * (cells + 1) * (cells + 1) * (cells + 2) * (cells + 2) <= LoadCost::kMaxKeyScan)
        ++cells;
    const Case cases[] = {
        {"faces", [](uint64_t n) { return one(costshape::spread(unsigned(n))); }, &LoadCostFigures::faces,
         LoadCost::kMaxFaces, LoadCost::kMaxFaces, "面が多すぎる"},
        {"materials", [](uint64_t n) { return costshape::materials(unsigned(n)); }, &LoadCostFigures::materials,
         LoadCost::kMaxMaterials, LoadCost::kMaxMaterials, "マテリアルが多すぎる"},
        {"corners at one position", [](uint64_t n) { return one(costshape::crowded(unsigned(n))); },
         &LoadCostFigures::cornerPairs, LoadCost::kMaxCornerPairs, rootOf(LoadCost::kMaxCornerPairs / 3),
         "一つの位置に集まる面が多すぎる"},
        {"vertices of one sort key", [](uint64_t n) { return one(costshape::grid(unsigned(n), true)); },
         &LoadCostFigures::keyScan, LoadCost::kMaxKeyScan, cells, "座標の和が等しい頂点が多すぎる"},
        {"distinct textures", [](uint64_t n) { return costshape::texturedMaterials(unsigned(n)); },
         &LoadCostFigures::textures, LoadCost::kMaxTextures, LoadCost::kMaxTextures, "テクスチャが多すぎる"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.term);
        const Prepared under = prepare(c.shape(c.atBound));
        CHECK(under.result == XFileBytes::kReady);
        // The pointer to member picks out this case's term from the figures.
        CHECK(under.cost.*c.figure <= c.bound);
        const Prepared over = prepare(c.shape(c.atBound + 1));
        // One step past atBound must push the figure over the bound and be refused with that
        // term's own failure text.
        CHECK(over.result == XFileBytes::kUnreadable);
        CHECK(over.failure == c.failure);
        CHECK(over.cost.*c.figure > c.bound);
    }
}

TEST_CASE("a face record of fewer than three corners counts toward the face bound")
{
    struct Case {
        std::string name;
        unsigned corners; // of the short records
        unsigned meshes;
        unsigned triangles; // in each mesh, before its short records
    };
    const Case cases[] = {
        {"records of no corner", 0, 1, 1},
        {"records of one corner", 1, 1, 1},
        {"records of two corners", 2, 1, 1},
        {"records of two corners beside as many triangles", 2, 1, unsigned(LoadCost::kMaxFaces / 2)},
        {"records of one corner over two meshes", 1, 2, 1},
    };
    // records face records in all, the short ones shared out, the last mesh taking what is left.
    auto shape = [](const Case& c, uint64_t records) {
        Nodes nodes;
        // left is the number of short records still to share out after each mesh's triangles.
        uint64_t left = records - uint64_t(c.triangles) * c.meshes;
        for (unsigned m = 0; m < c.meshes; ++m) {
            xfile::Mesh mesh = costshape::spread(c.triangles, 30000);
            // Each mesh but the last takes an equal share, and the last takes the rest. With 7
            // records, 2 meshes and 1 triangle each, left is 5: the first mesh gets 2 and the
            // second 3.
            const uint64_t share = m + 1 == c.meshes ? left : left / c.meshes;
            mesh.faces.resize(mesh.faces.size() + size_t(share), std::vector<unsigned>(c.corners, 0u));
            left -= share;
            nodes.push_back(xfile::Node::meshNode(mesh));
        }
        return nodes;
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        const Prepared at = prepare(shape(c, LoadCost::kMaxFaces));
        CHECK(at.result == XFileBytes::kReady);
        // The faces figure counts only the triangles, yet the short records still push the total
        // over the bound in the over case, while the figure itself stays within it.
        CHECK(at.cost.faces == uint64_t(c.triangles) * c.meshes);
        const Prepared over = prepare(shape(c, LoadCost::kMaxFaces + 1));
        CHECK(over.result == XFileBytes::kUnreadable);
        CHECK(over.failure == "面が多すぎる");
        CHECK(over.cost.faces <= LoadCost::kMaxFaces);
    }
}

TEST_CASE("the rebuilt objects stop at their bound, whatever they hold")
{
    // A normal is 12 bytes of a float list; the rest of the body is fixed.
    auto objectBytes = [](unsigned normals) {
        const std::string body = costshape::bulkNormals(normals);
        XFileBytes bytes;
        REQUIRE(bytes.prepare(body.data(), body.size()) == XFileBytes::kReady);
        return bytes.getCost().bytes;
    };
    // The fixed part is found by removing one normal's 12 bytes, and the next line checks that
    // each added normal really adds 12.
    const uint64_t fixed = objectBytes(1) - 12;
    REQUIRE(objectBytes(2) == fixed + 24);
    // The largest normal count whose rebuilt bytes stay within kMaxBytes; one more is refused.
    const unsigned atBound = unsigned((LoadCost::kMaxBytes - fixed) / 12);
    CHECK(objectBytes(atBound) <= LoadCost::kMaxBytes);
    const std::string over = costshape::bulkNormals(atBound + 1);
    XFileBytes bytes;
    CHECK(bytes.prepare(over.data(), over.size()) == XFileBytes::kUnreadable);
    CHECK(std::string(bytes.getFailure()) == "書き直したデータが大きすぎる");
}

TEST_CASE("a value that is not finite is refused wherever the loaders read it")
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* where;
        std::function<void(xfile::Mesh&, xfile::Node&)> spoil;
    };
    const Case cases[] = {
        {"a position", [&](xfile::Mesh& m, xfile::Node&) { m.positions[4].y = nan; }},
        {"a normal", [&](xfile::Mesh& m, xfile::Node&) { m.normals[2].z = -inf; }},
        {"a texture coordinate", [&](xfile::Mesh& m, xfile::Node&) { m.uvs[0].u = nan; }},
        {"a material", [&](xfile::Mesh& m, xfile::Node&) { m.materials[0].power = inf; }},
        {"a matrix", [&](xfile::Mesh&, xfile::Node& frame) { frame.matrix[13] = nan; }},
        {"a position placed by a matrix", [&](xfile::Mesh&, xfile::Node& frame) { frame.matrix[15] = 0.0f; }},
    };
    for (const Case& c : cases) {
        CAPTURE(c.where);
        xfile::Mesh mesh = costshape::grid(2);
        // Gives the mesh normals, texture coordinates and a material, so that each spoiling case
        // has a value to change.
        mesh.normals.assign(mesh.positions.size(), {0.0f, 0.0f, 1.0f});
        mesh.uvs.assign(mesh.positions.size(), {0.5f, 0.5f});
        mesh.materials.resize(1);
        mesh.faceMaterials.assign(mesh.faces.size(), 0);
        xfile::Node frame = xfile::Node::translated("f", 0.0f, 1.0f, 0.0f, one(mesh));
        // The unspoiled model must prepare, so that the refusal below comes from the spoiled value
        // alone.
        CHECK(prepare({frame}).result == XFileBytes::kReady);
        c.spoil(mesh, frame);
        // The frame holds its own copy of the mesh, made before spoiling, so the spoiled mesh has
        // to be put back into the frame.
        frame.children = one(mesh);
        const Prepared spoiled = prepare({frame});
        CHECK(spoiled.result == XFileBytes::kUnreadable);
        CHECK(spoiled.failure == kNotFinite);
    }
}

TEST_CASE("a model over the bound is refused with its reason and the usual error")
{
    TempDir dir;
    LogCapture log;
    const std::string pin =
        packModel(dir, "crowded",
                  xfile::writeBinary(one(costshape::crowded(unsigned(rootOf(LoadCost::kMaxCornerPairs / 3) + 1))), 32));
    REQUIRE(!pin.empty());
    Model model;
    REQUIRE(model.create(TestDevice::get()) == 1);
    // Opening fails with 0. The log must hold the reason once inside the plugin message and the
    // usual load error once.
    CHECK(model.open(pin, kFov) == 0);
    CHECK(log.countContaining("プラグインのXファイルが読めません（一つの位置に集まる面が多すぎる）") == 1);
    CHECK(log.count("Xファイルの読み込みに失敗しました。") == 1);
    model.destroy();
}

TEST_CASE("the largest real shapes within the limits open")
{
    struct Case {
        const char* shape;
        Nodes nodes;
        unsigned faces;
        unsigned parts;
    };
    const Case cases[] = {
        {"a grid of 57,800 faces", one(costshape::grid(170)), 57800, 1},
        {"a fan of 4,096 triangles around one vertex", one(costshape::fan(4096)), 4096, 4096},
        {"a sphere of 512 split vertices at each pole", one(costshape::splitPoleSphere(512, 48)), 512 * 2 * 47, 1},
        {"190 materials on one mesh", one(costshape::materialStrip(190)), 380, 1},
        {"ten thousand separate parts", one(costshape::parts(10000)), 10000, 10000},
    };
    TempDir dir;
    Model model;
    REQUIRE(model.create(TestDevice::get()) == 1);
    for (const Case& c : cases) {
        CAPTURE(c.shape);
        // One Model opens each shape in turn. Every case writes the same file name, which is
        // deleted after its check.
        const std::string pin = packModel(dir, "shape", xfile::writeBinary(c.nodes, 32));
        REQUIRE(!pin.empty());
        REQUIRE(model.open(pin, kFov) == 1);
        CHECK(model.getFaceCount() == c.faces);
        CHECK(model.getPartsCount() == c.parts);
        DeleteFileA(pin.c_str());
    }
    model.destroy();
}

TEST_CASE("textures count once a name, names compared byte for byte")
{
    struct Case {
        const char* name;
        std::vector<std::string> names;
        unsigned materials;
        uint64_t textures;
    };
    const Case cases[] = {
        {"one name for every material", {"wood.bmp"}, 3000, 1},
        {"two names in turn", {"wood.bmp", "maps\\stone.png"}, 3000, 2},
        {"names apart only in case", {"wood.bmp", "WOOD.BMP"}, 10, 2},
        {"materials without a texture beside one name", {"", "wood.bmp"}, 10, 1},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        // Names are counted once each and compared byte for byte, so a change of case makes two
        // textures, and materials without a texture add none.
        const Prepared prepared = prepare(costshape::texturedMaterials(c.materials, c.names));
        CHECK(prepared.result == XFileBytes::kReady);
        CHECK(prepared.cost.textures == c.textures);
    }
}
