#pragma once

// Generated text .x bodies for the benchmarks: numbers as real files write
// them, meshes of them, and content of a template the loaders do not know.

#include <cstdio>
#include <string>
#include <vector>

namespace textbody {

const char kTextHeader[] = "xof 0303txt 0032\n";
const char kAnimTemplate[] =
    "template Anim {\n <0B2E4F37-8A2C-4D5E-9F01-23456789ABCD>\n DWORD n;\n array FLOAT v[n];\n}\n";

// Numbers as real files write them, in a cycle long enough not to be trivial.
inline const std::vector<std::string>& numbers()
{
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> out;
        unsigned seed = 12345;
        for (int i = 0; i < 4096; ++i) {
            seed = seed * 1103515245u + 12345u;
            char text[32];
            const int whole = int(seed >> 20) % 200 - 100;
            std::snprintf(text, sizeof text, "%d.%06u", whole, (seed >> 4) % 1000000u);
            out.push_back(text);
        }
        return out;
    }();
    return texts;
}

inline const std::string& number(size_t i)
{
    return numbers()[i % numbers().size()];
}

// A mesh of vertices positions; faces triangles over the first three.
inline void appendMesh(std::string& out, size_t vertices, size_t faces)
{
    out += "Mesh {\n" + std::to_string(vertices) + ";\n";
    for (size_t v = 0; v < vertices; ++v) {
        out += number(3 * v) + ";" + number(3 * v + 1) + ";" + number(3 * v + 2) + ";";
        out += v + 1 < vertices ? ",\n" : ";\n";
    }
    out += std::to_string(faces) + ";\n";
    for (size_t f = 0; f < faces; ++f)
        out += f + 1 < faces ? "3;0,1,2;,\n" : "3;0,1,2;;\n";
    out += "}\n";
}

// The text file with an object of an undeclared-to-the-loaders template filling
// about size bytes put before its own content.
inline std::string withDropped(const std::string& text, size_t size)
{
    const size_t header = sizeof kTextHeader - 1;
    std::string out = kTextHeader;
    out.reserve(size + text.size() + 4096);
    out += kAnimTemplate;
    size_t cycle = numbers().size() / 8; // the bytes of the numbers' cycle, with separators and line ends
    for (const std::string& text : numbers())
        cycle += text.size() + 1;
    const size_t count = size_t(double(size) * numbers().size() / cycle);
    out += "Anim {\n" + std::to_string(count) + ";\n";
    for (size_t i = 0; i < count; ++i) {
        out += number(i);
        out += i + 1 < count ? (i % 8 == 7 ? ",\n" : ",") : ";;\n";
    }
    out += "}\n";
    out.append(text, header, std::string::npos);
    return out;
}

// Dropped content filling the size beside a mesh of faces triangles.
inline std::string dropped(size_t size, size_t faces)
{
    std::string mesh = kTextHeader;
    appendMesh(mesh, 3, faces);
    return withDropped(mesh, size);
}

}
