#pragma once

#include <ioapi.h>

// Reads of one file served from a window of its bytes, so that the many small
// reads minizip makes of a directory (a byte at a time) cost one file read per
// window. Only for a stream that is never written.
class ReadWindow {
public:
    static constexpr uLong kSize = 8192;

    // file's functions read and seek stream; the window starts at offset 0.
    ReadWindow(const zlib_filefunc64_def& file, voidpf stream);
    ReadWindow(const ReadWindow&) = delete;
    ReadWindow& operator=(const ReadWindow&) = delete;

    // As the file functions' read, seek and tell of the same stream.
    uLong read(void* buffer, uLong size);
    long seek(ZPOS64_T offset, int origin);
    ZPOS64_T tell() const { return position_; }

private:
    uLong readFile(ZPOS64_T at, void* buffer, uLong size);
    // What the window holds at the position, at most size bytes; 0 when nothing.
    uLong copyFromWindow(char* buffer, uLong size);

    zlib_filefunc64_def file_;
    voidpf stream_;
    char bytes_[kSize];
    ZPOS64_T start_ = 0;
    uLong length_ = 0;
    ZPOS64_T position_ = 0;
};
