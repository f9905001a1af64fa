/*
 * Walks a PNG's chunks up to the first image data chunk. On the way it notes whether the header
 * says paletted and how many palette colours there are. A transparency chunk longer than that
 * palette makes it rebuild the file with the chunk cut. A chunk whose length runs past the file
 * ends the walk with no change.
 */
#include "PngTransparency.h"

#include <zlib.h>

#include <cstring>

namespace {
const size_t kSignature = 8, kFrame = 12; // a chunk's length, type and check
const unsigned kPaletted = 3;

unsigned long readBig32(const unsigned char* p)
{
    return (unsigned long)p[0] << 24 | (unsigned long)p[1] << 16 | (unsigned long)p[2] << 8 | p[3];
}

void appendBig32(std::string& out, unsigned long value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char((value >> shift) & 0xFF);
}

// The PNG with the chunk at `at` holding only its first `length` bytes.
std::string withChunkCut(const unsigned char* bytes, size_t size, size_t at, size_t length)
{
    const char* text = reinterpret_cast<const char*>(bytes);
    // The original chunk's end, from which everything after it is copied unchanged.
    const size_t next = at + kFrame + readBig32(bytes + at);
    std::string out(text, at);
    appendBig32(out, length);
    out.append(text + at + 4, 4 + length);
    // The check is recomputed over the type and the kept data. With 16 colours and 256 entries, 16
    // bytes stay and the file shrinks by 240.
    appendBig32(out, crc32(0, bytes + at + 4, uInt(4 + length)));
    out.append(text + next, size - next);
    return out;
}
}

bool PngTransparency::trim(const unsigned char* bytes, size_t size, std::string& trimmed)
{
    bool paletted = false;
    unsigned long colours = 0;
    for (size_t at = kSignature; size >= at && size - at >= kFrame;) {
        const unsigned long length = readBig32(bytes + at);
        if (length > size - at - kFrame)
            return false;
        const unsigned char* type = bytes + at + 4;
        if (std::memcmp(type, "IHDR", 4) == 0 && length >= 13)
            paletted = type[4 + 9] == kPaletted;
        else if (std::memcmp(type, "PLTE", 4) == 0)
            colours = length / 3;
        else if (std::memcmp(type, "tRNS", 4) == 0 && paletted && colours > 0 && length > colours) {
            trimmed = withChunkCut(bytes, size, at, colours);
            return true;
        } else if (std::memcmp(type, "IDAT", 4) == 0)
            return false;
        at += kFrame + length;
    }
    return false;
}
