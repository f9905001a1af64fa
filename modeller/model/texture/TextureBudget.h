#pragma once

#include <d3d9.h>

#include <string>

// The memory textures may take: a limit for one texture and one for all the
// textures of a model together.
//
// Figures for the 32-bit editor (2 GiB of address space, under Wine with the
// GL driver's own copy of every managed texture): a texture of 4096 x 4096
// 32-bit pixels is 64 MiB at level 0 and 85.3 MiB with its mip chain; while it
// is made, the decoded pixels (64 MiB), the editor's rebuilt file (85.3 MiB
// at most) and the creator's own surface (64 MiB) live beside it, so one such
// texture peaks near 300 MiB and leaves 85.3 MiB twice (system copy and GL
// copy). All textures together keep to 256 MiB of levels, 512 MiB held in
// the process, a quarter of its address space.
class TextureBudget {
public:
    static const unsigned kMaxSide = 8192;                         // either dimension, as the texture is made
    static const unsigned long long kMaxPixels = 4096ull * 4096;   // level 0 of one texture
    static const unsigned long long kMaxTotalBytes = 256ull << 20; // all levels of all textures
    static const unsigned long long kMaxFileBytes = 128ull << 20;  // one image's bytes as read
    // Image bytes read, and pixels decoded, for the textures of a model that
    // were left out: once they reach this, no further image is read, so that
    // textures past the budget, or damaged, cost a bounded time in all.
    static const unsigned long long kMaxWastedBytes = 64ull << 20;
    static const unsigned kWastedBytesPerPixel = 4;

    explicit TextureBudget(unsigned long long totalBytes = kMaxTotalBytes,
                           unsigned long long wastedBytes = kMaxWastedBytes)
        : total_(totalBytes), maxWasted_(wastedBytes)
    {
    }

    // Whether a texture of these dimensions, levels and format fits beside
    // what is held; else false with the reason.
    bool admits(unsigned width, unsigned height, unsigned levels, D3DFORMAT format, std::string& reason) const;
    void hold(unsigned long long bytes) { used_ += bytes; }
    unsigned long long used() const { return used_; }

    // The most bytes the next image may have: what one image may have, or
    // none once the images left out have taken their share.
    unsigned long long readAllowance() const;
    // Why an image of more bytes than the allowance is not read.
    const char* readRefusal(unsigned long long bytes) const;
    // Whether an image may be decoded: not once the images left out have
    // taken their share, a pixel decoded for one counting kWastedBytesPerPixel.
    bool admitsDecoding(std::string& reason) const;
    void waste(unsigned long long bytes) { wasted_ += bytes; }
    unsigned long long wasted() const { return wasted_; }

    // Bytes of all levels of a texture; the creator rounds a side up to a power
    // of two for an image it resizes, so callers pass the sides as created.
    static unsigned long long levelBytes(unsigned width, unsigned height, D3DFORMAT format);
    static unsigned long long chainBytes(unsigned width, unsigned height, unsigned levels, D3DFORMAT format);
    static unsigned fullChain(unsigned width, unsigned height);
    static unsigned powerOfTwoAtLeast(unsigned side);

private:
    unsigned long long total_;
    unsigned long long maxWasted_;
    unsigned long long used_ = 0;
    unsigned long long wasted_ = 0;
};
