// Feeds generated hostile .x bodies through the preparer and the editor's load
// road, one by one, saying before each load which body it is, so a driver can
// name the body that crashed or hung the platform's parser.
//
// xfile_parser_check <seed> <from> <count> [step [progress file]]   bodies from, from + step, ...
// xfile_parser_check --save <seed> <body> <file>   (the body's bytes, to look into)
#include "modeller/model/ComRef.h"
#include "modeller/model/MeshJoin.h"
#include "modeller/model/xfile/XFileBytes.h"
#include "CheckProgram.h"
#include "model/CorpusFiles.h"
#include "model/TestDevice.h"
#include "XBodyGenerator.h"
#include "gfl/Logger.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const auto say = &CheckProgram::say;

// The .x files of the corpus, by their paths below its folder.
std::vector<XBodyGenerator::Model> corpusModels()
{
    std::vector<XBodyGenerator::Model> models;
    const std::string folder = CheckProgram::corpus();
    if (!folder.empty())
        CheckProgram::findFiles(
            folder,
            [](const std::string& name) { return name.size() > 2 && name.compare(name.size() - 2, 2, ".x") == 0; },
            [&](const std::string& below, const std::string& path) {
                models.push_back({below, readBytes(path)});
            });
    return models;
}

struct Counts {
    unsigned tried = 0, prepared = 0, loaded = 0, refused = 0, disagreements = 0;
};

// The prepared bytes loaded as the editor loads them; the mesh (the caller's
// to release), or null when refused.
ID3DXMesh* load(const XFileBytes& bytes)
{
    ComRef<ID3DXMesh> mesh;
    ComRef<ID3DXBuffer> adjacency;
    ComRef<ID3DXBuffer> materials;
    DWORD materialCount = 0;
    const bool loaded =
        loadPreparedMesh(bytes, TestDevice::get(), mesh.out(), adjacency.out(), materials.out(), &materialCount) == 1;
    return loaded ? mesh.detach() : nullptr;
}

void check(const XBodyGenerator& generator, size_t k, Counts& counts)
{
    say("make %u", unsigned(k));
    const XBody body = generator.generate(k);
    CheckProgram::setCurrent(k);
    ++counts.tried;
    say("body %u %s %s", unsigned(k), body.kind.c_str(), body.what.c_str());
    XFileBytes bytes;
    if (bytes.prepare(body.bytes.data(), body.bytes.size()) != XFileBytes::kReady || bytes.getMeshCount() == 0)
        return;
    ++counts.prepared;
    say("load %u %s %s", unsigned(k), body.kind.c_str(), body.what.c_str());
    const ComRef<ID3DXMesh> mesh(load(bytes));
    if (!mesh) {
        ++counts.refused;
        return say("done %u refused", unsigned(k));
    }
    ++counts.loaded;
    const unsigned faces = mesh->GetNumFaces();
    const unsigned expected = unsigned(bytes.getFaceCount());
    say("done %u loaded faces=%u expected=%u", unsigned(k), faces, expected);
    if (faces != expected) {
        ++counts.disagreements;
        say("disagree %u %s %s faces=%u expected=%u", unsigned(k), body.kind.c_str(), body.what.c_str(), faces,
            expected);
    }
}

// The bytes of one body as generated to a file, and when the preparer makes
// them ready, the bytes the parser is given to the file's name + ".prepared".
int save(unsigned seed, size_t k, const std::string& path)
{
    const XBody body = XBodyGenerator(seed, corpusModels()).generate(k);
    XFileBytes bytes;
    const bool ready = bytes.prepare(body.bytes.data(), body.bytes.size()) == XFileBytes::kReady;
    const bool written = CheckProgram::writeFile(path, body.bytes.data(), body.bytes.size())
                         && (!ready || CheckProgram::writeFile(path + ".prepared", bytes.data(), bytes.size()));
    std::printf("%s %s %s: %s\n", written ? "saved" : "not saved", body.kind.c_str(), body.what.c_str(),
                ready ? "ready" : bytes.getFailure());
    return written ? 0 : 1;
}
}

int main(int argc, char** argv)
{
    CheckProgram program;
    if (!program.readArguments(argc, argv, "xfile_parser_check"))
        return 2;
    const CheckProgram::Range& range = program.getRange();
    if (program.wantsSave())
        return save(range.seed, range.from, program.getSavePath());
    Logger::getInstance().setLevel(0);
    if (!program.start())
        return 1;
    const XBodyGenerator generator(range.seed, corpusModels());
    say("table %u", unsigned(generator.getTableSize()));
    Counts counts;
    for (size_t i = 0; i < range.count; ++i)
        check(generator, range.from + i * range.step, counts);
    say("summary tried=%u prepared=%u loaded=%u refused=%u disagreements=%u", counts.tried, counts.prepared,
        counts.loaded, counts.refused, counts.disagreements);
    program.finish();
    return counts.disagreements ? 1 : 0;
}
