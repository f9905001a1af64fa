// Times the editor's preparation of large .x bodies (XFileBytes::prepare) and
// its parts (tokens alone, the body read whole), for text bodies of many kept
// values, of mostly dropped content, over each cost bound, and compressed, at
// 64, 128 and 256 MiB (or the sizes given in MiB on the command line). Memory
// is the bytes the body reader's own buffers hold after the read.
#include "modeller/model/xfile/XBodyReader.h"
#include "modeller/model/xfile/XFileBytes.h"
#include "modeller/model/xfile/XTokenizer.h"
#include "MsZipWriter.h"
#include "TextBodies.h"
#include "Timing.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

namespace {

using textbody::appendMesh;
using textbody::dropped;
using textbody::kAnimTemplate;
using textbody::kTextHeader;
using textbody::number;

constexpr size_t kHeaderSize = 16;

// Vertices that fill the size (about 30 bytes each).
std::string manyVertices(size_t size)
{
    std::string out = kTextHeader;
    out.reserve(size + 4096);
    appendMesh(out, size / 30, 1);
    return out;
}

// Faces over three positions that fill the size (10 bytes each).
std::string manyFaces(size_t size)
{
    std::string out = kTextHeader;
    out.reserve(size + 4096);
    appendMesh(out, 3, size / 10);
    return out;
}

// The header, head, then unit again and again up to the size, then tail.
std::string repeated(const std::string& head, const std::string& unit, size_t size, const std::string& tail = "")
{
    std::string out = kTextHeader + head;
    out.reserve(size + unit.size() + tail.size());
    while (out.size() < size)
        out += unit;
    return out + tail;
}

// The smallest tokens: in an object of an undeclared-to-the-loaders template,
// face-like integer lists, empty strings, or integers and floats in turn (no
// run of one kind forms); separators, comments, unnamed empty objects; a
// declaration whose members are brackets.
const std::string kInAnim = std::string(kAnimTemplate) + "Anim {\n";

std::string droppedIntegers(size_t size)
{
    return repeated(kInAnim, "3;0,1,2;,\n", size, "}\n");
}

std::string emptyStrings(size_t size)
{
    return repeated(kInAnim, "\"\"", size, "}\n");
}

std::string numbersInTurn(size_t size)
{
    return repeated(kInAnim, "1 .5 ", size, "}\n");
}

std::string separators(size_t size)
{
    return repeated("", ";", size);
}

std::string comments(size_t size)
{
    return repeated("", "#\n//\n", size);
}

std::string emptyObjects(size_t size)
{
    return repeated(kAnimTemplate, "Anim{}", size);
}

std::string longDeclaration(size_t size)
{
    return repeated("template T { <0B2E4F37-8A2C-4D5E-9F01-23456789ABCE>\n", "[", size, "}\n");
}

// Unnamed empty objects of templates named in turn.
std::string namesInTurn(size_t size)
{
    std::string out = kTextHeader;
    out.reserve(size + 4096);
    for (char c = 'A'; c <= 'Z'; ++c)
        out += std::string("template ") + c + " { <0B2E4F37-8A2C-4D5E-9F01-23456789AB" + char('A' + (c % 6))
               + char('0' + c % 10) + "> }\n";
    for (size_t i = 0; out.size() < size; ++i)
        out += std::string(1, char('A' + i % 26)) + "{}";
    return out;
}

// Empty objects of distinct names, then a frame that refers to each in turn.
std::string namedObjects(size_t size)
{
    std::string out = kTextHeader;
    out.reserve(size + 4096);
    out += kAnimTemplate;
    const size_t count = size / 24;
    for (size_t i = 0; i < count; ++i)
        out += "Anim n" + std::to_string(i * 2654435761u % 1000000007u) + "{}";
    out += "Frame f {";
    for (size_t i = 0; out.size() < size; ++i)
        out += "{n" + std::to_string(i % count * 2654435761u % 1000000007u) + "}";
    return out + "}\n";
}

// Dropped content, then a mesh of faces triangles whose normals, no face
// needing them, fill the rebuilt objects to nearly their cap, to the size.
std::string keptAndDropped(size_t size, size_t faces)
{
    constexpr size_t kNormals = 5000000; // 60 MB rebuilt
    std::string out = kTextHeader;
    appendMesh(out, 3, faces);
    out.resize(out.size() - 2); // the mesh's closing brace
    out += "MeshNormals {\n" + std::to_string(kNormals) + ";\n";
    for (size_t i = 0; i < kNormals; ++i)
        out += number(3 * i) + ";" + number(3 * i + 1) + ";" + number(3 * i + 2) + (i + 1 < kNormals ? ";,\n" : ";;\n");
    out += std::to_string(faces) + ";\n";
    for (size_t f = 0; f < faces; ++f)
        out += f + 1 < faces ? "3;0,0,0;,\n" : "3;0,0,0;;\n";
    out += "}\n}\n";
    return textbody::withDropped(out, size > out.size() ? size - out.size() : 0);
}

// One mesh whose material list holds materials that fill the size.
std::string manyMaterials(size_t size)
{
    const std::string material = "Material {\n 0.5;0.5;0.5;1.0;;\n 8.0;\n 0.0;0.0;0.0;;\n 0.0;0.0;0.0;;\n}\n";
    const size_t count = size / material.size();
    std::string out = kTextHeader;
    out.reserve(size + 4096);
    appendMesh(out, 3, 1);
    out.pop_back();
    out.pop_back(); // the mesh's closing brace
    out += "MeshMaterialList {\n" + std::to_string(count) + ";\n1;\n0;;\n";
    for (size_t i = 0; i < count; ++i)
        out += material;
    out += "}\n}\n";
    return out;
}

// The "tzip" form of a text file.
std::string compressed(const std::string& text)
{
    return mszip::compress(text);
}

struct Kind {
    const char* name;
    std::function<std::string(size_t)> body;
};

double megabytesPerSecond(size_t bytes, double ms)
{
    return ms > 0.0 ? double(bytes) / (1 << 20) / (ms / 1000.0) : 0.0;
}

// Tokens alone, then the body read whole; the reader's buffers in bytes.
void timeParts(const std::string& file)
{
    const char* body = file.data() + kHeaderSize;
    const size_t size = file.size() - kHeaderSize;
    double start = milliseconds();
    XTokenizer tokens(body, size, false, 4);
    XToken token;
    size_t count = 0;
    while (tokens.next(token))
        ++count;
    const double tokenMs = milliseconds() - start;
    start = milliseconds();
    XTokenizer again(body, size, false, 4);
    XBodyReader reader(again);
    bool read = false;
    try {
        read = reader.read();
    } catch (const std::bad_alloc&) {
        std::printf("    (the reader alone ran out of memory)\n");
    }
    const double readMs = milliseconds() - start;
    const size_t buffers = reader.getValues().capacity() * 4 + reader.getIsFloat().capacity()
                           + reader.getObjects().capacity() * sizeof(XObject)
                           + reader.getInfos().capacity() * sizeof(XLayoutInfo);
    std::printf(
        "    tokens %8.0f ms (%6.1f MB/s, %zu tokens)  read %8.0f ms (%6.1f MB/s, %s)  reader buffers %6.1f MiB\n",
        tokenMs, megabytesPerSecond(size, tokenMs), count, readMs, megabytesPerSecond(size, readMs),
        read ? "read" : reader.getFailure(), double(buffers) / (1 << 20));
}

void measure(const Kind& kind, size_t mebibytes, bool compress)
{
    // A compressed body's inflated size stays within the 256 MiB limit.
    const size_t target = compress ? (mebibytes << 20) / 8 * 7 : mebibytes << 20;
    std::string file = kind.body(target);
    const size_t textSize = file.size();
    if (compress)
        file = compressed(file);
    XFileBytes bytes;
    const double start = milliseconds();
    const XFileBytes::Result result = bytes.prepare(file.data(), file.size());
    const double ms = milliseconds() - start;
    std::printf("%-14s %s %4zu MiB (%9zu bytes of text, %9zu given): prepare %8.0f ms = %6.1f MB/s of text: %s\n",
                kind.name, compress ? "tzip" : "txt ", mebibytes, textSize, file.size(), ms,
                megabytesPerSecond(textSize, ms), result == XFileBytes::kReady ? "ready" : bytes.getFailure());
    if (!compress)
        timeParts(file);
    std::fflush(stdout);
}

// In a 32-bit process the bodies themselves may not fit beside what was freed.
void run(const Kind& kind, size_t mebibytes, bool compress)
{
    try {
        measure(kind, mebibytes, compress);
    } catch (const std::bad_alloc&) {
        std::printf("%-14s %4zu MiB: the benchmark ran out of memory\n", kind.name, mebibytes);
        std::fflush(stdout);
    }
}

}

int main(int argc, char** argv)
{
    std::vector<size_t> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::strtoul(argv[i], nullptr, 10));
    if (sizes.empty())
        sizes = {64, 128, 256};
    const Kind kinds[] = {
        {"vertices", manyVertices},
        {"faces", manyFaces},
        {"materials", manyMaterials},
        {"dropped", [](size_t size) { return dropped(size, 2); }},
        {"dropped+faces", [](size_t size) { return dropped(size, 160000); }},
        {"dropped ints", droppedIntegers},
        {"separators", separators},
        {"empty objects", emptyObjects},
        {"names in turn", namesInTurn},
        {"named objects", namedObjects},
        {"empty strings", emptyStrings},
        {"comments", comments},
        {"declaration", longDeclaration},
        {"numbers in turn", numbersInTurn},
        {"kept+faces", [](size_t size) { return keptAndDropped(size, 150001); }},
    };
    std::printf(
        "XFileBytes::prepare on generated text bodies (one run each; the machine is shared, figures are noisy)\n");
    for (size_t mebibytes : sizes) {
        for (const Kind& kind : kinds)
            run(kind, mebibytes, false);
        for (size_t k : {0, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14})
            run(kinds[k], mebibytes, true);
    }
    return 0;
}
