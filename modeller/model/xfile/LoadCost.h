#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// What loading rebuilt objects costs, in the terms that grow faster than the
// bytes: the platform's adjacency (made by its mesh loader, again for the
// join, again for the part split) walks, for every triangle corner, the other
// vertices of equal sort key (x + y + z) and the corners of every vertex at
// the same exact position; everything else grows with faces and materials.
struct LoadCostFigures {
    uint64_t faces = 0;       // triangles over every mesh the loaders meet
    uint64_t materials = 0;   // materials over every mesh, one for a mesh without a list
    uint64_t cornerPairs = 0; // over exact positions: (triangle corners there) squared
    uint64_t keyScan = 0;     // over sort keys: corners x vertices (normals' splits included)
    uint64_t bytes = 0;       // the rebuilt objects' size
    uint64_t textures = 0;    // distinct texture names, each made into a texture of its own
};

// Counts LoadCostFigures on the objects of a rebuilt body (binary tokens with
// 4-byte floats, no names, no references: every mesh as often as the loaders
// meet it), with each mesh's positions placed by its frames' matrices as the
// loaders place them, and refuses a body over the bound, or with a value
// that is not finite, before the parser sees it. Time and memory grow with
// the bytes: one pass over the tokens, then sorts of the vertices and corners.
class LoadCost {
public:
    // The bound, from the open times of the i686 build under 32-bit Wine on the
    // real road (read, rebuild, load, compaction, materials, split, parts, one
    // frame drawn; bench_load_cost), each term's worst accepted body kept under
    // 2 s so that all of them together stay under 10 s: every term at once up
    // to the face bound opens in 2.2 s (5.1 s while the machine was busy).
    // Triangles spread over 65,536 vertices: 100,000 open in 0.3 to 1.0 s,
    // 150,000 in 1.0 s, 200,000 in 1.5 to 4.5 s (about 7 us a face, up to
    // three times that while the machine is busy).
    static constexpr uint64_t kMaxFaces = 150000;
    // Meshes of 150 materials, each a run of one quad, joined: 4,000 open in
    // 0.04 s, 12,000 in 0.15 s (1.5 s while the machine was busy); each
    // material may also name a texture.
    static constexpr uint64_t kMaxMaterials = 12000;
    // Triangles over three positions: 48 M pairs open in 0.75 to 1.2 s (1.0 to
    // 1.5 s as two meshes joined), at the bound in 1.2 to 1.5 s (1.6 to 1.7 s
    // joined), 192 M in 3.1 to 4.8 s; a fan at the bound in 1.1 to 1.5 s (16 to
    // 25 ns a pair).
    static constexpr uint64_t kMaxCornerPairs = 64000000;
    // A grid on the plane x + y + z = 0: 252 M open in 0.5 to 0.8 s, 499 M
    // (95 x 95 cells) in 1.0 to 1.3 s, 1,265 M in 2.4 to 3.1 s (2 to 3 ns each).
    static constexpr uint64_t kMaxKeyScan = 500000000;
    // The rebuilt objects, whatever they hold (a list of normals no face
    // needs): 23 MB open in 0.4 s, 64 MiB in 1.0 to 1.3 s, 92 MB in 1.7 s
    // (about 19 ms a MB). The rebuild stops at this size.
    static constexpr uint64_t kMaxBytes = uint64_t(64) << 20;
    // Distinct texture names: the creator makes each texture in 1.2 to 4 ms
    // under Wine besides its pixels (1 x 1 images: 1,000 open in 1.4 to 1.8 s,
    // 4,000 in 6.2 to 7.5 s, 12,000 in 19 to 30 s); their pixels are bounded
    // by the texture budget apart.
    static constexpr uint64_t kMaxTextures = 1000;

    // False (getFailure()) when the objects cannot be read, hold a value that
    // is not finite, or cost more than the bound.
    bool measure(const char* objects, size_t size);
    const char* getFailure() const { return failure_; }
    const LoadCostFigures& getFigures() const { return figures_; }

    // Why figures pass the bound; null when they fit.
    static const char* overBound(const LoadCostFigures& figures);

private:
    // A list token: where its 4-byte values lie.
    struct List {
        size_t at;
        uint32_t count;
        bool isFloat;
    };
    // An object and its lists and children, in file order.
    struct Object {
        uint8_t kind;
        uint32_t parent;
        uint32_t firstList;
        uint32_t listEnd;
    };
    // One vertex placed: its position's bits, its triangle corners and the
    // vertices the loader makes of it (one for each normal its corners name).
    struct Placed {
        uint32_t position[3];
        uint32_t key;
        uint32_t corners;
        uint32_t copies;
    };

    // The values of one object's lists, read in order.
    class Values {
    public:
        Values(const char* bytes, const std::vector<List>& lists, const Object& object)
            : bytes_(bytes), lists_(lists), list_(object.firstList), end_(object.listEnd)
        {
        }
        bool take(uint32_t& word);
        bool skip(uint64_t count);

    private:
        const char* bytes_;
        const std::vector<List>& lists_;
        uint32_t list_;
        uint32_t end_;
        uint32_t used_ = 0;
    };

    bool readObjects(const char* objects, size_t size);
    void countTextures(const std::vector<List>& names);
    bool placeFrames(bool inOrder);
    bool placeBy(uint32_t matrix, uint32_t frame);
    bool placeAll(bool inOrder);
    bool placeMesh(uint32_t mesh);
    bool readPolygons(Values& values, uint32_t count, std::vector<uint32_t>& polygons, uint32_t* corners);
    bool countCopies(Values& normals, const std::vector<uint32_t>& polygons, std::vector<uint32_t>& copies);
    bool placeVertices(const std::vector<float>& positions, const std::vector<uint32_t>& corners,
                       const std::vector<uint32_t>& copies, uint32_t world);
    void countSums();
    bool isBelow(uint32_t object, uint32_t ancestor) const;
    bool fail(const char* what);

    const char* bytes_ = nullptr;
    std::vector<Object> objects_;
    std::vector<uint32_t> matrixOf_; // a frame's last matrix object
    std::vector<uint32_t> worldAt_;  // a frame's or mesh's entry in worlds_; none for the identity
    std::vector<uint32_t> baseAt_;   // a frame's parent's entry when the frame begins
    bool severalMatrices_ = false;   // some frame holds more than one matrix
    std::vector<std::array<float, 16>> worlds_;
    std::vector<List> lists_;
    std::vector<Placed> placed_;
    LoadCostFigures figures_;
    uint64_t records_ = 0; // face records read, whatever their size
    const char* failure_ = nullptr;
};
