/*
 * Exercises gfl::Path and gfl::checkNameInFolder through doctest cases. The cases cover resolving
 * relative and mixed-separator text against the module directory under a length limit, reading
 * parts of a path, and changing its extension and parent. They also cover listing folders under a
 * per-folder limit that also reports which folders were cut, keeping the start directory fixed
 * when the current one moves, and judging whether a name stays inside a folder. The helpers turn a
 * Path into a std::string, fill a folder with numbered one-byte files, and count listed paths
 * lying directly in one folder.
 */
#include "TempDir.h"
#include "gfl/File.h"
#include "gfl/NameCheck.h"
#include "gfl/Path.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <string>

using gfl::Path;

namespace {
// Gets the path's text through toString so every comparison below works on std::string.
std::string text(const Path& path)
{
    std::string out;
    path.toString(out);
    return out;
}

// Creates the folder, ignoring the result if it already exists, then writes count one-byte files
// named f0000, f0001 and so on; each name with its leading backslash fits the 16-byte buffer.
void makeFiles(const std::string& folder, int count)
{
    CreateDirectoryA(folder.c_str(), nullptr);
    for (int i = 0; i < count; ++i) {
        char name[16];
        wsprintfA(name, "\\f%04d", i);
        gfl::File((folder + name).c_str()).writeAll("x", 1);
    }
}

// Counts the paths that begin with folder plus a backslash and hold no further backslash after
// that prefix, so only direct children count; top\sub counts under top, but its files do not. The
// count comes back as text so a failing CHECK prints it.
std::string under(const std::list<Path>& list, const std::string& folder)
{
    int n = 0;
    for (const Path& p : list)
        if (text(p).rfind(folder + "\\", 0) == 0 && text(p).find('\\', folder.size() + 1) == std::string::npos)
            ++n;
    return std::to_string(n);
}
}

// Each input is resolved twice, through setFullPath on a path already holding C:\old and through
// the constructor, and both must give the same text; an E_FAIL result leaves the path empty rather
// than keeping C:\old.
TEST_CASE("path resolution and separators")
{
    // The cached module directory must match a fresh lookup, since every relative input below
    // resolves against it.
    const std::string module = Path::getModuleDirectoryCached();
    REQUIRE_FALSE(module.empty());
    CHECK(module == Path::getModuleDirectory());

    struct Case {
        std::string input;
        std::string expected;
        HRESULT result;
    };
    const Case cases[] = {
        {"plugin", module + "\\plugin", S_OK},
        {"sub/dir/file.x", module + "\\sub\\dir\\file.x", S_OK},
        {"C:/work/a/b.x", "C:\\work\\a\\b.x", S_OK},
        {"\\\\server\\share/x", "\\\\server\\share\\x", S_OK},
        {"C:\\a\\..\\b", "C:\\a\\..\\b", S_OK},
        {"Z:\\\x83\x41/x", "Z:\\\x83\x41\\x", S_OK},
        {"Z:\\\x83\x81/x", "Z:\\\x83\x81/x", S_OK},
        {"Z:\\\x95\x5c\\\x83\x5cx", "Z:\\\x95\x5c\\\x83\x5cx", S_OK},
        {"C:\\" + std::string(256, 'a'), "C:\\" + std::string(256, 'a'), S_OK},
        {"C:\\" + std::string(257, 'a'), "", E_FAIL},
        {std::string(300, 'r'), "", E_FAIL},
        {std::string(258 - module.size(), 'r'), module + "\\" + std::string(258 - module.size(), 'r'), S_OK},
        {std::string(259 - module.size(), 'r'), "", E_FAIL},
    };
    for (const Case& c : cases) {
        CAPTURE(c.input);
        // The path starts out holding other text, so a failing call is seen to clear it.
        Path path("C:\\old");
        CHECK(path.setFullPath(c.input.c_str()) == c.result);
        CHECK(text(path) == c.expected);
        CHECK(text(Path(c.input)) == c.expected);
    }
}

