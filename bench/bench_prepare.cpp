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
using textbody::kTextHeader;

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
    };
    std::printf(
        "XFileBytes::prepare on generated text bodies (one run each; the machine is shared, figures are noisy)\n");
    for (size_t mebibytes : sizes) {
        for (const Kind& kind : kinds)
            run(kind, mebibytes, false);
        run(kinds[0], mebibytes, true);
        run(kinds[4], mebibytes, true);
    }
    return 0;
}
