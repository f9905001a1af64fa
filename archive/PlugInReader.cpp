/*
 * Reads a plug-in archive made by the maker. open checks the file and the archive comment. Every
 * read and extract takes its entry through readCurrentEntry, whose size and CRC checks cover the
 * stored bytes. It then applies scramblePlugInData, the same function the maker applies before
 * writing. archive_ is the one open archive: open closes any earlier one before opening, and close
 * or the destructor releases it. Entries are reached by name, by positions from listEntries, or in
 * order by extractAll.
 */
#include "PlugInReader.h"

#include "ArchiveFile.h"
#include "EntryReader.h"
#include "PlugInData.h"
#include "gfl/File.h"
#include "gfl/Logger.h"
#include "gfl/NameCheck.h"
#include "gfl/Path.h"

#include <windows.h>

#include <cstring>

PlugInReader::~PlugInReader()
{
    close();
}

void PlugInReader::close()
{
    if (archive_) {
        unzClose(archive_);
        archive_ = nullptr;
    }
}

int PlugInReader::open(const char* path)
{
    const gfl::Path resolved(path);
    if (!isExistingFile(resolved, kPlugInEntryMessages))
        return 0;
    Logger::getInstance().print(3, "プラグインファイル %s", resolved.c_str());
    close();
    archive_ = openArchive(resolved, kPlugInEntryMessages);
    // When the comment check fails, the archive stays open in archive_ until close or the
    // destructor.
    return archive_ && checkComment() ? 1 : 0;
}

int PlugInReader::checkComment()
{
    const int match = compareCommentMagic(archive_, kPlugInComment);
    // A comment read error (-1) and a mismatch (0) are logged differently.
    if (match < 0) {
        Logger::getInstance().print(1, "プラグインファイルの正当性チェックに失敗しました。");
        return 0;
    }
    if (match == 0) {
        Logger::getInstance().print(1, "プラグインファイルは正当ではない。もしかしたら壊れているかも。");
        return 0;
    }
    return 1;
}

int PlugInReader::hasFile(const char* name)
{
    return locateEntry(archive_, name) ? 1 : 0;
}

int PlugInReader::readFile(const char* name, std::vector<char>& out)
{
    if (!readNamedEntry(archive_, name, out, kPlugInEntryMessages))
        return 0;
    scramblePlugInData(out);
    return 1;
}

int PlugInReader::readMainMeshFile(std::vector<char>& out)
{
    return readFile(kMainMeshEntryName, out);
}

void PlugInReader::listEntries(std::vector<PlugInEntry>& out, size_t maxCount)
{
    if (!archive_)
        return;
    // out is appended to, and maxCount counts entries already in it. The walk also stops at the
    // end of the directory or at the first step that fails.
    for (int step = unzGoToFirstFile(archive_); step == UNZ_OK && out.size() < maxCount;
         step = unzGoToNextFile(archive_)) {
        PlugInEntry entry;
        // An entry whose name or position cannot be read is skipped and not counted.
        if (!currentEntryName(archive_, entry.name, entry.size) || unzGetFilePos64(archive_, &entry.position) != UNZ_OK)
            continue;
        out.push_back(std::move(entry));
    }
}

int PlugInReader::readFileAt(const unz64_file_pos& position, const char* name, std::vector<char>& out)
{
    // The position comes from unzGetFilePos64, so no name lookup is needed. A null archive or a
    // bad position logs the info failure.
    if (!archive_ || unzGoToFilePos64(archive_, &position) != UNZ_OK) {
        Logger::getInstance().print(1, "%s", kPlugInEntryMessages.infoFailed);
        return 0;
    }
    if (!readCurrentEntry(archive_, name, out, kPlugInEntryMessages))
        return 0;
    scramblePlugInData(out);
    return 1;
}

bool isSafeEntryName(const char* name)
{
    const size_t length = std::strlen(name);
    if (length == 0 || length >= MAX_PATH || lstrcmpA(name, ".") == 0 || lstrcmpA(name, "..") == 0)
        return false;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        // A DBCS lead byte and its trail byte are stepped over together, so a trail byte equal to
        // '\\' inside a two-byte character is not taken as a separator. A lead byte at the very
        // end is checked as a plain byte.
        if (IsDBCSLeadByte(c) && i + 1 < length) {
            ++i;
            continue;
        }
        if (c == '\\' || c == '/' || c == ':')
            return false;
    }
    return !gfl::isDeviceName(name, length);
}

int PlugInReader::extractCurrentFile(const gfl::Path& folder)
{
    Logger& log = Logger::getInstance();
    char name[MAX_PATH] = {};
    unz_file_info info;
    if (!archive_ || unzGetCurrentFileInfo(archive_, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) {
        log.print(1, "%s", kPlugInEntryMessages.infoFailed);
        return 0;
    }
    // A size_filename of MAX_PATH or more means the buffer holds a cut name with no terminator, so
    // one is forced before logging.
    if (info.size_filename >= MAX_PATH || !isSafeEntryName(name)) {
        name[MAX_PATH - 1] = '\0';
        log.print(1, "展開できないファイル名です。%s", name);
        return 0;
    }
    std::vector<char> data;
    if (!readCurrentEntry(archive_, name, data, kPlugInEntryMessages))
        return 0;
    gfl::Path output(folder);
    if (FAILED(output.combine(name))) {
        log.print(1, "ファイル書き込みに失敗しました。%s", name);
        return 0;
    }
    scramblePlugInData(data);
    DWORD written = 0;
    if (FAILED(gfl::File(output.c_str()).writeAll(data.data(), DWORD(data.size()), &written))
        || written != data.size()) {
        log.print(1, "ファイル書き込みに失敗しました。%s", output.c_str());
        return 0;
    }
    log.print(3, "ファイル書き込みました。%s", output.c_str());
    return 1;
}

int PlugInReader::extractAll(const char* folder)
{
    Logger& log = Logger::getInstance();
    const gfl::Path target(folder);
    if (!target.isDirectory()) {
        log.print(1, "ディレクトリではない。%s", target.c_str());
        return 0;
    }
    log.print(3, "解凍先ディレクトリ %s", target.c_str());
    unz_global_info info;
    // A null archive counts as nothing to extract. If the global info cannot be read, the walk
    // still runs.
    if (!archive_ || (unzGetGlobalInfo(archive_, &info) == UNZ_OK && info.number_entry == 0))
        return 1; // nothing to extract; minizip finds no first entry in an empty directory
    int step = unzGoToFirstFile(archive_);
    // The first file that fails stops the walk; files already written stay in the folder.
    for (; step == UNZ_OK; step = unzGoToNextFile(archive_))
        if (!extractCurrentFile(target))
            return 0;
    // Only the end of the list ends the walk; anything else is a damaged directory.
    if (step != UNZ_END_OF_LIST_OF_FILE) {
        log.print(1, "%s", kPlugInEntryMessages.infoFailed);
        return 0;
    }
    return 1;
}

int isPlugInFile(const gfl::Path& path)
{
    return hasCommentMagic(path, kPlugInComment, kPlugInEntryMessages);
}
