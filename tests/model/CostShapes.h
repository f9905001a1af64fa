#pragma once

// Meshes that load slowly in one cost term each, and the largest real shapes,
// built at a given size for the load-cost tests and benchmark.

#include "XFileWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace costshape {

// n triangles over the same three positions.
inline xfile::Mesh crowded(unsigned n)
{
    xfile::Mesh mesh;
    mesh.positions = {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}};
    mesh.faces.assign(n, {0, 1, 2});
    return mesh;
}

// n triangles around one vertex, each with its own two rim vertices.
inline xfile::Mesh fan(unsigned n)
{
    xfile::Mesh mesh;
    mesh.positions.push_back({0.0f, 0.0f, 0.0f});
    for (unsigned i = 0; i < n; ++i) {
        const float a = 6.2831853f * float(i) / float(n);
        const unsigned rim = unsigned(mesh.positions.size());
        mesh.positions.push_back({std::cos(a), std::sin(a), 0.25f});
        mesh.positions.push_back({std::cos(a + 0.001f), std::sin(a + 0.001f), 0.5f});
        mesh.faces.push_back({0, rim, rim + 1});
    }
    return mesh;
}

// A connected grid of cells x cells quads as triangles; on the plane
// x + y + z = 0 when equalKeys, so that every vertex has the same sort key.
inline xfile::Mesh grid(unsigned cells, bool equalKeys = false)
{
    xfile::Mesh mesh;
    const unsigned n = cells + 1;
    for (unsigned j = 0; j < n; ++j)
        for (unsigned i = 0; i < n; ++i) {
            const float x = float(i), y = float(j) * 0.5f;
            mesh.positions.push_back({x, y, equalKeys ? -(x + y) : 0.0f});
        }
    for (unsigned j = 0; j < cells; ++j)
        for (unsigned i = 0; i < cells; ++i) {
            const unsigned a = j * n + i;
            mesh.faces.push_back({a, a + n, a + n + 1});
            mesh.faces.push_back({a, a + n + 1, a + 1});
        }
    return mesh;
}

// faces triangles spread evenly over vertices points on a line, each with its own sort key.
inline xfile::Mesh spread(unsigned faces, unsigned vertices = 65536)
{
    xfile::Mesh mesh;
    for (unsigned v = 0; v < vertices; ++v)
        mesh.positions.push_back({float(v), 0.0f, 0.0f});
    for (unsigned f = 0; f < faces; ++f) {
        const unsigned step = 1 + f / vertices % (vertices / 3);
        mesh.faces.push_back({f % vertices, (f + step) % vertices, (f + 2 * step) % vertices});
    }
    return mesh;
}

// A strip of quads, each face its own material out of count.
inline xfile::Mesh materialStrip(unsigned count)
{
    xfile::Mesh mesh;
    for (unsigned i = 0; i <= count; ++i) {
        mesh.positions.push_back({float(i), 0.0f, 0.0f});
        mesh.positions.push_back({float(i), 1.0f, 0.0f});
    }
    for (unsigned i = 0; i < count; ++i) {
        const unsigned a = 2 * i;
        mesh.faces.push_back({a, a + 1, a + 3, a + 2});
        xfile::Material material;
        material.diffuse[0] = float(i % 7) / 7.0f;
        mesh.materials.push_back(material);
        mesh.faceMaterials.push_back(i);
    }
    return mesh;
}

// count strips of 75 quads side by side, apart; the faces of each strip take
// materials 0 to 149 in turn, so every part draws 150 runs.
inline xfile::Mesh runs(unsigned count)
{
    xfile::Mesh mesh;
    mesh.materials.resize(150);
    for (unsigned k = 0; k < count; ++k) {
        const unsigned base = unsigned(mesh.positions.size());
        for (unsigned i = 0; i <= 75; ++i) {
            mesh.positions.push_back({float(i), float(k) * 2.0f, 0.0f});
            mesh.positions.push_back({float(i), float(k) * 2.0f + 1.0f, 0.0f});
        }
        for (unsigned i = 0; i < 75; ++i) {
            const unsigned a = base + 2 * i;
            mesh.faces.push_back({a, a + 1, a + 3});
            mesh.faces.push_back({a, a + 3, a + 2});
            mesh.faceMaterials.push_back(2 * i);
            mesh.faceMaterials.push_back(2 * i + 1);
        }
    }
    return mesh;
}

// count separate triangles, each a part of its own.
inline xfile::Mesh parts(unsigned count)
{
    xfile::Mesh mesh;
    for (unsigned i = 0; i < count; ++i) {
        const float x = float(i % 100) * 2.0f, y = float(i / 100) * 2.0f;
        const unsigned a = unsigned(mesh.positions.size());
        mesh.positions.push_back({x, y, 0.0f});
        mesh.positions.push_back({x + 1.0f, y, 0.0f});
        mesh.positions.push_back({x, y + 1.0f, 0.0f});
        mesh.faces.push_back({a, a + 1, a + 2});
    }
    return mesh;
}

