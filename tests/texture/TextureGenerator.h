#pragma once

#include "ImageWriter.h"

#include <string>
#include <vector>

// Hostile images made from valid ones: header fields (and a run-length encoded
// BMP's first runs, a PNG's palette and transparency lengths) at and past
// their edges, truncations, random mutations, and mixes of them, each image k
// of a seed the same on every run.
struct HostileImage {
    std::string kind; // the valid image it came from
    std::string what; // what was done to it
    std::string bytes;
};

class TextureGenerator {
public:
    static const unsigned kClasses = 6;

    TextureGenerator(unsigned seed, std::vector<NamedImage> bases);
    HostileImage generate(size_t k) const;
    // Images whose making depends on k alone: every class of every base once.
    size_t getTableSize() const { return bases_.size() * kClasses; }

    struct Field {
        size_t offset;
        int size;
        bool bigEndian;
    };

private:
    std::vector<Field> fields(const std::string& bytes) const;
    void setField(std::string& bytes, const Field& field, unsigned long long k, std::string& what) const;
    void mutate(std::string& bytes, unsigned long long& state, std::string& what) const;

    unsigned seed_;
    std::vector<NamedImage> bases_;
};
