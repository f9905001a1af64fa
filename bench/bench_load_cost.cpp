// Opens a plug-in of each load-cost class at three sizes and at the largest size
// the bound accepts, on the editor's road (read, rebuild, load, compaction,
// materials, split, parts, one frame drawn), and prints the open time beside
// the cost the bound counts, so the fit can be seen, and the memory of each
// open: the process's before it, and its peak during it. Last, the largest
// compressed text body accepted: the largest mesh of faces behind content the
// rebuild drops, inflating to near the limit.
#include "CostShapes.h"
#include "DrawingBench.h"
#include "MsZipWriter.h"
#include "ProcessMemory.h"
#include "TextBodies.h"
#include "archive/PlugInMaker.h"
#include "archive/PlugInReader.h"
#include "gfl/File.h"
#include "modeller/model/Model.h"
#include "modeller/model/xfile/XFileBytes.h"
#include "Timing.h"
#include "XFileWriter.h"

#include <windows.h>

#include <cstdio>
#include <functional>
#include <string>

namespace {

constexpr float kFov = 0.7853982f;

struct CostClass {
    const char* name;
    std::function<std::string(unsigned)> body;
    unsigned sizes[3];
    unsigned largest; // a size surely over the bound, for the search of the largest accepted
};

// The binary body of the meshes a shape makes of a size.
template <typename Shape>
std::function<std::string(unsigned)> nodes(Shape shape)
{
    return [shape](unsigned size) { return xfile::writeBinary(shape(size), 32); };
}

template <typename Shape>
std::function<std::string(unsigned)> one(Shape shape)
{
    return [shape](unsigned size) { return xfile::writeBinary(costshape::single(shape(size)), 32); };
}

bool accepted(const std::string& body, LoadCostFigures* figures)
{
    XFileBytes bytes;
    const bool ready = bytes.prepare(body.data(), body.size()) == XFileBytes::kReady;
    if (figures)
        *figures = bytes.getCost();
    return ready;
}

// The largest size whose body the bound accepts, the cost growing with the size.
unsigned largestAccepted(const CostClass& c)
{
    unsigned low = 1, high = c.largest;
    while (low + 1 < high) {
        const unsigned middle = low + (high - low) / 2;
        (accepted(c.body(middle), nullptr) ? low : high) = middle;
    }
    return low;
}

// The open time the counted terms predict, from the per-unit times the bound
// was chosen from (the figures in docs/loader.md).
double estimateMs(const LoadCostFigures& cost)
{
    return cost.faces * 0.007 + cost.cornerPairs * 20e-6 + cost.keyScan * 2.5e-6 + cost.materials * 0.012
           + cost.bytes / 1048576.0 * 19.0;
}

struct Open {
    bool opened = false;
    double ms = 0.0;
    memory::Figures before; // the process's just before the open
    memory::Figures peak;   // the peaks from there to the frame drawn
};

// Opens the plug-in in a model and draws one frame; the time of both and the memory.
Open openAndDraw(IDirect3DDevice9* device, const std::string& pin, memory::ProcessMemory& memory)
{
    Open result;
    Model model;
    model.create(device);
    result.before = memory.reset();
    const double start = milliseconds();
    result.opened = model.open(pin, kFov) == 1;
    if (result.opened && SUCCEEDED(device->BeginScene())) {
        model.draw(0);
        device->EndScene();
    }
    device->Present(nullptr, nullptr, nullptr, nullptr);
    result.ms = milliseconds() - start;
    result.peak = memory.peak();
    model.destroy();
    return result;
}

// A body packed into a plug-in of its own name, with what the bound counted of it.
struct Packed {
    std::string pin; // empty when the packing failed
    bool ready = false;
    LoadCostFigures cost;
    double megabytes = 0.0;
};

// Packs the body, released first, so that the benchmark does not hold it during the open.
Packed pack(std::string body, const std::string& name)
{
    Packed packed;
    packed.ready = accepted(body, &packed.cost);
    packed.megabytes = body.size() / 1048576.0;
    const std::string root = benchFolder("tbm_bench_cost");
    const std::string folder = benchFolder("tbm_bench_cost\\" + name);
    const std::string meshFile = folder + "\\" + name + ".x"; // the maker finds the mesh by the folder's name
    gfl::File(meshFile.c_str()).writeAll(body.data(), DWORD(body.size()));
    std::string().swap(body);
    if (makePlugIn(folder.c_str()))
        packed.pin = root + "\\" + name + ".pin";
    DeleteFileA(meshFile.c_str());
    RemoveDirectoryA(folder.c_str());
    return packed;
}

double mib(size_t bytes)
{
    return bytes / memory::kMiB;
}

// The growth from one figure to another in MiB (negative where the process shrank).
double grown(size_t from, size_t to)
{
    return mib(to) - mib(from);
}

// Where the memory of the open goes: the plug-in's mesh entry read whole, then
// prepared beside it (inflated, read, rebuilt), each step's peaks printed.
void printSteps(const std::string& pin, memory::ProcessMemory& memory)
{
    std::vector<char> entry;
    memory::Figures before = memory.reset();
    {
        PlugInReader reader;
        if (!reader.open(pin.c_str()) || !reader.readMainMeshFile(entry))
            entry.clear();
    }
    memory::Figures peak = memory.peak();
    std::printf("  entry read: %.1f MiB kept, peaks %+.0f MiB resident, %+.0f MiB committed\n", mib(entry.size()),
                grown(before.resident, peak.peakResident), grown(before.committed, peak.committed));
    before = memory.reset();
    XFileBytes bytes;
    const bool ready = bytes.prepare(entry.data(), entry.size()) == XFileBytes::kReady;
    peak = memory.peak();
    std::printf("  prepared beside it: %s, %.1f MiB kept, peaks %+.0f MiB resident, %+.0f MiB committed\n",
                ready ? "ready" : bytes.getFailure(), mib(bytes.size()), grown(before.resident, peak.peakResident),
                grown(before.committed, peak.committed));
}

// Opens the packed body, prints its figures, and deletes it.
void row(IDirect3DDevice9* device, const char* name, unsigned size, const Packed& packed, memory::ProcessMemory& memory)
{
    const Open open = packed.pin.empty() ? Open() : openAndDraw(device, packed.pin, memory);
    DeleteFileA(packed.pin.c_str());
    RemoveDirectoryA(benchFolder("tbm_bench_cost").c_str());
    const LoadCostFigures& cost = packed.cost;
    std::printf("%-10s %8u  %6.1f MB  faces %8llu  materials %6llu  corner pairs %11llu  key scan %11llu  %s %9.1f ms "
                "(estimate %7.1f ms)  memory MiB: resident %5.0f peak %5.0f (%+5.0f), committed %5.0f peak %5.0f "
                "(%+5.0f)\n",
                name, size, packed.megabytes, (unsigned long long)cost.faces, (unsigned long long)cost.materials,
                (unsigned long long)cost.cornerPairs, (unsigned long long)cost.keyScan,
                open.opened ? "opened" : (packed.ready ? "FAILED" : "refused"), open.ms, estimateMs(cost),
                mib(open.before.resident), mib(open.peak.peakResident),
                grown(open.before.resident, open.peak.peakResident), mib(open.before.committed),
                mib(open.peak.committed), grown(open.before.committed, open.peak.committed));
    std::fflush(stdout);
}

void row(IDirect3DDevice9* device, const char* name, unsigned size, std::string body, memory::ProcessMemory& memory)
{
    row(device, name, size, pack(std::move(body), "shape"), memory);
}

// A largest body: where the memory goes, then the whole open.
void largestRow(IDirect3DDevice9* device, const char* name, unsigned size, const Packed& packed,
                memory::ProcessMemory& memory)
{
    if (!packed.pin.empty())
        printSteps(packed.pin, memory);
    row(device, name, size, packed, memory);
}

std::string textFaces(unsigned faces)
{
    return xfile::writeText(costshape::single(costshape::spread(faces)));
}

// The mesh's text behind dropped content, inflating to just under the limit, compressed.
std::string largestCompressed(const std::string& mesh)
{
    const size_t limit = size_t(256) << 20;
    const std::string text = textbody::withDropped(mesh, limit - mesh.size() - (1 << 20));
    std::printf("largest compressed text accepted: %.1f MiB of text, %.1f MiB of it the mesh\n", mib(text.size()),
                mib(mesh.size()));
    return mszip::compress(text);
}

}

