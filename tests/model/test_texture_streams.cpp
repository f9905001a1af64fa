// The texture reader's code that walks an image's own streams without the
// platform: the runs of a run-length encoded BMP and a PNG's chunks before
// its transparency. Built for the host with sanitizers too.
#include "ImageWriter.h"
#include "modeller/model/texture/BmpRle.h"
#include "modeller/model/texture/PngTransparency.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {
// Colour i of 16: blue i, green 0x40 + i, red 0x80 + i, a reserved byte of 0x33.
std::string palette()
{
    std::string out;
    for (int i = 0; i < 16; ++i)
        out += std::string{char(i), char(0x40 + i), char(0x80 + i), char(0x33)};
    return out;
}

struct Decoded {
    bool decoded = false;
    std::string reason;
    std::string picture; // rows top first, split by '/': an index in hex where a run wrote, '.' where none did
    // The decoder's own count of pixels it set; the success cases expect it to equal the picture's
    // characters other than '.' and '/'.
    unsigned long long written = 0;
};

// The 64 guard bytes hold 0xEE, a value the zeroed pixels never hold, so a single byte written
// past width * height * 4 changes the count checked after decoding.
const size_t kGuard = 64;

// The palette string always holds 16 entries, but colours tells the decoder how many it may use,
// so an index at or past colours must be refused even though its bytes exist.
Decoded decode(unsigned width, unsigned height, unsigned bits, const std::string& runs, unsigned colours = 16)
{
    const std::string colour = palette();
    const BmpRle::Image image = {width, height, bits, reinterpret_cast<const unsigned char*>(colour.data()), colours};
    // Guard bytes after the pixels catch a write past them.
    std::vector<unsigned char> pixels(size_t(width) * height * 4 + kGuard, 0xEE);
    // Only the pixels proper start at zero, so a pixel no run reaches reads back as '.', the
    // transparent black the decoder is expected to leave.
    std::fill(pixels.begin(), pixels.end() - kGuard, 0);
    Decoded out;
    out.decoded = BmpRle::decode(image, reinterpret_cast<const unsigned char*>(runs.data()), runs.size(), pixels.data(),
                                 out.written, out.reason);
    CHECK(std::count(pixels.end() - kGuard, pixels.end(), 0xEE) == long(kGuard));
    // Buffer row 0 is the image's top row: in the first success case the bottom row's run of
    // colour 1 shows as the second group, "222/111".
    for (unsigned y = 0; y < height; ++y) {
        out.picture += y ? "/" : "";
        for (unsigned x = 0; x < width; ++x) {
            const unsigned char* p = &pixels[(size_t(y) * width + x) * 4];
            const bool skipped = p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0;
            // A written pixel must carry its entry's blue, green and red with alpha 0xFF rather
            // than the palette's reserved 0x33, so a copied reserved byte, a shifted channel or a
            // wrong entry shows as '?'.
            const bool stated = p[0] < 16 && p[1] == 0x40 + p[0] && p[2] == 0x80 + p[0] && p[3] == 0xFF;
            out.picture += skipped ? '.' : stated ? "0123456789ABCDEF"[p[0]] : '?';
        }
    }
    return out;
}

struct RleCase {
    const char* what;
    unsigned width, height, bits;
    std::string runs;
    const char* expected; // the picture, or the start of the reason
};
}

TEST_CASE("runs place their colours bottom up, absolute runs are word aligned and pixels no run reaches stay "
          "transparent black")
{
    // Trace of the odd absolute run: 00 03 starts three literal indices 4, 5, 6, one pad byte 00
    // keeps the stream on a two-byte boundary, 01 07 is an encoded run of one pixel of colour 7,
    // and 00 01 ends the bitmap, giving "4567".
    const RleCase cases[] = {
        {"runs and an end of line, bottom row first", 3, 2, 8, bytesOf("\x03\x01\x00\x00\x03\x02\x00\x01"), "222/111"},
        {"an absolute run of odd length and its pad", 4, 1, 8, bytesOf("\x00\x03\x04\x05\x06\x00\x01\x07\x00\x01"),
         "4567"},
        {"an absolute run of even length, no pad", 4, 1, 8, bytesOf("\x00\x04\x04\x05\x06\x07\x00\x01"), "4567"},
        {"a delta over pixels and rows", 4, 3, 8, bytesOf("\x01\x01\x00\x02\x02\x01\x01\x02\x00\x01"),
         "..../...2/1..."},
        {"a delta to the end of its row, then an end of line", 3, 2, 8,
         bytesOf("\x01\x01\x00\x02\x02\x00\x00\x00\x03\x02\x00\x01"), "222/1.."},
        {"an end of the bitmap before the last row", 2, 2, 8, bytesOf("\x02\x03\x00\x01"), "../33"},
        {"the last row's end of line without an end of the bitmap", 2, 2, 8,
         bytesOf("\x02\x03\x00\x00\x02\x04\x00\x00"), "44/33"},
        {"4 bits: a run of two colours in turn, odd length", 5, 1, 4, bytesOf("\x05\x12\x00\x01"), "12121"},
        {"4 bits: an absolute run of 3 in 2 bytes, no pad", 4, 1, 4, bytesOf("\x00\x03\xAB\xC0\x01\x0D\x00\x01"),
         "ABC0"},
        {"4 bits: an absolute run of 5 in 3 bytes and a pad", 6, 1, 4,
         bytesOf("\x00\x05\x12\x34\x50\x00\x01\xE0\x00\x01"), "12345E"},
    };
    for (const RleCase& one : cases) {
        CAPTURE(std::string(one.what));
        const Decoded decoded = decode(one.width, one.height, one.bits, one.runs);
        REQUIRE_MESSAGE(decoded.decoded, decoded.reason);
        CHECK(decoded.picture == one.expected);
        const std::string picture = one.expected;
        CHECK(decoded.written
              == size_t(std::count_if(picture.begin(), picture.end(), [](char c) { return c != '.' && c != '/'; })));
    }
}

