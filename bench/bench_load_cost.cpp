// Opens a plug-in of each load-cost class at three sizes and at the largest size
// the bound accepts, on the editor's road (read, rebuild, load, compaction,
// materials, split, parts, one frame drawn), and prints the open time beside
// the cost the bound counts, so the fit can be seen.
#include "CostShapes.h"
#include "DrawingBench.h"
#include "archive/PlugInMaker.h"
#include "gfl/File.h"
#include "modeller/model/Model.h"
#include "modeller/model/xfile/XFileBytes.h"
#include "Timing.h"
#include "XFileWriter.h"

#include <psapi.h>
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
// was chosen from (the README's figures).
double estimateMs(const LoadCostFigures& cost)
{
    return cost.faces * 0.007 + cost.cornerPairs * 20e-6 + cost.keyScan * 2.5e-6 + cost.materials * 0.012
           + cost.bytes / 1048576.0 * 19.0;
}

double peakMegabytes()
{
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
    return counters.PeakPagefileUsage / 1048576.0;
}

// Packs the body, opens it in a model and draws one frame; the time of both.
double openTime(IDirect3DDevice9* device, const std::string& body, bool& opened)
{
    const std::string root = benchFolder("tbm_bench_cost");
    const std::string folder = benchFolder("tbm_bench_cost\\shape");
    const std::string meshFile = folder + "\\shape.x";
    gfl::File(meshFile.c_str()).writeAll(body.data(), DWORD(body.size()));
    const int packed = makePlugIn(folder.c_str());
    DeleteFileA(meshFile.c_str());
    RemoveDirectoryA(folder.c_str());
    const std::string pin = root + "\\shape.pin";
    opened = false;
    if (!packed)
        return 0.0;
    Model model;
    model.create(device);
    const double start = milliseconds();
    opened = model.open(pin, kFov) == 1;
    if (opened && SUCCEEDED(device->BeginScene())) {
        model.draw(0);
        device->EndScene();
    }
    device->Present(nullptr, nullptr, nullptr, nullptr);
    const double time = milliseconds() - start;
    model.destroy();
    DeleteFileA(pin.c_str());
    RemoveDirectoryA(root.c_str());
    return time;
}

void row(IDirect3DDevice9* device, const char* name, unsigned size, const std::string& body)
{
    LoadCostFigures cost;
    const bool ready = accepted(body, &cost);
    bool opened = false;
    const double ms = openTime(device, body, opened);
    std::printf("%-10s %8u  %6.1f MB  faces %8llu  materials %6llu  corner pairs %11llu  key scan %11llu  %s %9.1f ms "
                "(estimate %7.1f ms)  "
                "peak %.0f MB\n",
                name, size, body.size() / 1048576.0, (unsigned long long)cost.faces, (unsigned long long)cost.materials,
                (unsigned long long)cost.cornerPairs, (unsigned long long)cost.keyScan,
                opened ? "opened" : (ready ? "FAILED" : "refused"), ms, estimateMs(cost), peakMegabytes());
}

}

// With "sizes", only the three sizes of each class (to fit the model without
// the bound); a class's name after it keeps that class alone.
int main(int argc, char** argv)
{
    const bool sizesOnly = argc > 1 && std::string(argv[1]) == "sizes";
    const std::string only = argc > 2 ? argv[2] : "";
    IDirect3DDevice9* device = startDrawingBench();
    if (!device)
        return 1;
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
    std::printf("open of a plug-in and one frame drawn, one run each (noisy: other builds share the machine)\n");
    for (const CostClass& c : classes) {
        if (!only.empty() && only != c.name)
            continue;
        for (unsigned size : c.sizes)
            row(device, c.name, size, c.body(size));
        if (sizesOnly)
            continue;
        const unsigned largest = largestAccepted(c);
        std::printf("largest accepted:\n");
        row(device, c.name, largest, c.body(largest));
        std::printf("just over:\n");
        row(device, c.name, largest + 1, c.body(largest + 1));
    }
    return 0;
}