// setFullPath is handed a pointer into the path's own buffer, so it must finish reading the input
// before it writes the result.
TEST_CASE("a path resolves text from its own buffer")
{
    const std::string module = Path::getModuleDirectoryCached();
    Path path("C:\\work\\sub/model.x");
    CHECK(path.setFullPath(path.c_str()) == S_OK);
    CHECK(text(path) == "C:\\work\\sub\\model.x");
    CHECK(path.setFullPath(path.c_str() + 8) == S_OK); // sub\model.x, relative
    CHECK(text(path) == module + "\\sub\\model.x");

    // Passing the path itself as the output of getParentDirectory must still drop model.x, leaving
    // C:\work\sub for combine to extend.
    Path parent("C:\\work\\sub\\model.x");
    CHECK(parent.getParentDirectory(parent) == S_OK);
    CHECK(parent.combine("a") == S_OK);
    CHECK(text(parent) == "C:\\work\\sub\\a");
}

TEST_CASE("path queries and changes")
{
    TempDir dir;
    gfl::File(dir.file("model.x")).writeAll("x", 1);
    Path file(dir.file("model.x"));
    Path folder(dir.path());
    // missing names a file that is never created, so exists, isFile and isDirectory are all false
    // for it.
    Path missing(dir.file("none"));

    CHECK(file.isFile());
    CHECK_FALSE(file.isDirectory());
    CHECK(folder.isDirectory());
    CHECK_FALSE(folder.isFile());
    CHECK_FALSE(missing.exists());
    CHECK_FALSE(missing.isFile());
    CHECK_FALSE(missing.isDirectory());
    CHECK_FALSE(file.isRelative());

    std::string out;
    CHECK(Path("C:\\x\\y.x").getFileName(out) == S_OK);
    CHECK(out == "y.x");
    // The dot lies in the folder a.b, not in the last component c, so the extension is empty.
    CHECK(Path("C:\\a.b\\c").getExtension(out) == S_OK);
    CHECK(out == "");
    // The trail byte 0x5C of this double-byte character is not taken as a separator, so the file
    // name keeps both bytes.
    CHECK(Path("C:\\a\\\x95\x5c.x").getFileName(out) == S_OK);
    CHECK(out == "\x95\x5c.x");

    // toParent followed by combine yields a sibling file in the same folder; getParentDirectory
    // overwrites the C:\x that parent held.
    Path sibling(file);
    CHECK(sibling.toParent() == S_OK);
    CHECK(sibling.combine("tex.png") == S_OK);
    CHECK(text(sibling) == dir.file("tex.png"));
    Path parent("C:\\x");
    CHECK(file.getParentDirectory(parent) == S_OK);
    CHECK(parent.combine("a") == S_OK);
    CHECK(text(parent) == dir.file("a"));

    Path renamed("C:\\car.old");
    CHECK(renamed.renameExtension(".pin") == S_OK);
    CHECK(text(renamed) == "C:\\car.pin");
    Path full("C:\\" + std::string(254, 'a'));
    CHECK(full.renameExtension(".pin") == E_FAIL);
    CHECK(text(full) == "C:\\" + std::string(254, 'a'));
    CHECK(full.combine("bcdef") == E_FAIL);
    CHECK(text(full) == "C:\\" + std::string(254, 'a'));

    // Against its own folder the file is .\model.x. No relative form exists against another drive,
    // so the call fails and out is left holding the given folder text.
    CHECK(file.getRelativePath(out, dir.path().c_str()) == S_OK);
    CHECK(out == ".\\model.x");
    CHECK(file.getRelativePath(out, "Q:\\elsewhere") == E_FAIL);
    CHECK(out == "Q:\\elsewhere");
}

