#pragma once

#include "XBodySource.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>

// Checks the MSZIP-compressed body of .x bytes (header "xof " version "bzip" or
// "tzip" float size) completely before any parser sees it: the stated size, then
// every block's sizes and "CK" signature, every block inflated with the previous
// block's output as its dictionary to exactly its stated size, nothing left over.
// An intact body is kept inflated: the bytes after the header, as the blocks give them.
// The blocks may be inflated on a thread of their own while the body is read.
class CompressedBodyCheck : public XBodySource {
public:
    enum Result { kNotCompressed, kIntact, kDamaged };

    CompressedBodyCheck() = default;
    ~CompressedBodyCheck() override;
    CompressedBodyCheck(const CompressedBodyCheck&) = delete;
    CompressedBodyCheck& operator=(const CompressedBodyCheck&) = delete;

    // Checks and inflates the whole body.
    Result run(const void* data, size_t size);
    // Checks the header and stated size, then inflates on a thread of its own:
    // kIntact means the blocks are being inflated. The data must stay until finish().
    Result start(const void* data, size_t size);
    // Waits for the blocks; kIntact when every one inflated as stated.
    Result finish();
    size_t waitFor(size_t size) override;

    // What was found damaged, for the log; empty unless the last run said kDamaged.
    const char* getFailure() const { return failure_; }
    // The inflated body: the bytes so far while inflating, all of it after an intact run.
    const char* getBody() const { return body_.get(); }
    // The body's size as stated (after the header); what an intact run gives.
    size_t getBodySize() const { return bodySize_; }

private:
    Result inflateBlocks();
    void publish(size_t inflated);
    Result end(Result result, const char* failure);
    Result fail(const char* what);
    void stop();

    const unsigned char* data_ = nullptr;
    size_t size_ = 0;
    const char* failure_ = "";
    std::unique_ptr<char[]> body_;
    size_t bodySize_ = 0;
    Result result_ = kNotCompressed;

    std::thread worker_;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::condition_variable arrived_;
    size_t inflated_ = 0; // under mutex_
    bool ended_ = true;   // under mutex_
};