TEST_CASE(
    "runs past their row or the image, deltas past it, colours past the palette and streams cut short are refused")
{
    const char* row = "RLEの連なりが行を越える";
    const char* move = "RLEの移動が画像を越える";
    const char* past = "RLEの連なりが画像を越える";
    const char* cut = "RLEのデータが途中で切れている";
    // Every case here ends in one of these four reasons, matched in full rather than by its start.
    const RleCase cases[] = {
        {"a run longer than its row", 3, 1, 8, bytesOf("\x04\x01\x00\x01"), row},
        {"a run past the end of a row begun", 3, 1, 8, bytesOf("\x02\x01\x02\x01\x00\x01"), row},
        {"an absolute run past its row", 3, 1, 8, bytesOf("\x00\x04\x01\x02\x03\x04\x00\x01"), row},
        {"4 bits: an absolute run past its row", 3, 1, 4, bytesOf("\x00\x04\x12\x34\x00\x01"), row},
        {"a delta past the row", 3, 2, 8, bytesOf("\x01\x01\x00\x02\x03\x00\x00\x01"), move},
        {"a delta past the last row", 3, 2, 8, bytesOf("\x00\x02\x00\x02\x00\x01"), move},
        {"a delta of 255 rows", 3, 2, 8, bytesOf("\x00\x02\x00\xFF\x00\x01"), move},
        {"a run after the last row's end of line", 2, 1, 8, bytesOf("\x02\x01\x00\x00\x01\x01"), past},
        {"an end of line after the last row's", 2, 1, 8, bytesOf("\x02\x01\x00\x00\x00\x00"), past},
        {"no runs", 2, 1, 8, "", cut},
        {"half a run", 2, 1, 8, bytesOf("\x02"), cut},
        {"a stream ending before the last row", 2, 2, 8, bytesOf("\x02\x01\x00\x00"), cut},
        {"an absolute run's bytes cut", 4, 1, 8, bytesOf("\x00\x04\x01\x02"), cut},
        {"an absolute run without its pad at the end", 3, 1, 8, bytesOf("\x00\x03\x01\x02\x03"), cut},
        {"4 bits: an absolute run of 5 without its pad", 5, 1, 4, bytesOf("\x00\x05\x12\x34\x50"), cut},
        {"a delta cut", 3, 2, 8, bytesOf("\x00\x02\x01"), cut},
    };
    for (const RleCase& one : cases) {
        CAPTURE(std::string(one.what));
        const Decoded decoded = decode(one.width, one.height, one.bits, one.runs);
        CHECK_FALSE(decoded.decoded);
        CHECK(decoded.reason == one.expected);
    }
    // With four colours index 3 is the last allowed, so the run of one pixel of colour 4 is the
    // first index past the palette.
    const Decoded colour = decode(2, 1, 8, bytesOf("\x01\x03\x01\x04\x00\x01"), 4);
    CHECK_FALSE(colour.decoded);
    CHECK(colour.reason == "パレットにない色番号");
    // The byte 0x35 yields indices 3 and 5 in turn; against five colours 3 passes and 5 does not.
    const Decoded nibble = decode(2, 1, 4, bytesOf("\x02\x35\x00\x01"), 5);
    CHECK_FALSE(nibble.decoded);
    CHECK(nibble.reason == "パレットにない色番号");
    // A run of one pixel at 4 bits leaves its second colour unused.
    CHECK(decode(1, 1, 4, bytesOf("\x01\x3F\x00\x01"), 4).picture == "3");
}

