#pragma once

// Meshes of pieces on a square grid, frames of an open model against the same
// mesh drawn with one DrawSubset per material, and picks through the model, for
// the benchmarks that draw.

#include "Timing.h"
#include "XFileWriter.h"
#include "modeller/model/Model.h"
#include "modeller/model/Ray.h"

#include <d3dx9.h>

#include <cmath>
#include <string>
#include <vector>

namespace frames {

constexpr int kWarmFrames = 5;
constexpr int kFrames = 41;
constexpr D3DCOLOR kBackground = 0xFF1E3C5A;

inline void makeEveryFaceSolid(Model& model)
{
    for (unsigned p = 0; p < model.getPartsCount(); ++p) {
        Parts& part = model.getParts(p);
        for (unsigned s = 0; s < part.getSubsetCount(); ++s)
            for (unsigned f = 0; f < part.getSubset(s).getFaceCount(); ++f)
                part.toggleFace(s, f, 0);
    }
}

// The view as the editor sets it: identity view, perspective projection over the
// device's viewport, one white directional light along +z.
inline void setView(IDirect3DDevice9* device, float fov)
{
    D3DVIEWPORT9 viewport = {};
    device->GetViewport(&viewport);
    D3DXMATRIX identity, projection;
    D3DXMatrixIdentity(&identity);
    D3DXMatrixPerspectiveFovLH(&projection, fov, float(viewport.Width) / float(viewport.Height), 1.0f, 1000.0f);
    device->SetTransform(D3DTS_VIEW, &identity);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    D3DLIGHT9 light = {};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse.r = light.Diffuse.g = light.Diffuse.b = 1.0f;
    light.Direction = D3DXVECTOR3(0.0f, 0.0f, 1.0f);
    device->SetLight(0, &light);
    device->LightEnable(0, TRUE);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetRenderState(D3DRS_AMBIENT, D3DCOLOR_ARGB(0xFF, 50, 50, 50));
}

template <typename Draw>
double frame(IDirect3DDevice9* device, Draw draw)
{
    const double start = milliseconds();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBackground, 1.0f, 0);
    if (SUCCEEDED(device->BeginScene())) {
        draw();
        device->EndScene();
    }
    device->Present(nullptr, nullptr, nullptr, nullptr);
    return milliseconds() - start;
}

inline void drawSubsets(IDirect3DDevice9* device, Model& model)
{
    ID3DXMesh* mesh = model.getMesh();
    const Material& material = model.getMaterial();
    device->SetTransform(D3DTS_WORLD, &model.getLocalWorld().getWorldMatrix());
    for (unsigned m = 0; m < material.getCount(); ++m) {
        device->SetMaterial(&material.getMaterial(m));
        device->SetTexture(0, material.getTexture(m));
        mesh->DrawSubset(m);
    }
}

struct FrameTimes {
    double model;
    double mesh;
};

// Median frame times of the model and of its mesh by material; frames of the two
// kinds alternate, so that both see the same machine.
inline FrameTimes measureFrames(IDirect3DDevice9* device, Model& model, float fov)
{
    setView(device, fov);
    std::vector<double> modelTimes, meshTimes;
    for (int i = 0; i < kWarmFrames + kFrames; ++i) {
        const double modelMs = frame(device, [&] { model.draw(1); });
        const double meshMs = frame(device, [&] { drawSubsets(device, model); });
        if (i >= kWarmFrames) {
            modelTimes.push_back(modelMs);
            meshTimes.push_back(meshMs);
        }
    }
    return {median(modelTimes), median(meshTimes)};
}

inline unsigned gridSide(unsigned pieces)
{
    return unsigned(std::ceil(std::sqrt(double(pieces))));
}

// The .x text of one mesh of pieces on a square grid, two apart, with two
// materials; addPiece (mesh, x, y, piece) adds each piece at its corner.
template <typename AddPiece>
std::string gridMeshText(const char* name, unsigned pieces, AddPiece addPiece)
{
    const unsigned side = gridSide(pieces);
    xfile::Mesh mesh;
    mesh.name = name;
    mesh.materials.resize(2);
    mesh.materials[1].diffuse[0] = 0.2f;
    for (unsigned i = 0; i < pieces; ++i)
        addPiece(mesh, 2.0f * float(i % side), 2.0f * float(i / side), i);
    return xfile::writeText({xfile::Node::meshNode(mesh)});
}

// Rays along +z through count pieces of a square grid, two apart, each at
// (dx, dy) from its piece's corner; the pieces are spread over the grid.
inline std::vector<Ray> gridRays(unsigned pieces, unsigned count, float dx, float dy)
{
    const unsigned side = gridSide(pieces);
    std::vector<Ray> rays;
    for (unsigned i = 0; i < count; ++i) {
        const unsigned piece = (i * 7919u) % pieces;
        const float x = 2.0f * float(piece % side) + dx, y = 2.0f * float(piece / side) + dy;
        rays.push_back(Ray(D3DXVECTOR3(x, y, -10.0f), D3DXVECTOR3(x, y, 10.0f)));
    }
    return rays;
}

// The median time of Model::pickFace over the rays (adding faces), after a few warm picks.
inline double medianPick(Model& model, const std::vector<Ray>& rays)
{
    for (size_t i = 0; i < rays.size() && i < 10; ++i)
        model.pickFace(rays[i], 1);
    std::vector<double> times;
    times.reserve(rays.size());
    for (const Ray& ray : rays) {
        const double start = milliseconds();
        model.pickFace(ray, 1);
        times.push_back(milliseconds() - start);
    }
    return median(times);
}

}
