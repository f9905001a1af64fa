/*
 * Backs stb_image's allocation hooks. Each block is calloc'd with a four-word header in front,
 * linked into a doubly linked list headed by first_, and counted against the cap. Constructing an
 * arena makes it the current one; destroying it restores the previous arena and frees every block
 * still linked.
 */
#include "StbArena.h"

#include <cstdlib>
#include <cstring>

// Aligned as malloc aligns: four pointer-sized words.
struct StbArena::Block {
    Block* previous;
    Block* next;
    size_t size;
    size_t padding;
};

namespace {
StbArena* active = nullptr;
}

StbArena::StbArena(size_t cap) : cap_(cap), previous_(active)
{
    active = this;
}

StbArena::~StbArena()
{
    while (first_)
        release(first_ + 1);
    active = previous_;
}

StbArena* StbArena::current()
{
    return active;
}

void* StbArena::allocate(size_t size)
{
    // held_ never exceeds cap_, so cap_ - held_ cannot wrap.
    if (size > cap_ - held_ || size > cap_)
        return nullptr;
    // Zeroed: the decoder reads tables a damaged file never filled, which
    // would otherwise hold what earlier images left in the heap.
    Block* block = static_cast<Block*>(std::calloc(1, sizeof(Block) + size));
    if (!block)
        return nullptr;
    block->previous = nullptr;
    block->next = first_;
    block->size = size;
    if (first_)
        first_->previous = block;
    first_ = block;
    held_ += size;
    if (held_ > peak_)
        peak_ = held_;
    return block + 1;
}

void* StbArena::reallocate(void* old, size_t size)
{
    if (!old)
        return allocate(size);
    // The new block is taken before the old one is freed, so both count against the cap at once.
    // On failure the old block stays valid, as with realloc.
    void* moved = allocate(size);
    if (!moved)
        return nullptr;
    const size_t oldSize = (static_cast<Block*>(old) - 1)->size;
    std::memcpy(moved, old, oldSize < size ? oldSize : size);
    release(old);
    return moved;
}

void StbArena::release(void* data)
{
    if (!data)
        return;
    Block* block = static_cast<Block*>(data) - 1;
    if (block->previous)
        block->previous->next = block->next;
    else
        first_ = block->next;
    if (block->next)
        block->next->previous = block->previous;
    held_ -= block->size;
    std::free(block);
}
