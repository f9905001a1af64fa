/*
 * Checks and inflates an MSZIP-compressed .x body. start checks the header and stated size, sizes
 * the body buffer, and runs inflateBlocks on a worker thread, or inline when no thread can be
 * made. Readers call waitFor to block until enough bytes are inflated, and finish joins the worker
 * and gives its result. publish and end update the shared progress under the mutex and wake
 * waiters. stop makes a running worker quit and joins it, so start and the destructor never leave
 * one writing into replaced data.
 */
#include "CompressedBodyCheck.h"

#include "modeller/model/LittleEndian.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <system_error>

namespace {

constexpr size_t kHeaderSize = 16;
constexpr size_t kStatedSizeBytes = 4;
constexpr size_t kBlockHeaderBytes = 4; // uncompressed size, compressed size with "CK"
constexpr size_t kMaxBlockSize = 32768;
constexpr unsigned long kMaxBodySize = 256ul * 1024 * 1024;

bool isCompressedHeader(const unsigned char* bytes, size_t size)
{
    // The four bytes between "xof " and the format word are not checked.
    return size >= kHeaderSize && std::memcmp(bytes, "xof ", 4) == 0
           && (std::memcmp(bytes + 8, "bzip", 4) == 0 || std::memcmp(bytes + 8, "tzip", 4) == 0);
}

// Raw deflate, one MSZIP block at a time.
class BlockInflater {
public:
    // Negative window bits select raw deflate with no zlib header. When init fails, ready_ stays
    // false and every block fails.
    BlockInflater() { ready_ = inflateInit2(&stream_, -MAX_WBITS) == Z_OK; }
    ~BlockInflater()
    {
        if (ready_)
            inflateEnd(&stream_);
    }
    BlockInflater(const BlockInflater&) = delete;
    BlockInflater& operator=(const BlockInflater&) = delete;

    // 1 when the packed bytes are one complete deflate stream giving exactly size bytes.
    int inflateBlock(const unsigned char* packed, size_t packedSize, const unsigned char* dictionary,
                     size_t dictionarySize, unsigned char* out, size_t size)
    {
        // Reset before each block, because each block is a complete deflate stream of its own.
        if (!ready_ || inflateReset(&stream_) != Z_OK)
            return 0;
        if (dictionarySize && inflateSetDictionary(&stream_, dictionary, uInt(dictionarySize)) != Z_OK)
            return 0;
        stream_.next_in = const_cast<Bytef*>(packed);
        stream_.avail_in = uInt(packedSize);
        stream_.next_out = out;
        stream_.avail_out = uInt(size);
        const int result = inflate(&stream_, Z_FINISH);
        // A block must end its stream, fill exactly blockSize bytes and use up all its packed
        // bytes; a stream ending short of its stated size fails.
        return result == Z_STREAM_END && stream_.avail_out == 0 && stream_.avail_in == 0 ? 1 : 0;
    }

private:
    z_stream stream_ = {};
    bool ready_ = false;
};

}

CompressedBodyCheck::~CompressedBodyCheck()
{
    stop();
}

CompressedBodyCheck::Result CompressedBodyCheck::run(const void* data, size_t size)
{
    const Result started = start(data, size);
    return started == kIntact ? finish() : started;
}

