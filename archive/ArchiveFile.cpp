/*
 * Routes each minizip open made by openUnzip and openZip through callbacks that wrap base file
 * functions, which are the Win32 ones by default. openTracked gives each stream a TrackedStream.
 * It holds a copy of those functions, the inner handle, a short-write flag and, for read-only
 * opens, a ReadWindow. The other callbacks recover it from minizip's stream pointer. Both the
 * error callback and the close callback report a short write, so it fails the archive's close.
 */
#include "ArchiveFile.h"

#include "ReadWindow.h"

#include <iowin32.h>
#include <windows.h>

#include <memory>
#include <new>

namespace {
zlib_filefunc64_def win32FileFunctions()
{
    zlib_filefunc64_def functions;
    fill_win32_filefunc64A(&functions);
    return functions;
}

zlib_filefunc64_def& baseFunctions()
{
    // Each open copies this table, so setArchiveFileFunctions affects only streams opened
    // afterwards.
    static zlib_filefunc64_def functions = win32FileFunctions();
    return functions;
}

// minizip drops some write errors (a failed flush while an entry is closed), so
// every stream remembers a short write and its close reports it.
struct TrackedStream {
    zlib_filefunc64_def base;
    voidpf inner;
    bool writeFailed;
    std::unique_ptr<ReadWindow> window; // for a stream that only reads
};

TrackedStream* tracked(voidpf stream)
{
    return static_cast<TrackedStream*>(stream);
}

voidpf ZCALLBACK openTracked(voidpf, const void* name, int mode)
{
    const zlib_filefunc64_def& base = baseFunctions();
    voidpf inner = base.zopen64_file(base.opaque, name, mode);
    if (!inner)
        return nullptr;
    TrackedStream* stream = new (std::nothrow) TrackedStream{base, inner, false, nullptr};
    // If the window allocation fails, window stays null, and reads, seeks and tells go straight to
    // the inner stream.
    if (stream && (mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) == ZLIB_FILEFUNC_MODE_READ)
        stream->window.reset(new (std::nothrow) ReadWindow(base, inner));
    // A failed wrapper allocation is a failed open, so the inner stream is closed here.
    if (!stream)
        base.zclose_file(base.opaque, inner);
    return stream;
}

uLong ZCALLBACK readTracked(voidpf, voidpf stream, void* buffer, uLong size)
{
    TrackedStream* s = tracked(stream);
    if (s->window)
        return s->window->read(buffer, size);
    return s->base.zread_file(s->base.opaque, s->inner, buffer, size);
}

uLong ZCALLBACK writeTracked(voidpf, voidpf stream, const void* buffer, uLong size)
{
    TrackedStream* s = tracked(stream);
    const uLong written = s->base.zwrite_file(s->base.opaque, s->inner, buffer, size);
    // The flag is never cleared: one short write fails the close even if later writes succeed.
    if (written != size)
        s->writeFailed = true;
    return written;
}

ZPOS64_T ZCALLBACK tellTracked(voidpf, voidpf stream)
{
    TrackedStream* s = tracked(stream);
    if (s->window)
        return s->window->tell();
    return s->base.ztell64_file(s->base.opaque, s->inner);
}

long ZCALLBACK seekTracked(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    TrackedStream* s = tracked(stream);
    if (s->window)
        return s->window->seek(offset, origin);
    return s->base.zseek64_file(s->base.opaque, s->inner, offset, origin);
}

int ZCALLBACK closeTracked(voidpf, voidpf stream)
{
    TrackedStream* s = tracked(stream);
    const int result = s->base.zclose_file(s->base.opaque, s->inner);
    const bool failed = result != 0 || s->writeFailed;
    delete s;
    return failed ? -1 : 0;
}

int ZCALLBACK errorTracked(voidpf, voidpf stream)
{
    TrackedStream* s = tracked(stream);
    const int error = s->base.zerror_file(s->base.opaque, s->inner);
    return error ? error : (s->writeFailed ? -1 : 0);
}

zlib_filefunc64_def* trackedFunctions()
{
    // opaque stays null, and each callback uses the functions copied into its own stream.
    static zlib_filefunc64_def functions = {openTracked, readTracked,  writeTracked, tellTracked,
                                            seekTracked, closeTracked, errorTracked, nullptr};
    return &functions;
}
}

void setArchiveFileFunctions(const zlib_filefunc64_def* functions)
{
    // A null table restores the Win32 functions.
    baseFunctions() = functions ? *functions : win32FileFunctions();
}

unzFile openUnzip(const char* path)
{
    return unzOpen2_64(path, trackedFunctions());
}

zipFile openZip(const char* path, int append)
{
    return zipOpen2_64(path, append, nullptr, trackedFunctions());
}

int compareCommentMagic(unzFile archive, const char* magic)
{
    const int length = lstrlenA(magic);
    // length stays below 64 and at most length bytes are copied, so comment[length] is always a
    // terminator for lstrcmpA.
    char comment[64] = {};
    if (length >= int(sizeof comment))
        return 0;
    // Only length bytes are asked for, so a longer comment that starts with magic still matches.
    // Returning -1 keeps a read error apart from a mismatch.
    const int read = unzGetGlobalComment(archive, comment, length);
    if (read < 0)
        return -1;
    return read == length && lstrcmpA(comment, magic) == 0 ? 1 : 0;
}
