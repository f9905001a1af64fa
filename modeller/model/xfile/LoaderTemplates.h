#pragma once

#include <cstddef>
#include <string>

// The templates of the objects a rebuilt body holds, declared by the editor
// itself, as binary tokens. Built once per process.
const std::string& rebuiltTemplates();

// Declarations, as text, of every template the platform's loader knows without
// the body declaring it: the retained-mode set the platform registers, and the
// skinning and extension sets of the toolchain's XSKINEXP_TEMPLATES and
// XEXTENSIONS_TEMPLATES, which the original loader also knows.
const std::string& knownTemplates();

// Binary tokens of text .x declarations (names, keywords, GUIDs, integers and
// punctuation); empty when the text holds anything else.
std::string encodeBinaryTokens(const char* text, size_t size);

// The 16 bytes of a GUID written as XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX.
void appendGuid(std::string& out, const char* text);
