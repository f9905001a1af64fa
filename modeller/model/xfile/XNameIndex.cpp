/*
 * Keeps an open-addressed hash table of names. entries_ holds each name's pointer, size, value and
 * full hash in the order they were added, and slots_ holds an entry's index plus one, probed
 * linearly from the hash's low bits. Every hash is SipHash-1-3 under one key drawn once per
 * process. Case folding is done both when hashing and when comparing, so names that differ only in
 * ASCII case reach the same slot. grow() keeps the table at most half full, so a probe always
 * finds an empty slot.
 */
#include "XNameIndex.h"

#include <chrono>
#include <cstring>
#include <random>

namespace {

uint64_t rotate(uint64_t x, int b)
{
    // b must lie in 1..63; round() passes only 13, 16, 17, 21 and 32.
    return (x << b) | (x >> (64 - b));
}

struct SipKey {
    uint64_t k0, k1;
};

const SipKey& processKey()
{
    // Built once, on first use. If random_device throws, the clock's count fills the first word
    // and the other words stay zero, apart from the address mixed into the second.
    static const SipKey key = [] {
        uint64_t words[4] = {};
        try {
            std::random_device device;
            for (uint64_t& word : words)
                word = device();
        } catch (...) {
            words[0] = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
        }
        words[1] ^= uint64_t(reinterpret_cast<uintptr_t>(&words));
        // Each key half joins two draws, the first shifted into the high 32 bits.
        return SipKey{words[0] << 32 ^ words[1], words[2] << 32 ^ words[3]};
    }();
    return key;
}

char folded(char c)
{
    // Only ASCII letters change; bytes above 127 pass unchanged.
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// SipHash-1-3 of a name's bytes, letters folded to lower case when asked.
class SipHash {
public:
    explicit SipHash(const SipKey& key)
        : v0_(key.k0 ^ 0x736f6d6570736575ull), v1_(key.k1 ^ 0x646f72616e646f6dull), v2_(key.k0 ^ 0x6c7967656e657261ull),
          v3_(key.k1 ^ 0x7465646279746573ull)
    {
    }

    uint64_t hash(const char* bytes, size_t size, bool fold)
    {
        size_t at = 0;
        for (; at + 8 <= size; at += 8)
            absorb(word(bytes + at, 8, fold));
        // The tail word carries the leftover bytes and the size's low byte in its top byte. An
        // 11-byte name absorbs bytes 0..7, then bytes 8..10 with 11 << 56.
        absorb(word(bytes + at, size - at, fold) | uint64_t(size & 0xFF) << 56);
        // One round per word and three to finish: the 1 and 3 of SipHash-1-3.
        v2_ ^= 0xFF;
        round();
        round();
        round();
        return v0_ ^ v1_ ^ v2_ ^ v3_;
    }

private:
    static uint64_t word(const char* bytes, size_t count, bool fold)
    {
        uint64_t out = 0;
        for (size_t i = 0; i < count; ++i)
            out |= uint64_t(static_cast<unsigned char>(fold ? folded(bytes[i]) : bytes[i])) << (8 * i);
        return out;
    }
    void absorb(uint64_t m)
    {
        v3_ ^= m;
        round();
        v0_ ^= m;
    }
    void round()
    {
        v0_ += v1_;
        v1_ = rotate(v1_, 13) ^ v0_;
        v0_ = rotate(v0_, 32);
        v2_ += v3_;
        v3_ = rotate(v3_, 16) ^ v2_;
        v0_ += v3_;
        v3_ = rotate(v3_, 21) ^ v0_;
        v2_ += v1_;
        v1_ = rotate(v1_, 17) ^ v2_;
        v2_ = rotate(v2_, 32);
    }

    uint64_t v0_, v1_, v2_, v3_;
};

}

XNameIndex::XNameIndex(bool ignoreCase) : ignoreCase_(ignoreCase) {}

uint32_t XNameIndex::add(const char* name, size_t size, uint32_t value)
{
    // Grows before probing so the table stays at most half full. With 16 slots, the 8th entry fits
    // (2*8=16), and the 9th doubles the table to 32.
    if (2 * (entries_.size() + 1) > slots_.size())
        grow();
    const uint64_t hash = hashOf(name, size);
    const size_t slot = slotOf(name, size, hash);
    // A duplicate keeps its first value; the value passed now is dropped.
    if (slots_[slot])
        return entries_[slots_[slot] - 1].value;
    entries_.push_back(Entry{hash, name, uint32_t(size), value});
    slots_[slot] = uint32_t(entries_.size());
    return value;
}

bool XNameIndex::find(const char* name, size_t size, uint32_t& value) const
{
    // slotOf needs at least one slot, since its mask comes from the size minus one.
    if (slots_.empty())
        return false;
    const size_t slot = slotOf(name, size, hashOf(name, size));
    if (!slots_[slot])
        return false;
    value = entries_[slots_[slot] - 1].value;
    return true;
}

uint64_t XNameIndex::hashOf(const char* name, size_t size) const
{
    steps_ += size;
    return SipHash(processKey()).hash(name, size, ignoreCase_);
}

size_t XNameIndex::slotOf(const char* name, size_t size, uint64_t hash) const
{
    const size_t mask = slots_.size() - 1;
    // Wraps around through the mask. It ends because at least half the slots are empty.
    for (size_t slot = size_t(hash) & mask;; slot = (slot + 1) & mask) {
        const uint32_t at = slots_[slot];
        // The stored full hash is compared first, so bytes are compared only when the hashes
        // match.
        if (!at || (entries_[at - 1].hash == hash && same(entries_[at - 1], name, size)))
            return slot;
    }
}

bool XNameIndex::same(const Entry& entry, const char* name, size_t size) const
{
    if (entry.size != size)
        return false;
    steps_ += size;
    if (!ignoreCase_)
        return std::memcmp(entry.name, name, size) == 0;
    for (size_t i = 0; i < size; ++i) {
        if (folded(entry.name[i]) != folded(name[i]))
            return false;
    }
    return true;
}

void XNameIndex::grow()
{
    // Starting at 16 and doubling keeps the size a power of two, which the masks rely on.
    slots_.assign(slots_.empty() ? 16 : 2 * slots_.size(), 0);
    const size_t mask = slots_.size() - 1;
    for (size_t e = 0; e < entries_.size(); ++e) {
        // Reinserts from the stored hashes, so no name is hashed again and steps_ does not grow.
        size_t slot = size_t(entries_[e].hash) & mask;
        while (slots_[slot])
            slot = (slot + 1) & mask;
        slots_[slot] = uint32_t(e + 1);
    }
}
