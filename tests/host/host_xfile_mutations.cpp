// The parser check's bodies through the preparer on this machine, under the
// sanitizers: the fixed cases, then seeded ones (mutated corpus models among
// them). Every body prepared is prepared again from its rebuilt bytes, which
// must come back the same, with the same meshes, faces and road.
//
// host_xfile_mutations <seed> <from> <count> [folder of .x files]...
// (bodies below the table's size are its fixed cases, the same for every seed)
#include "modeller/model/xfile/XFileBytes.h"
#include "XBodyGenerator.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

void findModels(const char* folder, std::vector<XBodyGenerator::Model>& out)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".x")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        out.push_back({entry.path().string(), bytes.str()});
    }
}

struct Counts {
    unsigned tried = 0, prepared = 0, broken = 0;
};

void check(const XBody& body, size_t k, Counts& counts)
{
    ++counts.tried;
    XFileBytes bytes;
    if (bytes.prepare(body.bytes.data(), body.bytes.size()) != XFileBytes::kReady)
        return;
    ++counts.prepared;
    XFileBytes again;
    const bool same = again.prepare(bytes.data(), bytes.size()) == XFileBytes::kReady
                      && std::string(again.data(), again.size()) == std::string(bytes.data(), bytes.size())
                      && again.getMeshCount() == bytes.getMeshCount() && again.getFaceCount() == bytes.getFaceCount()
                      && again.hasNestedTransforms() == bytes.hasNestedTransforms();
    if (!same) {
        ++counts.broken;
        std::printf("not a fixed point: body %zu %s %s (%s)\n", k, body.kind.c_str(), body.what.c_str(),
                    again.getFailure());
    }
}

}

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: host_xfile_mutations <seed> <from> <count> [folder of .x files]...\n");
        return 2;
    }
    std::vector<XBodyGenerator::Model> models;
    for (int i = 4; i < argc; ++i)
        findModels(argv[i], models);
    const XBodyGenerator generator(unsigned(std::strtoul(argv[1], nullptr, 10)), models);
    const size_t from = std::strtoul(argv[2], nullptr, 10);
    const size_t count = std::strtoul(argv[3], nullptr, 10);
    Counts counts;
    for (size_t k = from; k < from + count; ++k)
        check(generator.generate(k), k, counts);
    std::printf("host_xfile_mutations: models %zu, table %zu, tried %u, prepared %u, not fixed points %u\n",
                models.size(), generator.getTableSize(), counts.tried, counts.prepared, counts.broken);
    return counts.broken || !counts.prepared ? 1 : 0;
}
