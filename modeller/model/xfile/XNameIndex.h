#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Names of a body, each with the value it was first added with. Found in time
// linear in their bytes whatever the names are: the hash is keyed anew for each
// process, so no body can choose names that share slots.
class XNameIndex {
public:
    // ignoreCase: ASCII letters compared regardless of case.
    explicit XNameIndex(bool ignoreCase);

    // The name's bytes are kept where they are: they must stay while the index is used.
    // Adds the name with value unless it is there; the value it has.
    uint32_t add(const char* name, size_t size, uint32_t value);
    // False when the name is not there.
    bool find(const char* name, size_t size, uint32_t& value) const;
    // Name bytes hashed and compared so far.
    uint64_t getSteps() const { return steps_; }

private:
    struct Entry {
        uint64_t hash;
        const char* name;
        uint32_t size;
        uint32_t value;
    };

    uint64_t hashOf(const char* name, size_t size) const;
    // The slot holding the name, or the empty slot where it belongs.
    size_t slotOf(const char* name, size_t size, uint64_t hash) const;
    bool same(const Entry& entry, const char* name, size_t size) const;
    void grow();

    bool ignoreCase_;
    std::vector<Entry> entries_;
    std::vector<uint32_t> slots_; // an entry's index + 1, or 0
    mutable uint64_t steps_ = 0;
};