// A UV sphere whose two poles are split into one vertex for each face around them.
inline xfile::Mesh splitPoleSphere(unsigned slices, unsigned stacks)
{
    xfile::Mesh mesh;
    for (unsigned pole = 0; pole < 2; ++pole)
        for (unsigned s = 0; s < slices; ++s)
            mesh.positions.push_back({0.0f, 0.0f, pole ? -1.0f : 1.0f});
    const unsigned ring = unsigned(mesh.positions.size());
    for (unsigned t = 1; t < stacks; ++t) {
        const float phi = 3.1415927f * float(t) / float(stacks);
        for (unsigned s = 0; s < slices; ++s) {
            const float theta = 6.2831853f * float(s) / float(slices);
            mesh.positions.push_back({std::sin(phi) * std::cos(theta), std::sin(phi) * std::sin(theta), std::cos(phi)});
        }
    }
    auto at = [&](unsigned t, unsigned s) { return ring + (t - 1) * slices + s % slices; };
    for (unsigned s = 0; s < slices; ++s) {
        mesh.faces.push_back({s, at(1, s), at(1, s + 1)});
        mesh.faces.push_back({slices + s, at(stacks - 1, s + 1), at(stacks - 1, s)});
        for (unsigned t = 1; t + 1 < stacks; ++t)
            mesh.faces.push_back({at(t, s), at(t + 1, s), at(t + 1, s + 1), at(t, s + 1)});
    }
    return mesh;
}

}

namespace costshape {

// A binary body of one triangle whose normals list holds count normals: bytes
// the loaders read that no face needs (about 12 bytes a normal).
inline std::string bulkNormals(unsigned count)
{
    std::string out = "xof 0303bin 0032";
    auto half = [&](unsigned v) { out.append({char(v & 0xFF), char(v >> 8 & 0xFF)}); };
    auto word = [&](unsigned v) {
        half(v & 0xFFFF);
        half(v >> 16);
    };
    auto name = [&](const std::string& text) {
        half(1);
        word(unsigned(text.size()));
        out += text;
        half(10);
    };
    auto integers = [&](const std::vector<unsigned>& values) {
        half(6);
        word(unsigned(values.size()));
        for (unsigned v : values)
            word(v);
    };
    auto floats = [&](size_t n, float value) {
        half(7);
        word(unsigned(n));
        unsigned bits;
        std::memcpy(&bits, &value, 4);
        for (size_t i = 0; i < n; ++i)
            word(bits);
    };
    name("Mesh");
    integers({3});
    floats(9, 0.0f);
    integers({1, 3, 0, 1, 2});
    name("MeshNormals");
    integers({count});
    floats(size_t(count) * 3, 1.0f);
    integers({1, 3, 0, 0, 0});
    half(11);
    half(11);
    return out;
}

// One mesh at the top level.
inline std::vector<xfile::Node> single(const xfile::Mesh& mesh)
{
    return {xfile::Node::meshNode(mesh)};
}

// count materials over meshes of at most 150 each, side by side at the top level (joined).
inline std::vector<xfile::Node> materials(unsigned count)
{
    std::vector<xfile::Node> nodes;
    for (unsigned done = 0; done < count; done += 150) {
        xfile::Mesh mesh = materialStrip(std::min(150u, count - done));
        for (xfile::Vec3& p : mesh.positions)
            p.z = float(nodes.size());
        nodes.push_back(xfile::Node::meshNode(mesh));
    }
    return nodes;
}

// materials(count), each material naming its own texture, or every one of them
// one of the names given in turn.
inline std::vector<xfile::Node> texturedMaterials(unsigned count, const std::vector<std::string>& names = {})
{
    std::vector<xfile::Node> nodes = materials(count);
    unsigned i = 0;
    for (xfile::Node& node : nodes)
        for (xfile::Material& material : node.mesh.materials) {
            material.texture = names.empty() ? "t" + std::to_string(i) + ".bmp" : names[i % names.size()];
            ++i;
        }
    return nodes;
}

// n triangles over three positions, as two meshes joined.
inline std::vector<xfile::Node> crowdedJoined(unsigned n)
{
    return {xfile::Node::meshNode(crowded(n / 2)), xfile::Node::meshNode(crowded(n - n / 2))};
}

// Every term at once, each shape sized by percent of its bound alone: three
// positions crowded, a grid of equal keys, triangles spread, materials, each
// mesh moved apart so that their positions stay apart.
inline std::vector<xfile::Node> together(unsigned percent)
{
    auto moved = [](xfile::Mesh mesh, float y, float z) {
        for (xfile::Vec3& p : mesh.positions) {
            p.y += y;
            p.z += z;
        }
        return xfile::Node::meshNode(mesh);
    };
    std::vector<xfile::Node> nodes = materials(120 * percent);
    nodes.push_back(moved(crowded(46 * percent), 0.25f, -100.0f));
    nodes.push_back(moved(grid(94 * percent / 100, true), 0.0f, 0.0f));
    nodes.push_back(moved(spread(1500 * percent, 25000), 0.75f, -300.0f));
    return nodes;
}

}
