/*
 * Builds a plug-in archive from a folder. makePlugIn lists the folder's files recursively and
 * refuses the run if any folder exceeds kMaxFilesPerFolder. It requires a mesh file named after
 * the folder plus .x, and derives the output path by giving the folder the .pin extension.
 * packPlugIn creates the zip and adds each listed file as an entry named by its file name, with
 * the mesh renamed to kMainMeshEntryName and every file's bytes passed through scramblePlugInData.
 * It then closes the zip with kPlugInComment. Once the archive exists, any failure deletes it, and
 * the first failed entry stops the packing.
 */
#include "PlugInMaker.h"

#include "ArchiveFile.h"
#include "EntryWriter.h"
#include "MessageBox.h"
#include "PlugInData.h"
#include "gfl/File.h"
#include "gfl/Logger.h"

#include <windows.h>

#include <new>
#include <vector>

namespace {
constexpr int kMaxFilesPerFolder = 512;
constexpr const char* kFailureMessage = "エラー！！プラグイン作成失敗";

// The full 64-bit size, so that a file past the limit is never taken by its low bits.
bool fileSizeWithinLimit(const char* path, DWORD* size)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data))
        return false;
    // nFileSizeHigh is nonzero from 4 GiB up. Without this check, a file of 4 GiB plus 10 bytes
    // would be read as 10 bytes.
    if (data.nFileSizeHigh != 0 || data.nFileSizeLow > kMaxEntrySize)
        return false;
    *size = data.nFileSizeLow;
    return true;
}

