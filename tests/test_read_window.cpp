/*
 * Checks ReadWindow, which reads a file through zlib's 64-bit read, tell and seek callbacks,
 * against MemoryFile, a stream held in a string that counts the reads made of it. The first test
 * runs a seeded mix of absolute, backward, to-the-end seeks and reads of many sizes, and compares
 * each read's bytes and each tell() with a position kept by hand over the same bytes. The second
 * reads one byte at a time and bounds how many reads reach the file.
 */
#include "archive/ReadWindow.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace {
// A file held in memory, counting the reads made of it.
struct MemoryFile {
    std::string bytes;
    ZPOS64_T position = 0;
    int reads = 0;

    // The stream argument is taken to be the MemoryFile whose address the tests hand to
    // ReadWindow.
    static MemoryFile& of(voidpf stream) { return *static_cast<MemoryFile*>(stream); }
    static uLong ZCALLBACK read(voidpf, voidpf stream, void* buffer, uLong size)
    {
        MemoryFile& f = of(stream);
        ++f.reads;
        // At or past the end, as after a seek beyond the bytes, a read returns 0 but is still
        // counted.
        if (f.position >= f.bytes.size())
            return 0;
        const uLong count = uLong(std::min<ZPOS64_T>(size, f.bytes.size() - f.position));
        f.bytes.copy(static_cast<char*>(buffer), count, size_t(f.position));
        f.position += count;
        return count;
    }
    static ZPOS64_T ZCALLBACK tell(voidpf, voidpf stream) { return of(stream).position; }
    static long ZCALLBACK seek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
    {
        MemoryFile& f = of(stream);
        const ZPOS64_T base = origin == ZLIB_FILEFUNC_SEEK_SET ? 0
                              : origin == ZLIB_FILEFUNC_SEEK_CUR ? f.position
                                                                 : ZPOS64_T(f.bytes.size());
        // Positions past the end are kept as they are; a SEEK_CUR offset that is a wrapped
        // negative number moves back through unsigned wraparound.
        f.position = base + offset;
        return 0;
    }
    zlib_filefunc64_def functions() const
    {
        // Only read, tell and seek are filled in; every other member stays zeroed.
        zlib_filefunc64_def f = {};
        f.zread_file = read;
        f.ztell64_file = tell;
        f.zseek64_file = seek;
        return f;
    }
};

std::string noise(size_t size, uint32_t seed)
{
    std::string out(size, '\0');
    for (char& c : out) {
        // A seeded linear congruential step, so each run makes the same bytes; each byte is the
        // state's top 8 bits.
        seed = seed * 1664525u + 1013904223u;
        c = char(seed >> 24);
    }
    return out;
}
}

TEST_CASE("reads through the window give the file's bytes at every seek and size")
{
    MemoryFile file;
    file.bytes = noise(50000, 7);
    const zlib_filefunc64_def functions = file.functions();
    ReadWindow window(functions, &file);

    // The same steps on the window and on a plain position over the bytes.
    ZPOS64_T expected = 0;
    uint32_t state = 99;
    // Sizes run from one byte to well past 8192, so some reads are small and some cross large
    // spans.
    const uLong sizes[] = {1, 2, 4, 46, 300, 8191, 8192, 20000};
    for (int step = 0; step < 3000; ++step) {
        state = state * 1664525u + 1013904223u;
        // The top four bits pick the operation and bits 8 up the target, which reaches 51999, up
        // to 1999 bytes past the 50000-byte file.
        const int op = int(state >> 28) % 4;
        const ZPOS64_T random = (state >> 8) % 52000;
        CAPTURE(step);
        if (op == 0) {
            REQUIRE(window.seek(random, ZLIB_FILEFUNC_SEEK_SET) == 0);
            expected = random;
        } else if (op == 1) {
            // Stepping back is capped at the current position so expected never wraps below 0;
            // ZPOS64_T(0) - back passes the negative offset as its unsigned wraparound.
            const ZPOS64_T back = std::min<ZPOS64_T>(expected, random % 700);
            REQUIRE(window.seek(ZPOS64_T(0) - back, ZLIB_FILEFUNC_SEEK_CUR) == 0);
            expected -= back;
        } else if (op == 2) {
            REQUIRE(window.seek(0, ZLIB_FILEFUNC_SEEK_END) == 0);
            expected = file.bytes.size();
        } else {
            const uLong size = sizes[(state >> 4) % 8];
            std::string out(size, '\0');
            const uLong read = window.read(&out[0], size);
            // From at or past the end nothing is expected; substr clips a read that runs over the
            // end, e.g. 8192 bytes at 49000 must give 1000.
            const std::string want = expected < file.bytes.size() ? file.bytes.substr(size_t(expected), size) : "";
            REQUIRE(out.substr(0, read) == want);
            expected += read;
        }
        REQUIRE(window.tell() == expected);
    }
}

TEST_CASE("a file read a byte at a time is read from the file once a window")
{
    MemoryFile file;
    file.bytes = noise(50000, 3);
    const zlib_filefunc64_def functions = file.functions();
    ReadWindow window(functions, &file);
    std::string out;
    char c;
    while (window.read(&c, 1) == 1)
        out += c;
    CHECK(out == file.bytes);
    // Byte-at-a-time reading must reach the file about once per kSize bytes, allowing two reads
    // beyond that quotient.
    CHECK(file.reads <= int(file.bytes.size() / ReadWindow::kSize) + 2);
}
