#pragma once

#include <cstddef>
#include <cstdint>

// What the platform's .x parser and the editor's loaders can take, checked as
// a rebuilt body is written, before any of it reaches the parser. The parser's
// own tables were measured with the i686 build under 32-bit Wine on rebuilt
// bodies and are kept with a margin.
namespace xlimits {

// Objects in one top-level object, itself included: a chain of 1,998 frames
// over a mesh loads; one of 1,999 faults the parser.
constexpr uint32_t kMaxSubObjects = 1900;
// Children of one object: 200 load; 201 are refused.
constexpr uint32_t kMaxChildren = 190;
// Top-level objects: 496 load; 499 are refused.
constexpr uint32_t kMaxTopObjects = 450;
// Texture names of one top-level object, each with its terminator: 9,999
// bytes load, 10,100 are refused.
constexpr uint32_t kMaxTextPerTop = 9000;
// One texture name, as the rebuilt body's only string: 527 bytes load, 528 to
// 531 are refused by the parser, 532 fault it (a write past its buffer).
constexpr uint32_t kMaxText = 511;
// The rebuilt body is at most this many times the body, and at most kMaxBytes.
constexpr uint64_t kMaxGrowth = 8;
constexpr size_t kMaxBytes = size_t(256) << 20;
// The editor's 16-bit indices, over every mesh loaded.
constexpr uint64_t kMaxVertices = 65536;
// Objects nest at most this deep in a body read; what reaches the parser is
// bounded again by kMaxSubObjects.
constexpr size_t kMaxNesting = 4096;
// Declarations (and the tokens of their members), objects and references in
// one body: real models have thousands. Each costs the reader tens of
// nanoseconds beside its bytes, so a body of nothing else is read in well under
// a second whatever its size.
constexpr uint32_t kMaxBegun = 1000000;

}
