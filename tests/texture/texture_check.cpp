// Feeds generated hostile images through the editor's texture reader and the
// texture creator, one by one, saying before each step which image it is, so a
// driver can name the image that crashed or hung the reader or the creator.
//
// texture_check <seed> <from> <count> [step [progress file]]   images from, from + step, ...
// texture_check --save <seed> <image> <file>   (the image's bytes, to look into)
#include "modeller/model/ComRef.h"
#include "modeller/model/texture/TextureReader.h"
#include "CheckProgram.h"
#include "model/CorpusFiles.h"
#include "model/TestDevice.h"
#include "TextureGenerator.h"

#include <d3dx9.h>
#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const auto say = &CheckProgram::say;

// Takes the name by value so that lowercasing it leaves the caller's string alone, then compares
// the last four characters with each extension; a name of four characters or fewer never matches,
// so "A.PNG" is accepted but ".png" alone is not.
bool isImageName(std::string name)
{
    for (char& c : name)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const char* extension : {".jpg", ".png", ".bmp", ".tga", ".dds"})
        if (name.size() > 4 && name.compare(name.size() - 4, 4, extension) == 0)
            return true;
    return false;
}

// The written images come first, then every image file found below the corpus folder if one is
// set, each named by its path below that folder; the generator's table size grows with this list.
std::vector<NamedImage> bases()
{
    std::vector<NamedImage> images = writtenImages();
    const std::string folder = CheckProgram::corpus();
    if (!folder.empty())
        CheckProgram::findFiles(folder, isImageName, [&](const std::string& below, const std::string& path) {
            images.push_back({below, readBytes(path)});
        });
    return images;
}

// rebuilt counts images the reader accepted; created and refused split those by the texture
// creator's outcome, so rebuilt equals created plus refused.
struct Counts {
    unsigned tried = 0, rebuilt = 0, created = 0, refused = 0;
};

// Each step is announced before it runs (make, body, load), so the last message names the step
// that crashed or hung.
void check(const TextureGenerator& generator, size_t k, Counts& counts)
{
    say("make %u", unsigned(k));
    const HostileImage image = generator.generate(k);
    CheckProgram::setCurrent(k);
    ++counts.tried;
    say("body %u %s %s", unsigned(k), image.kind.c_str(), image.what.c_str());
    TextureImage rebuilt;
    std::string reason;
    // Only the reader's rebuilt file reaches the creator, never the hostile bytes themselves.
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

// Rebuilds image k from the seed and bases, then prints whether it was saved; returns 0 when
// written and 1 otherwise.
int save(unsigned seed, size_t k, const std::string& path)
{
    const HostileImage image = TextureGenerator(seed, bases()).generate(k);
    const bool written = CheckProgram::writeFile(path, image.bytes.data(), image.bytes.size());
    std::printf("%s %s %s\n", written ? "saved" : "not saved", image.kind.c_str(), image.what.c_str());
    return written ? 0 : 1;
}
}

int main(int argc, char** argv)
{
    CheckProgram program;
    if (!program.readArguments(argc, argv, "texture_check"))
        return 2;
    const CheckProgram::Range& range = program.getRange();
    // Save mode takes range.from as the image number and skips start().
    if (program.wantsSave())
        return save(range.seed, range.from, program.getSavePath());
    if (!program.start())
        return 1;
    const TextureGenerator generator(range.seed, bases());
    say("table %u", unsigned(generator.getTableSize()));
    Counts counts;
    // Visits count images spaced by step: from 3, step 5, count 3 gives 3, 8, 13.
    for (size_t i = 0; i < range.count; ++i)
        check(generator, range.from + i * range.step, counts);
    say("summary tried=%u rebuilt=%u created=%u refused=%u", counts.tried, counts.rebuilt, counts.created,
        counts.refused);
    program.finish();
    return 0;
}
