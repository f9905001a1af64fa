// Feeds generated hostile .x bodies through the preparer and the editor's load
// road, one by one, saying before each load which body it is, so a driver can
// name the body that crashed or hung the platform's parser.
//
// xfile_parser_check <seed> <from> <count> [step [progress file]]   bodies from, from + step, ...
// xfile_parser_check --save <seed> <body> <file>   (the body's bytes, to look into)
#include "modeller/model/ComRef.h"
#include "modeller/model/MeshJoin.h"
#include "modeller/model/xfile/XFileBytes.h"
#include "model/CorpusFiles.h"
#include "model/TestDevice.h"
#include "XBodyGenerator.h"
#include "gfl/Logger.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::FILE* progress = nullptr;
unsigned current = 0; // the body being checked, for the fault line

// One line to standard output and the progress file, on its way before the next step.
void say(const char* format, ...)
{
    for (std::FILE* out : {stdout, progress}) {
        if (!out)
            continue;
        va_list args;
        va_start(args, format);
        std::vfprintf(out, format, args);
        va_end(args);
        std::fputc('\n', out);
        std::fflush(out);
    }
}

// The .x files below a folder, by their paths below the corpus folder.
void findModels(const std::string& root, const std::string& below, std::vector<XBodyGenerator::Model>& out)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((root + "\\" + below + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..")
            continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            findModels(root, below + name + "\\", out);
        else if (name.size() > 2 && name.compare(name.size() - 2, 2, ".x") == 0)
            out.push_back({below + name, readBytes(root + "\\" + below + name)});
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

std::vector<XBodyGenerator::Model> corpusModels()
{
    std::vector<XBodyGenerator::Model> models;
    const std::string folder = corpusFolder("\\..\\..\\..\\.."); // <repo>\build-*\tests\parser
    if (!folder.empty())
        findModels(folder, "", models);
    return models;
}

// A fault says so and ends the program at once: no debugger's backtrace, which takes seconds.
LONG WINAPI endOnFault(EXCEPTION_POINTERS* fault)
{
    const DWORD code = fault->ExceptionRecord->ExceptionCode;
    say("fault %u code=0x%08lx", current, static_cast<unsigned long>(code));
    TerminateProcess(GetCurrentProcess(), code);
    return EXCEPTION_EXECUTE_HANDLER;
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
    current = unsigned(k);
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

bool writeFile(const std::string& path, const char* data, size_t size)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    const bool written = out && std::fwrite(data, 1, size, out) == size;
    if (out)
        std::fclose(out);
    return written;
}

// The bytes of one body as generated to a file, and when the preparer makes
// them ready, the bytes the parser is given to the file's name + ".prepared".
int save(unsigned seed, size_t k, const std::string& path)
{
    const XBody body = XBodyGenerator(seed, corpusModels()).generate(k);
    XFileBytes bytes;
    const bool ready = bytes.prepare(body.bytes.data(), body.bytes.size()) == XFileBytes::kReady;
    const bool written = writeFile(path, body.bytes.data(), body.bytes.size())
                         && (!ready || writeFile(path + ".prepared", bytes.data(), bytes.size()));
    std::printf("%s %s %s: %s\n", written ? "saved" : "not saved", body.kind.c_str(), body.what.c_str(),
                ready ? "ready" : bytes.getFailure());
    return written ? 0 : 1;
}
}

int main(int argc, char** argv)
{
    if (argc == 5 && std::string(argv[1]) == "--save")
        return save(unsigned(std::strtoul(argv[2], nullptr, 10)), std::strtoul(argv[3], nullptr, 10), argv[4]);
    if (argc < 4) {
        std::fprintf(stderr, "usage: xfile_parser_check <seed> <from> <count> [step [progress file]]\n"
                             "       xfile_parser_check --save <seed> <body> <file>\n");
        return 2;
    }
    const unsigned seed = unsigned(std::strtoul(argv[1], nullptr, 10));
    const size_t from = std::strtoul(argv[2], nullptr, 10);
    const size_t count = std::strtoul(argv[3], nullptr, 10);
    const size_t step = argc > 4 ? std::strtoul(argv[4], nullptr, 10) : 1;
    progress = argc > 5 ? std::fopen(argv[5], "a") : nullptr;
    Logger::getInstance().setLevel(0);
    SetUnhandledExceptionFilter(endOnFault);
    if (!TestDevice::get()) {
        say("error no device");
        return 1;
    }
    const XBodyGenerator generator(seed, corpusModels());
    say("table %u", unsigned(generator.getTableSize()));
    Counts counts;
    for (size_t i = 0; i < count; ++i)
        check(generator, from + i * step, counts);
    say("summary tried=%u prepared=%u loaded=%u refused=%u disagreements=%u", counts.tried, counts.prepared,
        counts.loaded, counts.refused, counts.disagreements);
    if (progress)
        std::fclose(progress);
    return counts.disagreements ? 1 : 0;
}
