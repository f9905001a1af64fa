#pragma once

// Seeded mutations of real .x models, made in memory: bytes overwritten, counts
// changed, cuts, runs of tokens copied elsewhere, objects put inside others.

#include "modeller/model/xfile/CompressedBodyCheck.h"
#include "modeller/model/xfile/XTokenizer.h"
#include "MsZipWriter.h"

#include <algorithm>
#include <string>
#include <vector>

namespace xmutation {

inline void putLittle(std::string& bytes, size_t at, unsigned value, int width)
{
    for (int i = 0; i < width; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xFF);
}

// A small seeded generator, the same sequence on every run.
class Seeded {
public:
    explicit Seeded(unsigned seed) : state_(seed) {}
    unsigned next(unsigned bound)
    {
        state_ = state_ * 1664525u + 1013904223u;
        return bound ? (state_ >> 8) % bound : 0;
    }

private:
    unsigned state_;
};

// One random change of the bytes: bytes overwritten, a digit or a count
// changed, the body cut, a stretch removed or repeated.
inline std::string mutateBytes(const std::string& original, Seeded& random)
{
    std::string bytes = original;
    const unsigned size = unsigned(bytes.size());
    const unsigned at = random.next(size);
    switch (random.next(6)) {
    case 0:
        for (unsigned i = 0, n = 1 + random.next(4); i < n; ++i)
            bytes[random.next(size)] = char(random.next(256));
        break;
    case 1: {
        const size_t digit = bytes.find_first_of("0123456789", at);
        if (digit != std::string::npos)
            bytes[digit] = char('0' + random.next(10));
        break;
    }
    case 2:
        if (at + 4 <= size)
            putLittle(bytes, at & ~3u, random.next(2) ? random.next(1000) : 0xFFFFFFF0u + random.next(16), 4);
        break;
    case 3: bytes.resize(at); break;
    case 4: bytes.erase(at, 1 + random.next(16)); break;
    default: bytes.insert(at, bytes.substr(random.next(size), 1 + random.next(64)));
    }
    return bytes;
}

constexpr size_t kNoType = ~size_t(0);

// A data object by its tokens: the type name, the open brace and the close brace.
struct ObjectTokens {
    size_t type, open, close;
};

// A model as stored, and its plain form (inflated when compressed) with the
// tokens and data objects of its body, in offsets of the whole file.
struct Original {
    std::string bytes;
    std::string plain;
    bool compressed = false;
    bool binary = false;
    std::vector<XToken> tokens;
    std::vector<ObjectTokens> objects;

    // Where token i starts; the end of the file past the last token.
    size_t start(size_t i) const { return i < tokens.size() ? tokens[i].begin : plain.size(); }
};

inline bool isCompressed(const std::string& file)
{
    return file.compare(8, 4, "tzip") == 0 || file.compare(8, 4, "bzip") == 0;
}

// A compressed file as a plain one: its header with "txt " or "bin ", then
// the inflated body; empty when the compression is damaged.
inline std::string inflated(const std::string& bytes)
{
    CompressedBodyCheck check;
    if (check.run(bytes.data(), bytes.size()) != CompressedBodyCheck::kIntact)
        return std::string();
    std::string plain = bytes.substr(0, 16);
    plain.replace(8, 4, bytes.compare(8, 4, "tzip") == 0 ? "txt " : "bin ");
    return plain.append(check.getBody(), check.getBodySize());
}

inline bool isValueOrSeparator(XTokenCode code)
{
    return code == kXInteger || code == kXFloat || code == kXIntegerList || code == kXFloatList || code == kXSemicolon
           || code == kXComma;
}

// The tokens of a plain file from offset from on, read as its header says;
// without values and separators unless withValues. failed, when given, says
// whether the tokenizer stopped at bytes it could not read.
inline std::vector<XToken> bodyTokens(const std::string& file, size_t from = 16, bool withValues = true,
                                      bool* failed = nullptr)
{
    const bool binary = file.compare(8, 4, "bin ") == 0;
    XTokenizer tokens(file.data() + from, file.size() - from, binary, file.compare(12, 4, "0064") == 0 ? 8 : 4);
    std::vector<XToken> out;
    XToken token;
    while (tokens.next(token)) {
        if (!withValues && isValueOrSeparator(token.code))
            continue;
        token.begin += from;
        token.end += from;
        token.text += from;
        out.push_back(token);
    }
    if (failed)
        *failed = tokens.failed();
    return out;
}

// The type name of the object whose open brace is token i: before the brace an
// optional GUID, before that the type and an optional name. None for a reference
// or a template.
inline size_t typeBefore(const std::vector<XToken>& tokens, size_t i)
{
    if (i > 0 && tokens[i - 1].code == kXGuid)
        --i;
    size_t type = kNoType;
    if (i >= 2 && tokens[i - 2].code == kXName
        && (tokens[i - 1].code == kXName || tokens[i - 1].code == kXInteger || tokens[i - 1].code == kXFloat))
        type = i - 2;
    else if (i >= 1 && tokens[i - 1].code == kXName)
        type = i - 1;
    return type == kNoType || (type > 0 && tokens[type - 1].code == kXTemplate) ? kNoType : type;
}

// The data objects of a body, inner ones first; templates and references left out.
inline std::vector<ObjectTokens> dataObjects(const std::vector<XToken>& tokens)
{
    std::vector<ObjectTokens> objects, open;
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].code == kXOpenBrace)
            open.push_back({typeBefore(tokens, i), i, 0});
        if (tokens[i].code != kXCloseBrace || open.empty())
            continue;
        ObjectTokens object = open.back();
        open.pop_back();
        object.close = i;
        if (object.type != kNoType)
            objects.push_back(object);
    }
    return objects;
}

