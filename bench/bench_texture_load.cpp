// Opens plug-ins whose models name as many distinct textures as the load's
// bound admits, and one more, on the editor's road (read, rebuild, load, materials with their textures, parts,
// one frame drawn) and breaks each down into a texture's three costs, measured
// apart on the same plug-in: reading its entry, the reader (decode, rebuild)
// and the creator with the device's texture.
#include "CostShapes.h"
#include "DrawingBench.h"
#include "ImageWriter.h"
#include "Timing.h"
#include "XFileWriter.h"
#include "archive/ArchiveFile.h"
#include "archive/EntryWriter.h"
#include "archive/PlugInData.h"
#include "gfl/Logger.h"
#include "modeller/model/ComRef.h"
#include "modeller/model/Model.h"
#include "modeller/model/texture/TextureArchive.h"
#include "modeller/model/texture/TextureReader.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Case {
    const char* what;
    unsigned textures; // distinct names, one a material
    int side;          // of each square image
    bool present;      // whether the plug-in holds them
    unsigned entries;  // the plug-in's entries besides the mesh
};

std::string textureName(unsigned i, bool present)
{
    char name[32];
    std::snprintf(name, sizeof name, "%s%05u.bmp", present ? "t" : "m", i);
    return name;
}

bool addEntry(zipFile zip, const std::string& name, std::string bytes)
{
    std::vector<char> data(bytes.begin(), bytes.end());
    scramblePlugInData(data);
    return openEntry(zip, name.c_str()) && writeAndCloseEntry(zip, data.data(), unsigned(data.size()));
}

// A plug-in of the case's model and entries, written directly (as the maker
// would write it from a folder of subfolders).
std::string makePlugIn(const Case& c)
{
    std::vector<xfile::Node> nodes = costshape::materials(c.textures);
    unsigned i = 0;
    for (xfile::Node& node : nodes)
        for (xfile::Material& material : node.mesh.materials)
            material.texture = textureName(i++, c.present);
    const std::string pin = benchFolder("tbm_bench_textures") + "\\textures.pin";
    zipFile zip = openZip(pin.c_str(), APPEND_STATUS_CREATE);
    bool written = zip && addEntry(zip, kMainMeshEntryName, xfile::writeBinary(nodes, 32));
    const std::string image = bmpImage(c.side, c.side);
    for (unsigned e = 0; written && e < c.entries; ++e)
        written = addEntry(zip, c.present ? textureName(e, true) : "f" + std::to_string(e) + ".dat", image);
    if (zip)
        zipClose(zip, kPlugInComment);
    return written ? pin : std::string();
}

// Each texture's entry read, read by the reader and created, in turn over all of
// them; the milliseconds of each step in all.
struct Steps {
    double entries = 0.0, reader = 0.0, creator = 0.0;
    unsigned read = 0, created = 0;
};

Steps measureSteps(IDirect3DDevice9* device, const std::string& pin, const Case& c)
{
    Steps steps;
    TextureArchive archive(pin);
    TextureBudget budget;
    std::vector<ComRef<IDirect3DTexture9>> textures(c.textures);
    for (unsigned i = 0; i < c.textures; ++i) {
        const std::string name = textureName(i, c.present);
        std::vector<char> bytes;
        std::string reason;
        double start = milliseconds();
        const bool found = archive.readFile(name.c_str(), budget, bytes, reason) == 1;
        steps.entries += milliseconds() - start;
        if (!found)
            continue;
        TextureImage image;
        start = milliseconds();
        const bool decoded = TextureReader::read(bytes.data(), bytes.size(), budget, image, reason);
        steps.reader += milliseconds() - start;
        if (!decoded) {
            budget.waste(bytes.size());
            continue;
        }
        ++steps.read;
        start = milliseconds();
        if (SUCCEEDED(D3DXCreateTextureFromFileInMemory(device, image.file.data(), UINT(image.file.size()),
                                                        textures[i].out()))) {
            budget.hold(image.memory);
            ++steps.created;
        }
        steps.creator += milliseconds() - start;
    }
    return steps;
}

// The milliseconds from the open to the first frame drawn, or to the refusal.
double openToFirstFrame(IDirect3DDevice9* device, const std::string& pin, unsigned& created, bool& opened)
{
    Model model;
    model.create(device);
    const double start = milliseconds();
    opened = model.open(pin, 0.7853982f) == 1;
    if (opened && SUCCEEDED(device->BeginScene())) {
        model.draw(0);
        device->EndScene();
    }
    device->Present(nullptr, nullptr, nullptr, nullptr);
    const double ms = milliseconds() - start;
    created = opened ? model.getMaterial().getCreatedTextureCount() : 0;
    model.destroy();
    return ms;
}
}

int main()
{
    IDirect3DDevice9* device = startDrawingBench();
    if (!device)
        return 1;
    // The editor's own log level.
    Logger::getInstance().setLevel(3);
    const Case cases[] = {
        {"distinct 1 x 1", 1000, 1, true, 1000},
        {"distinct 1 x 1 (one past the bound)", 1001, 1, true, 1001},
        {"missing, 60,000 entries", 1000, 1, false, 60000},
        {"distinct 128 x 128", 1000, 128, true, 1000},
        {"distinct 512 x 512 (past the budget)", 1000, 512, true, 1000},
        {"distinct 1024 x 1024 (past the budget)", 1000, 1024, true, 1000},
    };
    std::printf("%-38s %8s %8s  %10s  %8s %8s %8s  %8s %8s\n", "textures", "count", "entries", "open+frame",
                "entries", "reader", "creator", "read", "created");
    for (const Case& c : cases) {
        const std::string pin = makePlugIn(c);
        if (pin.empty()) {
            std::printf("%-38s %8u  the plug-in could not be written\n", c.what, c.textures);
            continue;
        }
        unsigned created = 0;
        bool opened = false;
        const double open = openToFirstFrame(device, pin, created, opened);
        const Steps steps = measureSteps(device, pin, c);
        std::printf("%-38s %8u %8u  %8.0f ms  %6.0f ms %5.0f ms %5.0f ms  %8u %8u (open: %s %u)\n", c.what,
                    c.textures, c.entries + 1, open, steps.entries, steps.reader, steps.creator, steps.read,
                    steps.created, opened ? "created" : "refused", created);
        DeleteFileA(pin.c_str());
    }
    return 0;
}
