#pragma once

#include <cstddef>

namespace gfl {

// Why a name read from a file cannot stand for a path inside a folder.
enum class NameProblem {
    kNone,
    kEmpty,
    kTooLong,        // MAX_PATH bytes or more
    kAbsolute,       // a drive, the root, a UNC, \\?\ or \\.\ form
    kBadCharacter,   // a control character or one of < > : " | ? *
    kDeviceName,     // CON, NUL, COM1 and the rest, whatever follows the dot
    kDotOrSpaceEnd,  // the platform would drop the dot or space
    kLeavesFolder,   // ".." past the folder
};

// kNone when name, taken relative to a folder, names something inside it.
// Both '\' and '/' separate, but not a trail byte of a double-byte character.
NameProblem checkNameInFolder(const char* name);

// True when the bytes name a device (CON, PRN, AUX, NUL, CONIN$, CONOUT$,
// COM1-COM9, LPT1-LPT9 in any case) whatever extension and spaces follow.
bool isDeviceName(const char* name, size_t length);

}
