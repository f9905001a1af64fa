/*
 * Decides whether a name read from a file stays inside a folder. checkNameInFolder rejects empty,
 * overlong and absolute names, then walks the name one component at a time. componentEnd finds
 * where each component stops and flags bad characters, stepping over double-byte characters so
 * their trail bytes are not taken as separators; stepInto then tracks how deep the name has gone
 * and rejects device names, trailing dots or spaces and a ".." that climbs above the start.
 */
#include "NameCheck.h"

#include <windows.h>

#include <cstring>
#include <initializer_list>

namespace gfl {

namespace {
bool isSeparator(char c)
{
    return c == '\\' || c == '/';
}

bool isBadCharacter(unsigned char c)
{
    return c < 0x20 || std::strchr("<>:\"|?*", c) != nullptr;
}

char upper(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

bool sameUpper(const char* name, size_t length, const char* device)
{
    if (std::strlen(device) != length)
        return false;
    for (size_t i = 0; i < length; ++i)
        if (upper(name[i]) != device[i])
            return false;
    return true;
}

// The end of the component that starts at start: the next separator or the end.
// A problem with one of its characters is set in problem. A byte that cannot
// trail a double-byte character separates even after a lead byte.
size_t componentEnd(const char* name, size_t start, size_t length, NameProblem& problem)
{
    size_t i = start;
    for (; i < length && !isSeparator(name[i]); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        // A lead byte followed by a byte of 0x40 or more is one character: the pair is neither
        // checked for bad characters nor split at a separator.
        if (IsDBCSLeadByte(c) && i + 1 < length && static_cast<unsigned char>(name[i + 1]) >= 0x40)
            ++i;
        else if (isBadCharacter(c))
            problem = NameProblem::kBadCharacter;
    }
    return i;
}

// What one component does to the depth below the folder; a problem, if any.
NameProblem stepInto(const char* component, size_t length, int& depth)
{
    if (length == 0 || (length == 1 && component[0] == '.'))
        return NameProblem::kNone;
    // Tested before the last character, so ".." is not taken as a name ending in a dot. For
    // "a/../.." depth goes 1, 0, then -1, giving kLeavesFolder.
    if (length == 2 && component[0] == '.' && component[1] == '.')
        return --depth < 0 ? NameProblem::kLeavesFolder : NameProblem::kNone;
    const char last = component[length - 1];
    if (last == '.' || last == ' ')
        return NameProblem::kDotOrSpaceEnd;
    if (isDeviceName(component, length))
        return NameProblem::kDeviceName;
    ++depth;
    return NameProblem::kNone;
}
}

NameProblem checkNameInFolder(const char* name)
{
    const size_t length = std::strlen(name);
    if (length == 0)
        return NameProblem::kEmpty;
    if (length >= MAX_PATH)
        return NameProblem::kTooLong;
    if (isSeparator(name[0]) || (length >= 2 && name[1] == ':'))
        return NameProblem::kAbsolute;
    int depth = 0;
    // start may reach length, so a trailing separator yields one last empty component, which
    // stepInto accepts.
    for (size_t start = 0; start <= length;) {
        NameProblem problem = NameProblem::kNone;
        const size_t end = componentEnd(name, start, length, problem);
        if (problem == NameProblem::kNone)
            problem = stepInto(name + start, end - start, depth);
        if (problem != NameProblem::kNone)
            return problem;
        start = end + 1;
    }
    return NameProblem::kNone;
}

bool isDeviceName(const char* name, size_t length)
{
    size_t stem = 0;
    while (stem < length && name[stem] != '.')
        ++stem;
    // Spaces before the dot are dropped, so "com3 .txt" has the four-byte stem "com3" and matches
    // through the COM branch below.
    while (stem > 0 && name[stem - 1] == ' ')
        --stem;
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (sameUpper(name, stem, device))
            return true;
    if (stem != 4 || name[3] < '1' || name[3] > '9')
        return false;
    return sameUpper(name, 3, "COM") || sameUpper(name, 3, "LPT");
}

}
