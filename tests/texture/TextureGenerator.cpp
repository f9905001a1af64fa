/*
 * Turns a list of valid base images into a reproducible stream of hostile variants, each picked by
 * an index k and the seed. fields finds the header values of each format that are worth breaking,
 * setField writes an edge value or a near neighbour of the old value into one of them, and mutate
 * makes random byte changes and insertions. generate picks a base and a class from k, applies that
 * class's changes and records in what how the bytes were altered, so a failing case can be rebuilt
 * from its seed and k.
 */
#include "TextureGenerator.h"

#include "modeller/model/texture/ImageKind.h"

#include <cstdio>
#include <utility>

namespace {
unsigned long long next(unsigned long long& state)
{
    // A 64-bit mixing step: the state advances by a fixed odd constant and the result is
    // scrambled, so consecutive calls give well spread values.
    unsigned long long z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

const unsigned long long kEdges[] = {0,       1,         2,          3,          4,          7,          8,
                                     15,      16,        255,        256,        0x7FFF,     0x8000,     0xFFFF,
                                     0x10000, 0x1000000, 0x10000000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF};
// Edge values of every size from 1 to 4 bytes: zero, small counts, powers of two and their
// neighbours, sign boundaries and maxima.
const size_t kEdgeCount = sizeof kEdges / sizeof kEdges[0];

// The offset of a JPEG marker's segment, or 0.
size_t findMarker(const std::string& bytes, unsigned char marker)
{
    // The search starts at 2, so a marker at 0 is never found and 0 can mean none.
    for (size_t i = 2; i + 1 < bytes.size(); ++i)
        if ((unsigned char)bytes[i] == 0xFF && (unsigned char)bytes[i + 1] == marker)
            return i;
    return 0;
}

unsigned long little32(const std::string& bytes, size_t at)
{
    unsigned long value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | (unsigned char)bytes[at + size_t(i)];
    return value;
}

// The first bytes of a run-length encoded BMP's runs, each a field of its own:
// at their edges they make runs past their row, deltas past the image,
// escapes where runs were and absolute runs of the wrong padding.
void rleFields(const std::string& bytes, std::vector<TextureGenerator::Field>& out)
{
    const size_t kFirstRuns = 32;
    // Only RLE images, compression 1 or 2 at offset 30, whose file header and 40-byte info block
    // are present.
    if (bytes.size() < 54 || (little32(bytes, 30) != 1 && little32(bytes, 30) != 2))
        return;
    // Offset 10 holds the data offset, so the fields are the first 32 bytes of the runs.
    const size_t start = little32(bytes, 10);
    for (size_t at = start; at < bytes.size() && at - start < kFirstRuns; ++at)
        out.push_back({at, 1, false});
}

// A PNG's palette and transparency lengths: a transparency longer or shorter
// than the palette, or past the file.
void pngLengthFields(const std::string& bytes, std::vector<TextureGenerator::Field>& out)
{
    for (const char* type : {"PLTE", "tRNS"}) {
        const size_t at = bytes.find(type);
        // The 4 bytes before a chunk's type are its big-endian length, as pngOf writes them.
        if (at != std::string::npos && at >= 4)
            out.push_back({at - 4, 4, true});
    }
}

std::string describe(size_t offset, unsigned long long value)
{
    char text[64];
    std::snprintf(text, sizeof text, "@%u=0x%llx", unsigned(offset), value);
    return text;
}
}

// generate takes k modulo bases_.size(), so bases must hold at least one image.
TextureGenerator::TextureGenerator(unsigned seed, std::vector<NamedImage> bases) : seed_(seed), bases_(std::move(bases))
{
}

std::vector<TextureGenerator::Field> TextureGenerator::fields(const std::string& bytes) const
{
    const unsigned char* data = reinterpret_cast<const unsigned char*>(bytes.data());
    std::vector<Field> out;
    switch (imageKindOf(data, bytes.size())) {
    case ImageKind::Bmp:
        // Offsets follow bmpOf's layout: file size at 2, data offset at 10, header size, width,
        // height, planes, bits, compression and data size from 14 to 34, colours at 46; 54, 58 and
        // 66 fall on mask words when masks are present and on palette or pixel bytes otherwise.
        for (auto f : {std::make_pair(2, 4),
                       {10, 4},
                       {14, 4},
                       {18, 4},
                       {22, 4},
                       {26, 2},
                       {28, 2},
                       {30, 4},
                       {34, 4},
                       {46, 4},
                       {54, 4},
                       {58, 4},
                       {66, 4}})
            out.push_back({size_t(f.first), f.second, false});
        rleFields(bytes, out);
        break;
    case ImageKind::Tga:
        // The 18-byte header's values as tgaHeader lays them out, and 18 and 19, the first bytes
        // after it.
        for (auto f : {std::make_pair(0, 1),
                       {1, 1},
                       {2, 1},
                       {3, 2},
                       {5, 2},
                       {7, 1},
                       {12, 2},
                       {14, 2},
                       {16, 1},
                       {17, 1},
                       {18, 1},
                       {19, 1}})
            out.push_back({size_t(f.first), f.second, false});
        break;
    case ImageKind::Dds:
        // Every value dds() writes in the header, from 4 to 28 and from 76 to 112.
        for (int offset : {4, 8, 12, 16, 20, 24, 28, 76, 80, 84, 88, 92, 96, 100, 104, 108, 112})
            out.push_back({size_t(offset), 4, false});
        break;
    case ImageKind::Png:
        // Big-endian: the IHDR length at 8, width and height at 16 and 20, the five one-byte
        // values from 24, and the next chunk's length at 33.
        for (auto f : {std::make_pair(8, 4), {16, 4}, {20, 4}, {24, 1}, {25, 1}, {26, 1}, {27, 1}, {28, 1}, {33, 4}})
            out.push_back({size_t(f.first), f.second, true});
        pngLengthFields(bytes, out);
        break;
    case ImageKind::Jpeg:
        // Only the first occurrence of each listed marker is used; its fields start with the
        // 2-byte length right after the marker.
        for (unsigned char marker : {0xC0, 0xC2, 0xC4, 0xDB, 0xDA, 0xDD}) {
            const size_t at = findMarker(bytes, marker);
            if (!at)
                continue;
            for (auto f : {std::make_pair(2, 2), {4, 1}, {5, 2}, {7, 2}, {9, 1}, {10, 1}, {11, 1}, {12, 1}, {14, 1}})
                out.push_back({at + size_t(f.first), f.second, true});
        }
        break;
    default: break;
    }
    std::vector<Field> inside;
    // Fields past the end of short inputs are dropped, so setField never indexes beyond the bytes.
    for (const Field& field : out)
        if (field.offset + size_t(field.size) <= bytes.size())
            inside.push_back(field);
    return inside;
}

void TextureGenerator::setField(std::string& bytes, const Field& field, unsigned long long k, std::string& what) const
{
    // k picks one of 24 choices: 0 to 20 are edge values, 21 to 23 derive from the field's current
    // value.
    unsigned long long value = kEdges[k % (kEdgeCount + 3)];
    unsigned long long original = 0;
    for (int i = 0; i < field.size; ++i) {
        const int shift = 8 * (field.bigEndian ? field.size - 1 - i : i);
        original |= (unsigned long long)(unsigned char)bytes[field.offset + size_t(i)] << shift;
    }
    // Because 24 is a multiple of 3, k % 24 of 21, 22 and 23 gives k % 3 of 0, 1 and 2: plus one,
    // minus one or doubled, e.g. a 2-byte field holding 0 with k = 22 becomes 0xFFFF.
    if (k % (kEdgeCount + 3) >= kEdgeCount)
        value = k % 3 == 0 ? original + 1 : k % 3 == 1 ? original - 1 : original * 2;
    for (int i = 0; i < field.size; ++i) {
        const int shift = 8 * (field.bigEndian ? field.size - 1 - i : i);
        bytes[field.offset + size_t(i)] = char((value >> shift) & 0xFF);
    }
    // Only the low field.size bytes were written, so the recorded value is masked the same way.
    what +=
        " field" + describe(field.offset, value & (field.size == 4 ? 0xFFFFFFFFull : (1ull << (8 * field.size)) - 1));
}

void TextureGenerator::mutate(std::string& bytes, unsigned long long& state, std::string& what) const
{
    const unsigned changes = 1 + unsigned(next(state) % 16);
    // The loop stops on an empty string, as after a cut to length 0.
    for (unsigned i = 0; i < changes && !bytes.empty(); ++i) {
        const size_t at = size_t(next(state) % bytes.size());
        switch (next(state) % 4) {
        case 0: bytes[at] = char(next(state)); break;
        case 1: bytes[at] = char(kEdges[next(state) % kEdgeCount]); break;
        case 2:
            for (size_t j = 0; j < 4 && at + j < bytes.size(); ++j)
                bytes[at + j] = char(0xFF);
            break;
        // Inserts a copy of up to 63 bytes from the chosen offset right there, growing the data.
        default: bytes.insert(at, bytes.substr(at, size_t(next(state) % 64))); break;
        }
    }
    what += (what.empty() ? "mutated x" : " mutated x") + std::to_string(changes);
}

HostileImage TextureGenerator::generate(size_t k) const
{
    // Each base gets kClasses consecutive values of k, one for each class.
    const NamedImage& base = bases_[(k / kClasses) % bases_.size()];
    HostileImage image{base.kind, "", base.bytes};
    // Seeding from both seed_ and k makes each image reproducible on its own.
    unsigned long long state = (unsigned long long)seed_ << 32 ^ k;
    const std::vector<Field> known = fields(image.bytes);
    // The fixed table walks every field through every edge as k grows.
    const unsigned long long round = k / getTableSize();
    switch (k % kClasses) {
    case 0: break;
    case 1:
        if (!known.empty())
            setField(image.bytes, known[(round + seed_) % known.size()], round / known.size() + seed_, image.what);
        break;
    case 2:
        for (int i = 0; i < 2 && !known.empty(); ++i)
            setField(image.bytes, known[next(state) % known.size()], next(state), image.what);
        break;
    case 3: {
        // A length from 0 to the full size, so the cut may keep the whole image.
        const size_t length = size_t(next(state) % (image.bytes.size() + 1));
        image.bytes.resize(length);
        image.what = "cut at " + std::to_string(length);
        break;
    }
    case 4: mutate(image.bytes, state, image.what); break;
    default:
        if (!known.empty())
            setField(image.bytes, known[next(state) % known.size()], next(state), image.what);
        mutate(image.bytes, state, image.what);
        break;
    }
    // Past the fixed table, a valid image is mutated too.
    if (k % kClasses == 0 && k >= getTableSize())
        mutate(image.bytes, state, image.what);
    // Classes whose change records nothing, such as an image with no known fields, are labelled
    // valid.
    if (image.what.empty())
        image.what = "valid";
    return image;
}
