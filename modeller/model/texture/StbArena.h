#pragma once

#include <cstddef>

// The allocator of one decoding: every block is linked, so blocks the decoder
// left behind when it was stopped are freed at the end, every block starts
// zeroed, and the bytes held at once are capped; past the cap an allocation
// fails as out of memory would.
class StbArena {
public:
    explicit StbArena(size_t cap);
    ~StbArena();
    StbArena(const StbArena&) = delete;
    StbArena& operator=(const StbArena&) = delete;

    // The arena the decoder's allocation hooks use while it lives.
    static StbArena* current();

    void* allocate(size_t size);
    void* reallocate(void* block, size_t size);
    void release(void* block);
    size_t held() const { return held_; }
    size_t peak() const { return peak_; }

private:
    struct Block;
    Block* first_ = nullptr;
    size_t cap_;
    size_t held_ = 0;
    size_t peak_ = 0;
    StbArena* previous_;
};
