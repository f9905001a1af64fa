// The cost of one frame of the model, every face solid, against drawing the
// same mesh with one DrawSubset per material on the same device; and of a pick.
#include "DrawingBench.h"
#include "ModelFrames.h"
#include "gfl/File.h"
#include "modeller/model/Model.h"
#include "TestDevice.h"
#include "Timing.h"
#include "XFileWriter.h"

#include <d3dx9.h>
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr float kFov = 0.7853982f;
constexpr unsigned kPicks = 200;

// A square grid of unit boxes two apart, twelve triangles each; the sides of
// a box alternate between the two materials.
std::string boxesText(unsigned count)
{
    return frames::gridMeshText("Boxes", count, [](xfile::Mesh& mesh, float x, float y, unsigned) {
        const unsigned quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                      {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
        const unsigned base = unsigned(mesh.positions.size());
        for (unsigned corner = 0; corner < 8; ++corner)
            mesh.positions.push_back({x + float(corner >> 2 & 1), y + float(corner >> 1 & 1), float(corner & 1)});
        for (unsigned q = 0; q < 6; ++q) {
            const unsigned* c = quads[q];
            mesh.faces.push_back({base + c[0], base + c[1], base + c[2]});
            mesh.faces.push_back({base + c[0], base + c[2], base + c[3]});
            mesh.faceMaterials.push_back(q % 2);
            mesh.faceMaterials.push_back(q % 2);
        }
    });
}

// The model's frames and picks against the mesh's own draw.
int measure(IDirect3DDevice9* device, const std::string& folder, unsigned boxes)
{
    const std::string path = folder + "\\boxes" + std::to_string(boxes) + ".x";
    const std::string text = boxesText(boxes);
    gfl::File(path.c_str()).writeAll(text.data(), DWORD(text.size()));
    Model model;
    model.create(device);
    const int opened = model.open(path, kFov);
    DeleteFileA(path.c_str());
    if (!opened) {
        std::printf("%u boxes: Model::open failed\n", boxes);
        return 0;
    }
    const double pickMs = frames::medianPick(model, frames::gridRays(boxes, kPicks, 0.3f, 0.6f));
    frames::makeEveryFaceSolid(model);
    int solid = 0;
    model.getSolidFaceCount(solid);
    const frames::FrameTimes times = frames::measureFrames(device, model, kFov);
    std::printf("%5u parts (%u faces, %d solid, %u materials): Model::draw frame %.2f ms, DrawSubset frame %.2f ms: "
                "%.2fx; Model::pickFace %.3f ms\n",
                model.getPartsCount(), model.getFaceCount(), solid, model.getMaterialCount(), times.model, times.mesh,
                times.model / times.mesh, pickMs);
    model.destroy();
    return 1;
}

}

int main()
{
    IDirect3DDevice9* device = startDrawingBench();
    if (!device)
        return 1;
    const std::string folder = benchFolder("tbm_bench_paint");
    std::printf("median of %d frames (Clear, BeginScene, draw, EndScene, Present) on a %dx%d back buffer\n",
                frames::kFrames, TestDevice::kWidth, TestDevice::kHeight);
    int measured = 1;
    for (unsigned boxes : {100u, 900u, 3600u})
        measured &= measure(device, folder, boxes);
    RemoveDirectoryA(folder.c_str());
    return measured ? 0 : 1;
}
