/*
 * Turns the raw bytes of a .x file into the bytes given to the parser. prepareBody checks the
 * 16-byte header and tells text, binary and compressed bodies apart. assemble reads the body with
 * XBodyReader, then writes a fixed header, the rebuilt template declarations and XBodyWriter's
 * objects. LoadCost then measures what was written. Every failure goes through fail, which empties
 * bytes_, so data() holds either a whole rebuilt file or nothing.
 */
#include "XFileBytes.h"

#include "CompressedBodyCheck.h"
#include "LoadCost.h"
#include "LoaderTemplates.h"
#include "XBodyReader.h"
#include "XBodyWriter.h"
#include "XParserLimits.h"
#include "XTokenizer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

constexpr size_t kHeaderSize = 16; // "xof " version(4) format(4) float size(4)
constexpr size_t kFormatAt = 8;
constexpr size_t kFloatSizeAt = 12;
// Every rebuilt file gets this header: binary, with 4-byte floats, whatever encoding the source
// used.
const char kHeader[] = "xof 0303bin 0032";

bool formatIs(const char* header, const char* format)
{
    return std::memcmp(header + kFormatAt, format, 4) == 0;
}

}

XFileBytes::Result XFileBytes::prepare(const void* data, size_t size)
{
    // Every output is reset first, so a failed call never leaves the figures of an earlier one
    // behind.
    bytes_.clear();
    failure_ = "";
    meshCount_ = 0;
    faceCount_ = 0;
    steps_ = 0;
    nestedTransforms_ = false;
    repairedLists_ = 0;
    cost_ = LoadCostFigures();
    // A failed allocation, or any other exception while reading or writing, becomes kUnreadable
    // instead of escaping.
    try {
        return prepareBody(static_cast<const char*>(data), size);
    } catch (const std::bad_alloc&) {
        return fail(kUnreadable, "メモリが足りない");
    } catch (...) {
        return fail(kUnreadable, "読み込み中の例外");
    }
}

// The header says the encoding; a compressed body is inflated first.
XFileBytes::Result XFileBytes::prepareBody(const char* header, size_t size)
{
    if (!header || size < kHeaderSize || std::memcmp(header, "xof ", 4) != 0)
        return fail(kUnreadable, "Xファイルのヘッダがない");
    // "bzip" counts as both compressed and binary; "tzip" is compressed text.
    const bool compressed = formatIs(header, "tzip") || formatIs(header, "bzip");
    const bool binary = formatIs(header, "bin ") || formatIs(header, "bzip");
    if (!compressed && !binary && !formatIs(header, "txt "))
        return fail(kUnreadable, "知らない形式");
    const bool doubles = std::memcmp(header + kFloatSizeAt, "0064", 4) == 0;
    if (!doubles && std::memcmp(header + kFloatSizeAt, "0032", 4) != 0)
        return fail(kUnreadable, "知らない浮動小数点のサイズ");

    // An uncompressed body is read in place after the header. A compressed one is read from the
    // inflater's body, and the inflater is also handed to the tokenizer.
    if (!compressed)
        return assemble(header + kHeaderSize, size - kHeaderSize, binary, doubles, nullptr);
    CompressedBodyCheck inflating;
    if (inflating.start(header, size) != CompressedBodyCheck::kIntact)
        return fail(kDamagedCompression, inflating.getFailure());
    return assemble(inflating.getBody(), inflating.getBodySize(), binary, doubles, &inflating);
}

// The body read whole (while a compressed one is inflated), then rebuilt: a
// header of the editor's, its declarations, then the objects the loaders read.
// Damaged compression is told before anything the reader found.
XFileBytes::Result XFileBytes::assemble(const char* body, size_t bodySize, bool binary, bool doubles,
                                        CompressedBodyCheck* inflating)
{
    // A body with 8-byte floats is tokenized at that width, yet the writer still emits 4-byte
    // words under kHeader.
    XTokenizer tokens(body, bodySize, binary, doubles ? 8 : 4, inflating);
    XBodyReader reader(tokens);
    const bool read = reader.read();
    steps_ = reader.getSteps();
    // finish is checked before the read result, so damaged compression is reported as
    // kDamagedCompression even when the read failed too.
    if (inflating && inflating->finish() != CompressedBodyCheck::kIntact)
        return fail(kDamagedCompression, inflating->getFailure());
    if (!read)
        return fail(kUnreadable, reader.getFailure());

    const std::string& templates = rebuiltTemplates();
    const uint64_t fixed = kHeaderSize + templates.size();
    // The output limit is the smallest of three: an absolute cap, the cost model's cap past the
    // fixed part, and a growth factor on the body size. The writer fails as soon as an append
    // would pass it.
    const uint64_t limit = std::min<uint64_t>(
        {xlimits::kMaxBytes, fixed + LoadCost::kMaxBytes, fixed + uint64_t(bodySize) * xlimits::kMaxGrowth});
    // Reserving at most twice the body plus the fixed part keeps small files from reserving the
    // whole limit.
    bytes_.reserve(size_t(std::min<uint64_t>(limit, fixed + uint64_t(bodySize) * 2)));
    bytes_.insert(bytes_.end(), kHeader, kHeader + kHeaderSize);
    bytes_.insert(bytes_.end(), templates.begin(), templates.end());
    XBodyWriter writer(reader, bytes_, size_t(limit));
    const bool written = writer.write();
    steps_ += writer.getSteps();
    if (!written)
        return fail(kUnreadable, writer.getFailure());
    LoadCost cost;
    // Only the written objects are measured; the header and the declarations are skipped.
    const bool bounded = cost.measure(bytes_.data() + fixed, bytes_.size() - size_t(fixed));
    cost_ = cost.getFigures();
    if (!bounded)
        return fail(kUnreadable, cost.getFailure());
    meshCount_ = writer.getMeshCount();
    faceCount_ = writer.getFaceCount();
    nestedTransforms_ = writer.hasNestedTransforms();
    repairedLists_ = writer.getRepairedLists();
    return kReady;
}

XFileBytes::Result XFileBytes::fail(Result result, const char* what)
{
    failure_ = what;
    bytes_.clear();
    return result;
}