TEST_CASE("mutated run streams never touch memory past the pixels nor write more pixels than the image holds")
{
    const std::string seeds[] = {
        bytesOf("\x03\x01\x00\x00\x00\x03\x04\x05\x06\x00\x00\x02\x01\x01\x02\x00\x00\x01"),
        bytesOf("\x00\x05\x12\x34\x50\x00\x03\x61\x00\x00\x08\x77\x00\x01"),
    };
    // The fixed seed makes every run of the test see the same 20000 mutated streams, so a failure
    // can be reproduced.
    std::mt19937 random(7);
    for (int i = 0; i < 20000; ++i) {
        // Even rounds start from the 8-bit seed and odd rounds from the 4-bit one, matching the
        // bit depth chosen for the decode below.
        std::string runs = seeds[i % 2];
        for (int change = 0, changes = 1 + int(random() % 6); change < changes; ++change) {
            const size_t at = random() % runs.size();
            switch (random() % 3) {
            case 0: runs[at] = char(random()); break;
            case 1: runs.resize(at); break;
            // Inserted bytes of 0 to 3 read as escape codes or short counts, reaching the
            // end-of-line, end-of-bitmap, delta and absolute paths more often than arbitrary bytes
            // would.
            default: runs.insert(at, 1, char(random() % 4)); break;
            }
            // A cut at position 0 empties the stream, and the next change's random() % runs.size()
            // would then divide by zero.
            if (runs.empty())
                runs = seeds[0];
        }
        const unsigned width = 1 + random() % 9, height = 1 + random() % 4;
        const Decoded decoded = decode(width, height, i % 2 ? 4 : 8, runs, 1 + random() % 16);
        // Beyond the guard check inside decode, every pixel set must fit in the image and be a
        // palette colour written opaque.
        CHECK(decoded.written <= size_t(width) * height);
        CHECK(decoded.picture.find('?') == std::string::npos);
    }
}

namespace {
// A PNG's chunks with a header of the colour type.
std::string png(char colourType, const std::vector<PngChunk>& chunks)
{
    // The header data states a width of 4 and a height of 2, big-endian, a bit depth of 8, the
    // given colour type and three zero bytes.
    return pngOf(bytesOf("\0\0\0\4\0\0\0\2\x08") + colourType + bytesOf("\0\0\0"), chunks, "");
}

bool trim(const std::string& in, std::string& out)
{
    return PngTransparency::trim(reinterpret_cast<const unsigned char*>(in.data()), in.size(), out);
}
}

TEST_CASE(
    "a paletted PNG's transparency longer than its palette is cut to it with its check made anew, and others are left")
{
    // Four palette colours take 12 bytes, so a six-entry transparency is two entries too long and
    // is expected cut to its first four.
    const std::string colours(4 * 3, 'c'), data = "pixels";
    const std::string six = bytesOf("\1\2\3\4\5\6"), four = six.substr(0, 4);
    std::string trimmed;
    REQUIRE(trim(png(3, {{"PLTE", colours}, {"tRNS", six}, {"IDAT", data}}), trimmed));
    // Comparing the whole file with one built directly shows that the chunk's length field and its
    // check were both rewritten for the four bytes.
    CHECK(trimmed == png(3, {{"PLTE", colours}, {"tRNS", four}, {"IDAT", data}}));
    // A transparency far longer than the palette is cut to the same four entries.
    REQUIRE(trim(png(3, {{"PLTE", colours}, {"tRNS", std::string(300, '\7')}}), trimmed));
    CHECK(trimmed == png(3, {{"PLTE", colours}, {"tRNS", std::string(4, '\7')}}));
    struct Left {
        const char* what;
        std::string bytes;
    };
    const Left left[] = {
        {"as long as the palette", png(3, {{"PLTE", colours}, {"tRNS", four}})},
        {"shorter", png(3, {{"PLTE", colours}, {"tRNS", four.substr(0, 1)}})},
        {"before the palette", png(3, {{"tRNS", six}, {"PLTE", colours}})},
        {"after the image data", png(3, {{"PLTE", colours}, {"IDAT", data}, {"tRNS", six}})},
        {"of a true-colour image", png(2, {{"PLTE", colours}, {"tRNS", six}})},
        {"a chunk stating more bytes than the file holds", png(3, {{"PLTE", colours}}).substr(0, 50)},
        {"a signature alone", bytesOf("\x89PNG\r\n\x1A\n")},
    };
    for (const Left& one : left) {
        CAPTURE(std::string(one.what));
        // Preset so that any write to out on a refusal fails the check below.
        std::string out = "untouched";
        CHECK_FALSE(trim(one.bytes, out));
        CHECK(out == "untouched");
    }
}

TEST_CASE("a PNG of any chunk lengths and cuts is walked inside its bytes")
{
    const std::string base = png(3, {{"PLTE", std::string(12, 'c')}, {"tRNS", std::string(6, 't')}, {"IDAT", "x"}});
    std::mt19937 random(11);
    for (int i = 0; i < 20000; ++i) {
        // Lengths run from 8 to the full size, so the signature is always kept while any chunk may
        // be cut short.
        std::string bytes = base.substr(0, 8 + random() % (base.size() - 7));
        // at ranges from 8 to the end, and up to four bytes from it are overwritten, so a chunk's
        // length or type may become anything.
        const size_t at = 8 + random() % (bytes.size() - 7);
        for (size_t j = at; j < at + 4 && j < bytes.size(); ++j)
            bytes[j] = char(random());
        std::string out;
        // A successful trim only removes bytes, so its output must be shorter; the intact base
        // loses the two transparency entries past its four colours.
        if (trim(bytes, out))
            CHECK(out.size() < bytes.size());
    }
}
