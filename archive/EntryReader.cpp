/*
 * Provides shared steps for reading entries of a zip archive opened through openUnzip. Failures
 * are logged with the text of an EntryMessages table, so the plug-in and save readers each report
 * in their own words. readCurrentEntry is the core. It takes the current entry's stated sizes and
 * refuses sizes that the compression method cannot produce or that exceed kMaxEntrySize. It then
 * reads exactly that many bytes, demands end of entry right after, and checks the CRC-32.
 * locateEntry and readNamedEntry choose the entry first.
 */
#include "EntryReader.h"

#include "ArchiveFile.h"
#include "PlugInData.h"
#include "gfl/Logger.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace {
// minizip's value for names compared without regard to ASCII case.
constexpr int kCaseInsensitive = 2;
// minizip refuses longer names.
constexpr size_t kMaxEntryNameLength = 255;
// The most that deflate can expand its input.
constexpr unsigned long long kMaxDeflateRatio = 1032;

// A stored entry is exactly its compressed size; a deflated one at most the ratio.
bool statedSizeFits(const unz_file_info& info)
{
    // Method 0 is stored. For example, a deflated entry with compressed size 1000 admits up to
    // 1,032,000 bytes. The product is taken in 64 bits, so it cannot wrap.
    if (info.compression_method == 0)
        return info.uncompressed_size == info.compressed_size;
    return info.uncompressed_size <= kMaxDeflateRatio * info.compressed_size;
}

// Sizes out for the entry, refusing (logged) a size that is damaged or too large.
bool allocateEntry(const unz_file_info& info, const char* name, std::vector<char>& out)
{
    const unsigned long size = info.uncompressed_size;
    if (!statedSizeFits(info)) {
        Logger::getInstance().print(1, "ファイルサイズが圧縮サイズと合いません。%s %u [%u]", name, unsigned(size),
                                    unsigned(info.compressed_size));
        return false;
    }
    if (size <= kMaxEntrySize) {
        // The buffer is zero-filled to the stated size. An allocation failure falls through to the
        // same too-large log.
        try {
            out.assign(size, 0);
            return true;
        } catch (const std::bad_alloc&) {
        }
    }
    Logger::getInstance().print(1, "ファイルが大きすぎて読み込めません。%s %u", name, unsigned(size));
    return false;
}
}

const EntryMessages kPlugInEntryMessages = {
    "プラグインファイルではない。%s",           "プラグインファイルのオープンに失敗しました。%s",
    "プラグインにファイルが見つからない。%s",   "カレントファイル情報の取得に失敗しました。",
    "カレントファイルオープンに失敗しました。", "カレントファイル。%s %d [%d] crc:%x",
    "カレントファイル読み込みに失敗しました。", "カレントファイル読み込みに失敗しました。CRCが一致しない。%x",
};

const EntryMessages kSerializeEntryMessages = {
    "セーブファイルではない。%s",
    "セーブファイルのオープンに失敗しました。%s",
    "セーブファイルが見つからない。%s",
    "ロード用カレントファイル情報の取得に失敗しました。",
    "ロード用カレントファイルオープンに失敗しました。",
    "ロード用カレントファイル。%s %d [%d] crc:%x",
    "ロード用カレントファイル読み込みに失敗しました。",
    "ロード用カレントファイル読み込みに失敗しました。CRCが一致しない。%x",
};

bool isExistingFile(const gfl::Path& path, const EntryMessages& messages)
{
    if (path.isFile())
        return true;
    Logger::getInstance().print(1, messages.notFile, path.c_str());
    return false;
}

unzFile openArchive(const gfl::Path& path, const EntryMessages& messages)
{
    unzFile archive = openUnzip(path.c_str());
    if (!archive)
        Logger::getInstance().print(1, messages.openFailed, path.c_str());
    return archive;
}

int hasCommentMagic(const gfl::Path& path, const char* magic, const EntryMessages& messages)
{
    if (!isExistingFile(path, messages))
        return 0;
    unzFile archive = openArchive(path, messages);
    if (!archive)
        return 0;
    const int match = compareCommentMagic(archive, magic);
    unzClose(archive);
    // A comment read error (-1) and a mismatch both give 0.
    return match == 1 ? 1 : 0;
}

int locateEntry(unzFile archive, const char* name)
{
    // A name past 255 bytes is refused before minizip is asked, and a null archive gives 0.
    return archive && std::strlen(name) <= kMaxEntryNameLength
           && unzLocateFile(archive, name, kCaseInsensitive) == UNZ_OK;
}

bool currentEntryName(unzFile archive, std::string& name, unsigned long long& size)
{
    char buffer[kMaxEntryNameLength + 1];
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(archive, &info, buffer, sizeof buffer, nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    // size_filename can exceed the buffer, so only the bytes actually stored are searched. For
    // example, a 300-byte name stores 256 bytes with no NUL, so length is 256 and the entry is
    // refused. A NUL at byte 10 gives a 10-byte name.
    const size_t stored = size_t(std::min<uLong>(info.size_filename, sizeof buffer));
    const size_t length = size_t(std::find(buffer, buffer + stored, '\0') - buffer);
    if (length > kMaxEntryNameLength)
        return false;
    name.assign(buffer, length);
    size = info.uncompressed_size;
    return true;
}

int readNamedEntry(unzFile archive, const char* name, std::vector<char>& out, const EntryMessages& messages)
{
    if (!locateEntry(archive, name)) {
        Logger::getInstance().print(1, messages.notFound, name);
        return 0;
    }
    return readCurrentEntry(archive, name, out, messages);
}

int readCurrentEntry(unzFile archive, const char* name, std::vector<char>& out, const EntryMessages& messages)
{
    Logger& log = Logger::getInstance();
    unz_file_info info;
    if (unzGetCurrentFileInfo(archive, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
        log.print(1, "%s", messages.infoFailed);
        return 0;
    }
    if (unzOpenCurrentFile(archive) != UNZ_OK) {
        log.print(1, "%s", messages.entryOpenFailed);
        return 0;
    }
    log.print(3, messages.opened, name, int(info.uncompressed_size), int(info.compressed_size), unsigned(info.crc));

    const unsigned long size = info.uncompressed_size;
    // Allocation happens after the entry is opened, so a failure here must close the entry too.
    if (!allocateEntry(info, name, out)) {
        unzCloseCurrentFile(archive);
        return 0;
    }

    int read = 0;
    // An empty entry skips the read, but its probe and CRC are still checked.
    if (size > 0)
        read = unzReadCurrentFile(archive, out.data(), unsigned(size));
    // One more byte past the stated size must give end of entry.
    char probe;
    // A positive result means data beyond the stated size, and a negative one is an error; both
    // fail the check below.
    const int beyond = unzReadCurrentFile(archive, &probe, 1);
    unzCloseCurrentFile(archive);
    if (read < 0 || static_cast<unsigned long>(read) != size || beyond != 0) {
        log.print(1, "%s", messages.readFailed);
        return 0;
    }

    // The CRC covers the bytes as stored, before any caller applies scramblePlugInData. An empty
    // entry gives crc32's initial value 0.
    const uLong crc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(out.data()), uInt(size));
    if (crc != info.crc) {
        log.print(1, messages.crcFailed, unsigned(crc));
        return 0;
    }
    return 1;
}
