#pragma once

#include <string>
#include <vector>

// A whole file's bytes, read only when it is no larger than maxSize and there
// is room for them.
enum class FileBytes { kRead, kUnreadable, kTooLarge };

FileBytes readFileBytes(const std::string& path, unsigned long long maxSize, std::vector<char>& bytes);
