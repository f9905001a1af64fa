#pragma once

#include <cstddef>
#include <string>
#include <vector>

// One generated .x file and what it is, for the log.
struct XBody {
    std::string bytes;
    std::string kind; // the class of fault it aims at: names, templates, guids, ...
    std::string what; // the case, its numbers and its form
};

// Hostile .x files for the platform's parser, each made from (seed, index)
// alone. The first getTableSize() indices are the fixed cases at and past
// their edges, each in every form (text, binary with 32- and 64-bit floats,
// compressed text and binary); later ones vary a fixed case's numbers or
// mutate a real model.
class XBodyGenerator {
public:
    // A real model: its name for the log, and its bytes.
    struct Model {
        std::string name;
        std::string bytes;
    };

    XBodyGenerator(unsigned seed, std::vector<Model> corpus);

    size_t getTableSize() const { return table_.size(); }
    XBody generate(size_t index) const;

private:
    struct Entry {
        size_t item; // index into the list of cases
        int form;
    };

    XBody fixed(size_t item, int form, unsigned a) const;
    XBody seeded(size_t index) const;
    XBody mutated(size_t index, unsigned random) const;

    unsigned seed_;
    std::vector<Model> corpus_;
    std::vector<Entry> table_;
};