TEST_CASE("folder listing and its per-folder limit")
{
    TempDir dir;
    std::list<Path> list;
    // The list starts with one entry, so each failing call and the empty folder can be seen to add
    // nothing.
    list.push_back(Path("C:\\keep"));

    // Listing a missing path or a plain file fails, and the recursive listing does too.
    CHECK(Path(dir.file("missing")).getFileList(list) == E_FAIL);
    gfl::File(dir.file("file")).writeAll("x", 1);
    CHECK(Path(dir.file("file")).getFileList(list) == E_FAIL);
    CHECK(Path(dir.file("file")).getFileListRecursive(list, 10) == E_FAIL);
    CHECK(list.size() == 1);

    CreateDirectoryA(dir.file("empty").c_str(), nullptr);
    CHECK(Path(dir.file("empty")).getFileList(list) == S_OK);
    CHECK(list.size() == 1);

    // The subfolder's counter starts where its parent's stands when it is met.
    const std::string top = dir.file("top");
    // top ends up with f0000 to f0099, the folder sub holding 450 files, and g0100 to g0599: 600
    // files and one folder, 601 entries in all.
    makeFiles(top, 100);
    makeFiles(top + "\\sub", 450);
    for (int i = 100; i < 600; ++i) {
        char name[16];
        wsprintfA(name, "\\g%04d", i);
        gfl::File((top + name).c_str()).writeAll("x", 1);
    }
    // The platform's order decides how many files precede the subfolder.
    list.clear();
    CHECK(Path(top).getFileList(list) == S_OK);
    CHECK(list.size() == 601);
    int before = 0;
    for (const Path& p : list) {
        if (text(p) == top + "\\sub")
            break;
        ++before;
    }
    // sub is admitted what remains of 512 after the entries listed before it. With 300 before it,
    // that is min(450, 212) = 212; with all 600 files before it, none.
    const int subExpected = std::min(450, std::max(0, 512 - before));

    list.clear();
    CHECK(Path(top).getFileListRecursive(list, 512) == S_OK);
    // top contributes its 512 admitted entries and sub adds subExpected more.
    CHECK(list.size() == size_t(512 + subExpected));
    CHECK(under(list, top) == "512");
    CHECK(under(list, top + "\\sub") == std::to_string(subExpected));

    // The same listing names each folder that held more files than it admitted, parent first.
    std::list<Path> cutList;
    std::list<gfl::ListingCut> cuts;
    // Each cut reports the folder, the files it held and the limit it was listed under. top held
    // 600 against 512, and sub appears with its remaining allowance as the limit only when it
    // admitted fewer than its 450.
    CHECK(Path(top).getFileListRecursive(cutList, 512, cuts) == S_OK);
    CHECK(cutList.size() == list.size());
    std::string expectedCuts = top + " 600 512\n";
    if (subExpected < 450)
        expectedCuts += top + "\\sub 450 " + std::to_string(subExpected) + "\n";
    std::string cutText;
    for (const gfl::ListingCut& cut : cuts)
        cutText += text(cut.folder) + " " + std::to_string(cut.fileCount) + " " + std::to_string(cut.limit) + "\n";
    CHECK(cutText == expectedCuts);

    list.clear();
    // A limit of zero lists nothing and still succeeds.
    CHECK(Path(top).getFileListRecursive(list, 0) == S_OK);
    CHECK(list.empty());
}

TEST_CASE("start directory stays as it was at start")
{
    const std::string start = Path::getStartDirectory();
    REQUIRE_FALSE(start.empty());
    TempDir dir;
    // Moving the current directory changes getCurrentDirectory but leaves getStartDirectory as it
    // was.
    REQUIRE(Path::setCurrentDirectory(dir.path().c_str()) == S_OK);
    CHECK(Path::getCurrentDirectory() == dir.path());
    CHECK(Path::getStartDirectory() == start);
    // Relative paths never resolve against the current directory.
    CHECK(text(Path("x")) == Path::getModuleDirectoryCached() + "\\x");
    // The start directory is restored before the failing call, so later cases run where they
    // began.
    CHECK(Path::setCurrentDirectory(start.c_str()) == S_OK);
    CHECK(Path::setCurrentDirectory("Q:\\no\\such") == E_FAIL);
}