// A model's bytes read for mutation; false when they are not a readable model
// of at least one data object.
inline bool readOriginal(const std::string& bytes, Original& o)
{
    o.bytes = bytes;
    if (o.bytes.size() <= 16)
        return false;
    o.compressed = isCompressed(o.bytes);
    o.plain = o.compressed ? inflated(o.bytes) : o.bytes;
    if (o.plain.size() <= 16)
        return false;
    o.binary = o.plain.compare(8, 4, "bin ") == 0;
    bool failed = false;
    o.tokens = bodyTokens(o.plain, 16, true, &failed);
    o.objects = dataObjects(o.tokens);
    return !failed && !o.objects.empty();
}

// A run of up to 16 tokens, or at times a whole object's, put before another
// token (near it or anywhere), in addition to or in place of up to two tokens
// there. A text run carries the spaces after it.
inline std::string copyTokens(const Original& o, Seeded& random)
{
    const unsigned count = unsigned(o.tokens.size());
    size_t first = random.next(count), last = first + 1 + random.next(16);
    if (random.next(3) == 0) {
        const ObjectTokens& object = o.objects[random.next(unsigned(o.objects.size()))];
        first = object.type;
        last = object.close + 1;
    }
    const std::string run = o.plain.substr(o.start(first), o.start(last) - o.start(first));
    size_t to = random.next(count + 1);
    if (random.next(2)) {
        const size_t nearby = first + random.next(33);
        to = std::min<size_t>(count, nearby >= 16 ? nearby - 16 : 0);
    }
    const size_t replaced = std::min<size_t>(count - to, random.next(3));
    std::string bytes = o.plain;
    return bytes.replace(o.start(to), o.start(to + replaced) - o.start(to), run);
}

// An object's bytes, type name to close brace, put just after the open brace
// of another object or of itself.
inline std::string duplicateObject(const Original& o, Seeded& random)
{
    const unsigned count = unsigned(o.objects.size());
    const ObjectTokens& copied = o.objects[random.next(count)];
    const ObjectTokens& into = random.next(4) == 0 ? copied : o.objects[random.next(count)];
    const size_t begin = o.tokens[copied.type].begin;
    const std::string object = o.plain.substr(begin, o.tokens[copied.close].end - begin);
    std::string bytes = o.plain;
    return bytes.insert(o.tokens[into.open].end, o.binary ? object : "\n" + object);
}

// A byte-level change, or a change of the body's tokens or objects (made in
// the plain form and compressed again when the model is compressed).
inline std::string mutate(const Original& o, Seeded& random)
{
    const unsigned kind = random.next(5);
    if (kind < 3)
        return mutateBytes(o.bytes, random);
    const std::string plain = kind == 3 ? copyTokens(o, random) : duplicateObject(o, random);
    return o.compressed ? mszip::compress(plain) : plain;
}

}