bool readWholeFile(const char* path, std::vector<char>& buffer)
{
    DWORD size = 0;
    if (!fileSizeWithinLimit(path, &size))
        return false;
    try {
        buffer.assign(size, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    gfl::File file(path);
    DWORD fileSize = 0;
    // The open file's size must still equal the size checked above, so a file that changed in
    // between is refused.
    if (FAILED(file.getSize(&fileSize)) || fileSize != size)
        return false;
    DWORD read = 0;
    // A short read fails even when readAll succeeds.
    return SUCCEEDED(file.readAll(buffer.data(), size, &read)) && read == size;
}
}

int writePlugInEntryData(zipFile archive, const char* path)
{
    Logger& log = Logger::getInstance();
    std::vector<char> buffer;
    if (!readWholeFile(path, buffer)) {
        log.print(1, "エラー！読み込みに失敗しました。%s", path);
        return 0;
    }
    scramblePlugInData(buffer);
    // buffer.size() came from a DWORD within kMaxEntrySize, so the cast keeps it whole.
    if (zipWriteInFileInZip(archive, buffer.data(), unsigned(buffer.size())) != ZIP_OK) {
        log.print(1, "エラー！書き込みに失敗しました。%s", path);
        return 0;
    }
    log.print(3, "書き込みました。%s", path);
    return 1;
}

int addPlugInEntry(zipFile archive, const gfl::Path& file, const std::string& meshFileName)
{
    std::string entryName;
    file.getFileName(entryName);
    // Any listed file whose name equals the mesh's takes the fixed name that readMainMeshFile
    // looks up.
    if (entryName == meshFileName)
        entryName = kMainMeshEntryName;
    if (!openEntry(archive, entryName.c_str())) {
        Logger::getInstance().print(1, "エラー！プラグイン内ファイルの作成に失敗しました。%s", entryName.c_str());
        return 0;
    }
    const int written = writePlugInEntryData(archive, file.c_str());
    // The entry is closed even after a failed write, so the archive never keeps an open entry. A
    // write failure is already logged, so only a close failure of a written entry is logged here.
    const bool closed = zipCloseFileInZip(archive) == ZIP_OK;
    if (written && !closed)
        Logger::getInstance().print(1, "エラー！書き込みに失敗しました。%s", file.c_str());
    return written && closed ? 1 : 0;
}

int addPlugInEntries(zipFile archive, const std::list<gfl::Path>& files, const std::string& meshFileName)
{
    for (const gfl::Path& file : files)
        if (!addPlugInEntry(archive, file, meshFileName))
            return 0;
    return 1;
}

namespace {
// Files past a folder's limit would be left out of the archive, so nothing is packed.
int refuseCutFolders(const std::list<gfl::ListingCut>& cuts)
{
    for (const gfl::ListingCut& cut : cuts)
        Logger::getInstance().print(1,
                                    "エラー！フォルダのファイルが多すぎます。%s に%d個あり、入れられるのは%d個までです。"
                                    "上限はフォルダごとなので、ファイルをサブフォルダに分けてください。",
                                    cut.folder.c_str(), cut.fileCount, cut.limit);
    showMessage(kFailureMessage);
    return 0;
}

// Writes the listed files into a new archive at outputPath; a failed one is deleted.
int packPlugIn(const gfl::Path& outputPath, const std::list<gfl::Path>& files, const std::string& meshFileName)
{
    Logger& log = Logger::getInstance();
    zipFile archive = openZip(outputPath.c_str(), APPEND_STATUS_CREATE);
    if (!archive) {
        log.print(1, "エラー！プラグインファイルの作成に失敗しました。");
        return 0;
    }
    const int entriesWritten = addPlugInEntries(archive, files, meshFileName);
    // The archive is closed whether or not the entries succeeded, to release it; the comment the
    // reader checks is written here. A short write anywhere makes the tracked stream's close, and
    // so this call, fail.
    const bool closed = zipClose(archive, kPlugInComment) == ZIP_OK;
    if (entriesWritten && closed) {
        log.print(3, "プラグイン作成終了。");
        showMessage("プラグイン作成成功");
        return 1;
    }
    if (!closed)
        log.print(1, "エラー！プラグインファイルの作成に失敗しました。");
    showMessage(kFailureMessage);
    // The partly written archive is removed.
    DeleteFileA(outputPath.c_str());
    return 0;
}
}

int makePlugIn(const char* folder)
{
    Logger& log = Logger::getInstance();
    log.print(3, "プラグイン作成開始。");
    const gfl::Path folderPath(folder);
    log.print(3, "プラグイン対象ディレクトリ %s", folderPath.c_str());
    if (!folderPath.isDirectory()) {
        log.print(1, "エラー！フォルダを指定してください。%s", folder);
        return 0;
    }
    std::list<gfl::Path> files;
    std::list<gfl::ListingCut> cuts;
    if (FAILED(folderPath.getFileListRecursive(files, kMaxFilesPerFolder, cuts))) {
        log.print(1, "エラー！ファイルの列挙に失敗しました。");
        return 0;
    }
    if (!cuts.empty())
        return refuseCutFolders(cuts);
    std::string meshFileName;
    folderPath.getFileName(meshFileName);
    // For example, a folder ...\robot gives robot.x, expected at ...\robot\robot.x, with output to
    // ...\robot.pin.
    meshFileName += ".x";
    log.print(3, "メッシュファイル %s", meshFileName.c_str());

    gfl::Path meshPath(folderPath);
    const bool meshPathFits = SUCCEEDED(meshPath.combine(meshFileName.c_str()));
    log.print(3, "ファイルの列挙。");
    bool meshFound = false;
    for (const gfl::Path& file : files) {
        // This is an exact, case-sensitive comparison of full paths. If combine failed, no file
        // can match and the run fails.
        if (meshPathFits && lstrcmpA(file.c_str(), meshPath.c_str()) == 0)
            meshFound = true;
        log.print(3, "    %s", file.c_str());
    }
    if (!meshFound) {
        log.print(1, "Xファイルが見つからない。");
        return 0;
    }

    gfl::Path outputPath(folderPath);
    if (FAILED(outputPath.renameExtension(".pin"))) {
        log.print(1, "エラー！プラグインファイルの作成に失敗しました。");
        return 0;
    }
    log.print(3, "プラグインファイル %s", outputPath.c_str());
    return packPlugIn(outputPath, files, meshFileName);
}