// With "sizes", only the three sizes of each class (to fit the model without
// the bound); a class's name after it keeps that class alone.
int main(int argc, char** argv)
{
    const bool sizesOnly = argc > 1 && std::string(argv[1]) == "sizes";
    const std::string only = argc > 2 ? argv[2] : "";
    // Made and packed before the device, while the address space still has room
    // for the whole text in one piece; the maker's message boxes silenced first.
    setMessageFunction([](const char*, const char*) {});
    const bool compressedCase = !sizesOnly && (only.empty() || only == "compressed");
    const unsigned compressedFaces = compressedCase ? largestAccepted({"text", textFaces, {}, 400000}) : 0;
    const Packed compressed =
        compressedCase ? pack(largestCompressed(textFaces(compressedFaces)), "compressed") : Packed();
    IDirect3DDevice9* device = startDrawingBench();
    if (!device)
        return 1;
    memory::ProcessMemory memory;
    if (!memory.valid())
        std::printf("the process's own memory figures were not found: they read 0\n");
    else
        memory::printCheck(memory);
    const CostClass classes[] = {
        {"crowded", one(costshape::crowded), {2000, 4000, 8000}, 200000},
        {"joined", nodes(costshape::crowdedJoined), {2000, 4000, 8000}, 200000},
        {"fan", one(costshape::fan), {4096, 8192, 16384}, 32000},
        {"equal-key", one([](unsigned cells) { return costshape::grid(cells, true); }), {40, 80, 120}, 250},
        {"faces", one([](unsigned faces) { return costshape::spread(faces); }), {100000, 200000, 400000}, 4000000},
        {"materials", nodes(costshape::materials), {4000, 16000, 32000}, 60000},
        {"parts", one(costshape::parts), {2500, 5000, 10000}, 21000},
        {"runs", one(costshape::runs), {100, 200, 400}, 1000},
        {"together", nodes(costshape::together), {25, 50, 75}, 200},
        {"bytes", costshape::bulkNormals, {1000000, 2000000, 4000000}, 30000000},
    };
    std::printf("open of a plug-in and one frame drawn, one run each (noisy: other builds share the machine);\n"
                "memory: resident set and committed private bytes before the open, and their peaks up to the frame\n");
    for (const CostClass& c : classes) {
        if (!only.empty() && only != c.name)
            continue;
        for (unsigned size : c.sizes)
            row(device, c.name, size, c.body(size), memory);
        if (sizesOnly)
            continue;
        const unsigned largest = largestAccepted(c);
        std::printf("largest accepted, the steps of its open apart, then the open:\n");
        largestRow(device, c.name, largest, pack(c.body(largest), "shape"), memory);
        std::printf("just over:\n");
        row(device, c.name, largest + 1, c.body(largest + 1), memory);
    }
    if (compressedCase) {
        std::printf("the largest compressed text, the steps of its open apart, then the open:\n");
        largestRow(device, "compressed", compressedFaces, compressed, memory);
    }
    return 0;
}
