// Feeds generated hostile images through the editor's texture reader and the
// texture creator, one by one, saying before each step which image it is, so a
// driver can name the image that crashed or hung the reader or the creator.
//
// texture_check <seed> <from> <count> [step [progress file]]   images from, from + step, ...
// texture_check --save <seed> <image> <file>   (the image's bytes, to look into)
#include "modeller/model/ComRef.h"
#include "modeller/model/texture/TextureReader.h"
#include "model/CorpusFiles.h"
#include "model/TestDevice.h"
#include "TextureGenerator.h"

#include <d3dx9.h>
#include <windows.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::FILE* progress = nullptr;
unsigned current = 0; // the image being checked, for the fault line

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

bool isImageName(std::string name)
{
    for (char& c : name)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const char* extension : {".jpg", ".png", ".bmp", ".tga", ".dds"})
        if (name.size() > 4 && name.compare(name.size() - 4, 4, extension) == 0)
            return true;
    return false;
}

// The corpus's images below a folder, as further valid images to start from.
void findImages(const std::string& folder, const std::string& below, std::vector<NamedImage>& out)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\" + below + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..")
            continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            findImages(folder, below + name + "\\", out);
        else if (isImageName(name))
            out.push_back({below + name, readBytes(folder + "\\" + below + name)});
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

std::vector<NamedImage> bases()
{
    std::vector<NamedImage> images = writtenImages();
    const std::string folder = corpusFolder();
    if (!folder.empty())
        findImages(folder, "", images);
    return images;
}

// A fault says so and ends the program at once: no debugger's backtrace, which takes seconds.
LONG WINAPI endOnFault(EXCEPTION_POINTERS* fault)
{
    const DWORD code = fault->ExceptionRecord->ExceptionCode;
    say("fault %u code=0x%08lx at=%p", current, static_cast<unsigned long>(code),
        fault->ExceptionRecord->ExceptionAddress);
    TerminateProcess(GetCurrentProcess(), code);
    return EXCEPTION_EXECUTE_HANDLER;
}

struct Counts {
    unsigned tried = 0, rebuilt = 0, created = 0, refused = 0;
};

void check(const TextureGenerator& generator, size_t k, Counts& counts)
{
    say("make %u", unsigned(k));
    const HostileImage image = generator.generate(k);
    current = unsigned(k);
    ++counts.tried;
    say("body %u %s %s", unsigned(k), image.kind.c_str(), image.what.c_str());
    TextureImage rebuilt;
    std::string reason;
    if (!TextureReader::read(image.bytes.data(), image.bytes.size(), TextureBudget(), rebuilt, reason))
        return say("out %u %s", unsigned(k), reason.c_str());
    ++counts.rebuilt;
    say("load %u %s %s", unsigned(k), image.kind.c_str(), image.what.c_str());
    ComRef<IDirect3DTexture9> texture;
    if (FAILED(D3DXCreateTextureFromFileInMemory(TestDevice::get(), rebuilt.file.data(), UINT(rebuilt.file.size()),
                                                 texture.out()))) {
        ++counts.refused;
        return say("done %u refused", unsigned(k));
    }
    ++counts.created;
    say("done %u loaded", unsigned(k));
}

int save(unsigned seed, size_t k, const std::string& path)
{
    const HostileImage image = TextureGenerator(seed, bases()).generate(k);
    std::FILE* out = std::fopen(path.c_str(), "wb");
    const bool written = out && std::fwrite(image.bytes.data(), 1, image.bytes.size(), out) == image.bytes.size();
    if (out)
        std::fclose(out);
    std::printf("%s %s %s\n", written ? "saved" : "not saved", image.kind.c_str(), image.what.c_str());
    return written ? 0 : 1;
}
}

int main(int argc, char** argv)
{
    if (argc == 5 && std::string(argv[1]) == "--save")
        return save(unsigned(std::strtoul(argv[2], nullptr, 10)), std::strtoul(argv[3], nullptr, 10), argv[4]);
    if (argc < 4) {
        std::fprintf(stderr, "usage: texture_check <seed> <from> <count> [step [progress file]]\n"
                             "       texture_check --save <seed> <image> <file>\n");
        return 2;
    }
    const unsigned seed = unsigned(std::strtoul(argv[1], nullptr, 10));
    const size_t from = std::strtoul(argv[2], nullptr, 10);
    const size_t count = std::strtoul(argv[3], nullptr, 10);
    const size_t step = argc > 4 ? std::strtoul(argv[4], nullptr, 10) : 1;
    progress = argc > 5 ? std::fopen(argv[5], "a") : nullptr;
    SetUnhandledExceptionFilter(endOnFault);
    if (!TestDevice::get()) {
        say("error no device");
        return 1;
    }
    const TextureGenerator generator(seed, bases());
    say("table %u", unsigned(generator.getTableSize()));
    Counts counts;
    for (size_t i = 0; i < count; ++i)
        check(generator, from + i * step, counts);
    say("summary tried=%u rebuilt=%u created=%u refused=%u", counts.tried, counts.rebuilt, counts.created,
        counts.refused);
    if (progress)
        std::fclose(progress);
    return 0;
}
