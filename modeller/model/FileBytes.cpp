/*
 * Reads a whole file into the vector: a failed size or read gives kUnreadable, and a size over
 * maxSize or beyond available memory gives kTooLarge.
 */
#include "FileBytes.h"

#include "gfl/File.h"

#include <new>

FileBytes readFileBytes(const std::string& path, unsigned long long maxSize, std::vector<char>& bytes)
{
    gfl::File file(path);
    unsigned long long size = 0;
    if (FAILED(file.getSize(&size)))
        return FileBytes::kUnreadable;
    if (size > maxSize)
        return FileBytes::kTooLarge;
    try {
        bytes.resize(size_t(size));
    } catch (const std::bad_alloc&) {
        return FileBytes::kTooLarge;
    }
    DWORD read = 0;
    // An empty file skips the read and counts as kRead with no bytes.
    if (size != 0 && (FAILED(file.readAll(bytes.data(), DWORD(size), &read)) || read != size))
        return FileBytes::kUnreadable;
    return FileBytes::kRead;
}