TEST_CASE("a name taken relative to a folder is used only when it stays inside the folder")
{
    using gfl::NameProblem;
    // The double-byte cases read the bytes as Shift-JIS, as the file functions do.
    REQUIRE(GetACP() == 932);
    // Dot segments and .. that come back inside the folder are allowed. Refused are names that
    // climb above it, carry a drive, root, UNC or device prefix, or name a reserved device with or
    // without an extension or a trailing space. A colon, wildcard or control byte is refused, as
    // is a component ending in a dot or space. COM0 and CONSOLE are not devices.
    const struct {
        const char* name;
        NameProblem problem;
    } cases[] = {
        {"wood.bmp", NameProblem::kNone},
        {"maps\\wood.bmp", NameProblem::kNone},
        {"maps/wood.bmp", NameProblem::kNone},
        {".\\maps\\..\\wood.bmp", NameProblem::kNone},
        {"maps\\\\wood.bmp", NameProblem::kNone},
        {"..\\outside.bmp", NameProblem::kLeavesFolder},
        {"maps\\..\\..\\outside.bmp", NameProblem::kLeavesFolder},
        {"maps/../../outside.bmp", NameProblem::kLeavesFolder},
        {"C:\\windows\\win.ini", NameProblem::kAbsolute},
        {"C:win.ini", NameProblem::kAbsolute},
        {"\\windows\\win.ini", NameProblem::kAbsolute},
        {"/etc/passwd", NameProblem::kAbsolute},
        {"\\\\198.51.100.7\\share\\a.bmp", NameProblem::kAbsolute},
        {"//198.51.100.7/share/a.bmp", NameProblem::kAbsolute},
        {"\\\\?\\C:\\a.bmp", NameProblem::kAbsolute},
        {"\\\\.\\pipe\\probe", NameProblem::kAbsolute},
        {"CON", NameProblem::kDeviceName},
        {"con.bmp", NameProblem::kDeviceName},
        {"maps\\Nul.txt", NameProblem::kDeviceName},
        {"COM1.bmp", NameProblem::kDeviceName},
        {"lpt9", NameProblem::kDeviceName},
        {"AUX .bmp", NameProblem::kDeviceName},
        {"conin$", NameProblem::kDeviceName},
        {"COM0.bmp", NameProblem::kNone},
        {"CONSOLE.bmp", NameProblem::kNone},
        {"wood.bmp:stream", NameProblem::kBadCharacter},
        {"wood?.bmp", NameProblem::kBadCharacter},
        {"wo\x01od.bmp", NameProblem::kBadCharacter},
        {"wood.bmp.", NameProblem::kDotOrSpaceEnd},
        {"maps \\wood.bmp", NameProblem::kDotOrSpaceEnd},
        {".. \\outside.bmp", NameProblem::kDotOrSpaceEnd},
        {"...\\outside.bmp", NameProblem::kDotOrSpaceEnd},
        {"", NameProblem::kEmpty},
        // 0x95 0x5C is one character; its second byte is no separator.
        {"\x95\\.bmp", NameProblem::kNone},
        {"\x95\\\\..\\wood.bmp", NameProblem::kNone},
        {"\x95\\\\..\\..\\outside.bmp", NameProblem::kLeavesFolder},
        // A byte that cannot trail one separates after a lead byte.
        {"\x95/..\\..\\outside.bmp", NameProblem::kLeavesFolder},
    };
    for (const auto& c : cases) {
        CAPTURE(c.name);
        CHECK(gfl::checkNameInFolder(c.name) == c.problem);
    }
    // 259 characters is the longest name accepted; 260 is refused as too long.
    CHECK(gfl::checkNameInFolder(std::string(259, 'a').c_str()) == NameProblem::kNone);
    CHECK(gfl::checkNameInFolder(std::string(260, 'a').c_str()) == NameProblem::kTooLong);
}
