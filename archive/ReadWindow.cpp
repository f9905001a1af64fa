/*
 * Serves reads from an 8192-byte copy of the file starting at start_, refilling it at the current
 * position on a miss. seek and tell usually move only position_, and each file read seeks the
 * stream first.
 */
#include "ReadWindow.h"

#include <algorithm>
#include <cstring>

ReadWindow::ReadWindow(const zlib_filefunc64_def& file, voidpf stream) : file_(file), stream_(stream) {}

uLong ReadWindow::read(void* buffer, uLong size)
{
    char* out = static_cast<char*>(buffer);
    uLong done = 0;
    while (done < size) {
        const uLong copied = copyFromWindow(out + done, size - done);
        if (copied) {
            done += copied;
            continue;
        }
        // A remainder of a full window or more is read straight into the caller's buffer. For
        // example, 10000 bytes asked at a miss are read directly, while 1 byte at offset 100 fills
        // the window from 100 and is copied from it.
        if (size - done >= kSize) {
            const uLong direct = readFile(position_, out + done, size - done);
            position_ += direct;
            return done + direct;
        }
        start_ = position_;
        length_ = readFile(start_, bytes_, kSize);
        // Nothing more is in the file, so what was copied so far is returned.
        if (length_ == 0)
            break;
    }
    return done;
}

long ReadWindow::seek(ZPOS64_T offset, int origin)
{
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: position_ = offset; return 0;
    case ZLIB_FILEFUNC_SEEK_CUR: position_ += offset; return 0;
    default:
        // Any other origin, such as the end, is left to the file, and its resulting position is
        // taken.
        if (file_.zseek64_file(file_.opaque, stream_, offset, origin) != 0)
            return -1;
        position_ = file_.ztell64_file(file_.opaque, stream_);
        return 0;
    }
}

uLong ReadWindow::readFile(ZPOS64_T at, void* buffer, uLong size)
{
    if (file_.zseek64_file(file_.opaque, stream_, at, ZLIB_FILEFUNC_SEEK_SET) != 0)
        return 0;
    return file_.zread_file(file_.opaque, stream_, buffer, size);
}

uLong ReadWindow::copyFromWindow(char* buffer, uLong size)
{
    if (position_ < start_ || position_ - start_ >= length_)
        return 0;
    const uLong offset = uLong(position_ - start_);
    const uLong count = std::min(size, length_ - offset);
    std::memcpy(buffer, bytes_ + offset, count);
    position_ += count;
    return count;
}
