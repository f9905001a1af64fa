/*
 * Decodes the RLE4 or RLE8 runs of a BMP into a caller's zeroed 32-bit pixel buffer. decode reads
 * the stream two bytes at a time, and step sends each pair to an encoded run, an absolute run or
 * an escape. Every pixel passes through one Decoding, which holds the write position and the
 * count. It checks each run, delta and colour index before touching the buffer. The first refusal
 * ends the loop with its reason, and written still reports the pixels placed so far.
 */
#include "BmpRle.h"

namespace {
// Shared by every check that finds fewer bytes left than a run, escape or delta needs.
const char* const kCut = "RLEのデータが途中で切れている";

bool fail(std::string& reason, const char* what)
{
    reason = what;
    return false;
}

// A pass over the runs: where the next pixel goes (y counts rows from the
// bottom) and how many were written.
class Decoding {
public:
    Decoding(const BmpRle::Image& image, unsigned char* pixels) : image_(image), pixels_(pixels) {}

    unsigned bits() const { return image_.bits; }
    bool pastImage() const { return y_ == image_.height; }
    unsigned long long written() const { return written_; }

    bool fits(unsigned count, std::string& reason) const
    {
        // x_ never exceeds the width, so the subtraction cannot wrap; once x_ equals the width,
        // any run is refused.
        return count <= image_.width - x_ || fail(reason, "RLEの連なりが行を越える");
    }

    bool put(unsigned index, std::string& reason)
    {
        if (index >= image_.colours)
            return fail(reason, "パレットにない色番号");
        const unsigned char* colour = image_.palette + 4 * size_t(index);
        // y counts from the bottom but the buffer starts at the top row, so with height 4, y 0
        // lands in buffer row 3. The palette's blue, green, red order is copied as it stands, and
        // the reserved byte becomes opaque alpha.
        unsigned char* to = pixels_ + 4 * (size_t(image_.height - 1 - y_) * image_.width + x_);
        to[0] = colour[0];
        to[1] = colour[1];
        to[2] = colour[2];
        to[3] = 0xFF;
        ++x_;
        ++written_;
        return true;
    }

    void endLine()
    {
        x_ = 0;
        ++y_;
    }

    bool move(unsigned dx, unsigned dy, std::string& reason)
    {
        // Deltas only move forward and never onto a row past the last, so the write position keeps
        // rising and no pixel is written twice.
        if (dx > image_.width - x_ || dy >= image_.height - y_)
            return fail(reason, "RLEの移動が画像を越える");
        x_ += dx;
        y_ += dy;
        return true;
    }

private:
    const BmpRle::Image& image_;
    unsigned char* pixels_;
    unsigned x_ = 0, y_ = 0;
    unsigned long long written_ = 0;
};

// count pixels of one index, or at 4 bits of the byte's two indices in turn.
bool encodedRun(Decoding& decoding, unsigned count, unsigned indices, std::string& reason)
{
    const bool eight = decoding.bits() == 8;
    // At 4 bits the high nibble comes first: count 5 with byte 0x12 gives indices 1, 2, 1, 2, 1.
    const unsigned first = eight ? indices : indices >> 4, second = eight ? indices : indices & 0xF;
    if (!decoding.fits(count, reason))
        return false;
    for (unsigned i = 0; i < count; ++i)
        if (!decoding.put(i % 2 ? second : first, reason))
            return false;
    return true;
}

// count indices packed in the bytes that follow, padded to a 16-bit word.
bool absoluteRun(Decoding& decoding, unsigned count, const unsigned char*& at, const unsigned char* end,
                 std::string& reason)
{
    const bool eight = decoding.bits() == 8;
    const size_t bytes = eight ? count : (count + 1) / 2;
    // The run's bytes plus one pad byte when their count is odd: 3 indices at 4 bits take 2 bytes,
    // and 5 indices at 8 bits take 5 bytes plus 1.
    if (size_t(end - at) < bytes + bytes % 2)
        return fail(reason, kCut);
    if (!decoding.fits(count, reason))
        return false;
    for (unsigned i = 0; i < count; ++i) {
        const unsigned index = eight ? at[i] : i % 2 ? at[i / 2] & 0xF : at[i / 2] >> 4;
        if (!decoding.put(index, reason))
            return false;
    }
    at += bytes + bytes % 2;
    return true;
}

// One run or escape (end of line, end of bitmap, delta, absolute run).
bool step(Decoding& decoding, const unsigned char*& at, const unsigned char* end, bool& ended, std::string& reason)
{
    if (end - at < 2)
        return fail(reason, kCut);
    const unsigned count = at[0], code = at[1];
    at += 2;
    // A nonzero first byte is an encoded run. A zero first byte makes the second byte an escape
    // code, and codes 3 and above give the length of an absolute run.
    if (count > 0)
        return encodedRun(decoding, count, code, reason);
    switch (code) {
    case 0: decoding.endLine(); return true;
    case 1: ended = true; return true;
    case 2:
        if (end - at < 2)
            return fail(reason, kCut);
        at += 2;
        // The two bytes just passed are the unsigned offsets to the right and up, rows counting
        // from the bottom.
        return decoding.move(at[-2], at[-1], reason);
    default: return absoluteRun(decoding, code, at, end, reason);
    }
}

// After the last row only the end of the bitmap, or nothing, may follow.
bool endsAfterLastRow(const unsigned char* at, const unsigned char* end, std::string& reason)
{
    const bool ended = at == end || (end - at >= 2 && at[0] == 0 && at[1] == 1);
    return ended || fail(reason, "RLEの連なりが画像を越える");
}
}

bool BmpRle::decode(const Image& image, const unsigned char* runs, size_t size, unsigned char* pixels,
                    unsigned long long& written, std::string& reason)
{
    Decoding decoding(image, pixels);
    const unsigned char* at = runs;
    bool decoded = true, ended = false;
    // pastImage turns true only when an end of line leaves the last row, and whatever follows that
    // is judged next.
    while (decoded && !ended && !decoding.pastImage())
        decoded = step(decoding, at, runs + size, ended, reason);
    if (decoded && !ended)
        decoded = endsAfterLastRow(at, runs + size, reason);
    // Reported on failure too, so the caller sees how far decoding got.
    written = decoding.written();
    return decoded;
}
