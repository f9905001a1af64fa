/*
 * Wraps one Win32 file handle per File object, opened by name through a process-wide replaceable
 * open function that every handle here passes through. A caller opens with open, create or
 * openExisting, then reads, writes, seeks, flushes or truncates through handle_, and closes or
 * lets the destructor close. writeAll, append and readAll each open, make one transfer and close
 * in a single call, while exists and getSize work from the name alone. An Adler-32 checksum that
 * can be continued across calls sits alongside.
 */
#include "File.h"

#include <shlwapi.h>

namespace gfl {

namespace {
// Maps the header's mode numbers to access rights; any other mode gives false and leaves access
// unset.
bool accessOfMode(int mode, DWORD* access)
{
    switch (mode) {
    case 0: *access = GENERIC_READ; return true;
    case 1: *access = GENERIC_WRITE; return true;
    case 2: *access = GENERIC_READ | GENERIC_WRITE; return true;
    default: return false;
    }
}

HRESULT resultOf(BOOL ok)
{
    return ok ? S_OK : E_FAIL;
}

HANDLE createFile(const char* name, DWORD access, DWORD share, DWORD disposition)
{
    return CreateFileA(name, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The one slot every open goes through; as a function-local static it holds createFile from its
// first use, so a replacement set before any File exists still takes effect.
FileOpenFunction& openFunction()
{
    static FileOpenFunction function = createFile;
    return function;
}

HANDLE openHandle(const std::string& name, DWORD access, DWORD share, DWORD disposition)
{
    return openFunction()(name.c_str(), access, share, disposition);
}
}

void setFileOpenFunction(FileOpenFunction function)
{
    openFunction() = function ? function : createFile;
}

File::File(const char* fileName) : fileName_(fileName) {}

File::File(const std::string& fileName) : fileName_(fileName) {}

File::~File()
{
    close();
}

// Closing first means a reopened object does not keep its earlier handle. FILE_SHARE_READ lets
// others read but not write while this handle is open. An unknown mode returns E_FAIL with the
// object left closed.
HRESULT File::open(int mode, DWORD creationDisposition)
{
    close();
    DWORD access;
    if (!accessOfMode(mode, &access))
        return E_FAIL;
    handle_ = openHandle(fileName_, access, FILE_SHARE_READ, creationDisposition);
    return isOpen() ? S_OK : E_FAIL;
}

HRESULT File::create(int mode)
{
    return open(mode, CREATE_ALWAYS);
}

HRESULT File::openExisting(int mode)
{
    return open(mode, OPEN_EXISTING);
}

HRESULT File::close()
{
    if (isOpen()) {
        CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }
    return S_OK;
}

HRESULT File::read(void* buffer, DWORD count, DWORD* countRead)
{
    return resultOf(ReadFile(handle_, buffer, count, countRead, nullptr));
}

// Returns the bytes read, which is 0 on failure as well as at end of file.
DWORD File::read(void* buffer, DWORD count)
{
    DWORD done = 0;
    return SUCCEEDED(read(buffer, count, &done)) ? done : 0;
}

HRESULT File::write(const void* buffer, DWORD count, DWORD* countWritten)
{
    return resultOf(WriteFile(handle_, buffer, count, countWritten, nullptr));
}

DWORD File::write(const void* buffer, DWORD count)
{
    DWORD done = 0;
    return SUCCEEDED(write(buffer, count, &done)) ? done : 0;
}

DWORD File::seek(LONG distance, DWORD method)
{
    return SetFilePointer(handle_, distance, nullptr, method);
}

HRESULT File::seek(LONG distance, DWORD method, DWORD* position)
{
    *position = seek(distance, method);
    return *position == INVALID_SET_FILE_POINTER ? E_FAIL : S_OK;
}

HRESULT File::flush()
{
    return resultOf(FlushFileBuffers(handle_));
}

HRESULT File::setEndOfFile()
{
    return resultOf(SetEndOfFile(handle_));
}

bool File::exists() const
{
    return PathFileExistsA(fileName_.c_str()) != FALSE;
}

HRESULT File::getSize(DWORD* size) const
{
    // A separate handle with share mode 0, so this fails while any other handle to the file is
    // open, this object's own included.
    HANDLE handle = openHandle(fileName_, GENERIC_READ, 0, OPEN_EXISTING);
    if (handle == INVALID_HANDLE_VALUE)
        return E_FAIL;
    *size = GetFileSize(handle, nullptr);
    CloseHandle(handle);
    return S_OK;
}

HRESULT File::getSize(unsigned long long* size) const
{
    HANDLE handle = openHandle(fileName_, GENERIC_READ, 0, OPEN_EXISTING);
    if (handle == INVALID_HANDLE_VALUE)
        return E_FAIL;
    LARGE_INTEGER large;
    const BOOL got = GetFileSizeEx(handle, &large);
    // Closed before the result is checked, so the handle is released on both paths.
    CloseHandle(handle);
    if (!got)
        return E_FAIL;
    *size = static_cast<unsigned long long>(large.QuadPart);
    return S_OK;
}

HRESULT File::writeAll(const void* buffer, DWORD count, DWORD* countWritten)
{
    DWORD done = 0;
    // Mode 1 with CREATE_ALWAYS creates the file or truncates it to empty, opened for writing
    // only; countWritten gets 0 when the open fails.
    HRESULT result = create(1);
    if (SUCCEEDED(result)) {
        result = write(buffer, count, &done);
        close();
    }
    if (countWritten)
        *countWritten = done;
    return result;
}

HRESULT File::append(const void* buffer, DWORD count, DWORD* countWritten)
{
    DWORD done = 0;
    HRESULT result = openExisting(1);
    if (SUCCEEDED(result)) {
        // Moving to the end first puts the data after the existing bytes; the file must already
        // exist, as openExisting does not create it.
        seek(0, FILE_END);
        result = write(buffer, count, &done);
        close();
    }
    if (countWritten)
        *countWritten = done;
    return result;
}

HRESULT File::readAll(void* buffer, DWORD count, DWORD* countRead)
{
    DWORD done = 0;
    HRESULT result = openExisting(0);
    if (SUCCEEDED(result)) {
        result = read(buffer, count, &done);
        close();
    }
    if (countRead)
        *countRead = done;
    return result;
}

DWORD checksumAdler32(DWORD previous, const void* data, DWORD length)
{
    constexpr DWORD kBase = 65521;
    // 65521 is the Adler-32 modulus; runs of at most 5552 bytes keep high within 32 bits until the
    // reduction after each run, so the sums are reduced once per run, not per byte.
    constexpr DWORD kLongestRun = 5552;
    if (!data)
        return 1;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    // The previous checksum holds the two sums, low in its low 16 bits and high above. From
    // previous 1 and one byte 0x01: low 2, high 2, result 0x00020002.
    DWORD low = previous & 0xFFFF;
    DWORD high = previous >> 16;
    while (length > 0) {
        DWORD run = length < kLongestRun ? length : kLongestRun;
        length -= run;
        while (run--) {
            low += *bytes++;
            high += low;
        }
        low %= kBase;
        high %= kBase;
    }
    return (high << 16) | low;
}

}