CompressedBodyCheck::Result CompressedBodyCheck::start(const void* data, size_t size)
{
    // The old worker is stopped before the buffers it uses are replaced.
    stop();
    failure_ = "";
    body_.reset();
    bodySize_ = inflated_ = 0;
    // ended_ stays true until a worker is launched, so waitFor returns at once on every early
    // return.
    ended_ = true;
    result_ = kNotCompressed;
    data_ = static_cast<const unsigned char*>(data);
    size_ = size;
    if (!data_ || !isCompressedHeader(data_, size))
        return kNotCompressed;
    if (size < kHeaderSize + kStatedSizeBytes)
        return fail("展開後のサイズがありません");
    const unsigned long stated = readWord(static_cast<const char*>(data) + kHeaderSize);
    // The stated size includes the 16-byte header, so a stated size of 16 gives an empty body.
    if (stated < kHeaderSize)
        return fail("展開後のサイズがヘッダより小さい");
    if (stated > kMaxBodySize)
        return fail("展開後のサイズが大きすぎる");
    bodySize_ = stated - kHeaderSize; // the stated size counts the header

    // Room for the stated size at once, as far as the blocks present can fill it:
    // the body never moves while it is read.
    const size_t blocks = (size - kHeaderSize - kStatedSizeBytes) / (kBlockHeaderBytes + 3) + 1;
    const size_t room = size_t(std::min<unsigned long long>(bodySize_, (unsigned long long)blocks * kMaxBlockSize));
    body_.reset(new char[room]);
    result_ = kIntact;
    ended_ = false;
    try {
        // If no thread can be made, the blocks are inflated here before start returns; finish then
        // gives result_.
        worker_ = std::thread(&CompressedBodyCheck::inflateBlocks, this);
    } catch (const std::system_error&) {
        inflateBlocks();
    }
    return kIntact;
}

CompressedBodyCheck::Result CompressedBodyCheck::finish()
{
    if (worker_.joinable())
        worker_.join();
    return result_;
}

size_t CompressedBodyCheck::waitFor(size_t size)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Returns as soon as enough bytes are inflated or inflation has ended either way, so callers
    // must compare the returned count with the size they asked for.
    arrived_.wait(lock, [&] { return inflated_ >= size || ended_; });
    return inflated_;
}

CompressedBodyCheck::Result CompressedBodyCheck::inflateBlocks()
{
    const char* chars = reinterpret_cast<const char*>(data_);
    size_t remaining = bodySize_;
    size_t at = kHeaderSize + kStatedSizeBytes;
    BlockInflater inflater;
    size_t done = 0;
    size_t previous = 0; // where the last block's output begins in the body
    while (remaining > 0) {
        if (stopping_)
            return end(kDamaged, "展開が止められた");
        if (size_ - at < kBlockHeaderBytes)
            return fail("展開後のサイズに届く前にデータが終わる");
        const size_t blockSize = readHalfWord(chars + at);
        const size_t packedSize = readHalfWord(chars + at + 2);
        at += kBlockHeaderBytes;
        // A block may not inflate past the stated size, so the writes stay within the bytes that
        // room allows.
        if (blockSize == 0 || blockSize > kMaxBlockSize || blockSize > remaining)
            return fail("ブロックのサイズが展開後のサイズに合わない");
        if (packedSize < 3 || packedSize > size_ - at)
            return fail("ブロックがデータの終わりを越える");
        if (data_[at] != 'C' || data_[at + 1] != 'K')
            return fail("ブロックにCKの署名がない");
        unsigned char* out = reinterpret_cast<unsigned char*>(body_.get()) + done;
        // The dictionary is the previous block's output, which sits just before out. For the first
        // block, done and previous are both 0, so there is no dictionary.
        if (!inflater.inflateBlock(data_ + at + 2, packedSize - 2, out - (done - previous), done - previous, out,
                                   blockSize))
            return fail("ブロックがそのサイズに展開できない");
        at += packedSize;
        remaining -= blockSize;
        previous = done;
        done += blockSize;
        publish(done);
    }
    // Bytes after the last block make the body damaged, even though it inflated in full.
    if (at != size_)
        return fail("最後のブロックの後にデータが残る");
    return end(kIntact, "");
}

void CompressedBodyCheck::publish(size_t inflated)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Written under the lock that waitFor's predicate reads it under; waiters are notified
        // after the lock is released.
        inflated_ = inflated;
    }
    arrived_.notify_all();
}

CompressedBodyCheck::Result CompressedBodyCheck::end(Result result, const char* failure)
{
    // Written before ended_ is raised; finish reads them only after the join.
    result_ = result;
    failure_ = failure;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
    }
    arrived_.notify_all();
    return result;
}

CompressedBodyCheck::Result CompressedBodyCheck::fail(const char* what)
{
    return end(kDamaged, what);
}

void CompressedBodyCheck::stop()
{
    stopping_ = true;
    if (worker_.joinable())
        worker_.join();
    // Cleared after the join so the next start's worker is not told to stop.
    stopping_ = false;
}
