/*
 * Rewrites the objects an XBodyReader kept as a new binary token stream that holds only what the
 * mesh loaders read. linkKept and markMeshesBelow first build a child table for each object, with
 * references replaced by their targets and with frames that have no mesh below them dropped.
 * writeTop then writes each top-level mesh, or frame with a mesh below it, depth first on an
 * explicit stack (path_), and onPath_ catches reference cycles. enter checks the limits and counts
 * meshes, faces and nested transforms once for each written copy. writeHead and its helpers emit
 * the bytes, and room() checks outputLimit_ before each append.
 */
#include "XBodyWriter.h"

#include "XParserLimits.h"

#include "modeller/model/LittleEndian.h"

#include <algorithm>
#include <cstring>

using namespace xlimits;

namespace {

// The type name written for each kind; a kind not listed gets an empty name.
const char* nameOf(XKind kind)
{
    switch (kind) {
    case XKind::kFrame: return "Frame";
    case XKind::kMatrix: return "FrameTransformMatrix";
    case XKind::kMesh: return "Mesh";
    case XKind::kNormals: return "MeshNormals";
    case XKind::kTextureCoords: return "MeshTextureCoords";
    case XKind::kVertexColors: return "MeshVertexColors";
    case XKind::kMaterialList: return "MeshMaterialList";
    case XKind::kMaterial: return "Material";
    case XKind::kTextureName: return "TextureFilename";
    default: return "";
    }
}

// The children the loaders read of an object of each kind.
bool holds(XKind holder, XKind child)
{
    switch (holder) {
    case XKind::kFrame: return child == XKind::kFrame || child == XKind::kMatrix || child == XKind::kMesh;
    case XKind::kMesh:
        return child == XKind::kNormals || child == XKind::kTextureCoords || child == XKind::kVertexColors
               || child == XKind::kMaterialList;
    case XKind::kMaterialList: return child == XKind::kMaterial;
    case XKind::kMaterial: return child == XKind::kTextureName;
    default: return false;
    }
}

}

XBodyWriter::XBodyWriter(const XBodyReader& body, std::vector<char>& out, size_t outputLimit)
    : body_(body), out_(out), outputLimit_(outputLimit)
{
}

// The tables are built once, then objects are written in their body order. Only top-level
// non-references with a mesh at or below them are written. The first failure stops the whole write
// and leaves out part-written.
bool XBodyWriter::write()
{
    const std::vector<XObject>& objects = body_.getObjects();
    linkKept();
    // Each flag is cleared when its object is closed, so all flags are zero again between top
    // objects.
    onPath_.assign(objects.size(), 0);
    for (uint32_t i = 0; i < objects.size(); ++i) {
        const XObject& object = objects[i];
        const bool top = object.parent == kXNone && !object.reference;
        if (top && meshBelow_[i] && !writeTop(i))
            return false;
    }
    return true;
}

// Each object's children that the loaders read, references replaced by their
// objects, frames with no mesh below them left out.
void XBodyWriter::linkKept()
{
    const std::vector<XObject>& objects = body_.getObjects();
    const std::vector<uint32_t>& childAt = body_.getChildAt();
    const std::vector<uint32_t>& children = body_.getChildren();
    // readAt and read form a compressed child table: o's read children are read[readAt[o] ..
    // readAt[o + 1]), and the extra last entry closes the final range.
    std::vector<uint32_t> readAt(objects.size() + 1, 0), read;
    for (uint32_t o = 0; o < objects.size(); ++o) {
        readAt[o] = uint32_t(read.size());
        for (uint32_t at = childAt[o]; at < childAt[o + 1]; ++at) {
            // A reference child stands for its target, so one object can be read under several
            // holders, and holds judges it by the target's kind.
            const uint32_t child = objects[children[at]].reference ? objects[children[at]].target : children[at];
            if (holds(objects[o].kind, objects[child].kind))
                read.push_back(child);
        }
    }
    readAt[objects.size()] = uint32_t(read.size());
    // Meshes are marked on the whole read table, before frames are filtered, because whether a
    // frame stays depends on the meshes reachable through it.
    markMeshesBelow(readAt, read);
    keptAt_.assign(objects.size() + 1, 0);
    kept_.clear();
    for (uint32_t o = 0; o < objects.size(); ++o) {
        keptAt_[o] = uint32_t(kept_.size());
        for (uint32_t at = readAt[o]; at < readAt[o + 1]; ++at) {
            // Only frames are filtered; meshes, matrices and other children the holder reads
            // always stay.
            if (objects[read[at]].kind != XKind::kFrame || meshBelow_[read[at]])
                kept_.push_back(read[at]);
        }
    }
    keptAt_[objects.size()] = uint32_t(kept_.size());
    // One step for each body child and two for each read entry, since read is walked twice.
    steps_ += children.size() + 2 * read.size();
}

namespace {

// The other way round: the objects that read each object,
// readers[readerAt[c] .. readerAt[c + 1]).
void invert(const std::vector<uint32_t>& readAt, const std::vector<uint32_t>& read, std::vector<uint32_t>& readerAt,
            std::vector<uint32_t>& readers)
{
    // A transpose by counting. Each child's readers are first counted at child + 1, a running sum
    // then turns the counts into starts, and filled moves forward from each start as readers are
    // placed. Example: if child 2 is read by objects 0 and 1, readerAt[3] ends at 2 above
    // readerAt[2], and the readers of 2 are 0 then 1.
    readerAt.assign(readAt.size(), 0);
    readers.resize(read.size());
    for (uint32_t child : read)
        ++readerAt[child + 1];
    for (size_t n = 1; n < readerAt.size(); ++n)
        readerAt[n] += readerAt[n - 1];
    std::vector<uint32_t> filled(readerAt.begin(), readerAt.end() - 1);
    for (uint32_t o = 0; o + 1 < readAt.size(); ++o) {
        for (uint32_t at = readAt[o]; at < readAt[o + 1]; ++at)
            readers[filled[read[at]]++] = o;
    }
}

}

// Meshes, and frames with a mesh below them (references followed): from each
// mesh up through the frames that read it, each object marked once.
void XBodyWriter::markMeshesBelow(const std::vector<uint32_t>& readAt, const std::vector<uint32_t>& read)
{
    const std::vector<XObject>& objects = body_.getObjects();
    std::vector<uint32_t> readerAt, readers;
    invert(readAt, read, readerAt, readers);
    meshBelow_.assign(objects.size(), 0);
    std::vector<uint32_t> found;
    // Every mesh seeds the walk. An object is pushed only when it is first marked, so each reader
    // list is scanned at most once.
    for (uint32_t o = 0; o < objects.size(); ++o) {
        if (objects[o].kind == XKind::kMesh) {
            meshBelow_[o] = 1;
            found.push_back(o);
        }
    }
    while (!found.empty()) {
        const uint32_t below = found.back();
        found.pop_back();
        for (uint32_t at = readerAt[below]; at < readerAt[below + 1]; ++at) {
            const uint32_t frame = readers[at];
            // A frame that is already marked is not pushed again, so frames shared by references,
            // or reading each other in a cycle, still end the walk.
            if (objects[frame].kind == XKind::kFrame && !meshBelow_[frame]) {
                meshBelow_[frame] = 1;
                found.push_back(frame);
            }
        }
    }
}

// A frame transforms when a matrix it is written with (its own or one it
// refers to) is not the identity.
bool XBodyWriter::transforms(uint32_t frame) const
{
    // Only the matrices kept below this frame count. A matrix reached by reference is already its
    // target here, so it is judged for every frame that reads it.
    const std::vector<XObject>& objects = body_.getObjects();
    for (uint32_t at = keptAt_[frame]; at < keptAt_[frame + 1]; ++at) {
        const XObject& child = objects[kept_[at]];
        if (child.kind == XKind::kMatrix && infoOf(child).transforming)
            return true;
    }
    return false;
}

// One top-level object and everything below it, without recursion.
bool XBodyWriter::writeTop(uint32_t top)
{
    // topObjects_ runs over the whole write, while the counts reset below start again for each top
    // object.
    if (++topObjects_ > kMaxTopObjects)
        return fail("最上位のオブジェクトが多すぎる");
    subObjects_ = 0;
    textBytes_ = 0;
    path_.clear();
    // A top object has no transforming frame above it, so moving starts at 0.
    if (!enter(top, 0))
        return false;
    while (!path_.empty()) {
        Step& step = path_.back();
        // When a step has written all its kept children, its closing brace goes out and it leaves
        // the path, so its parent resumes at its own at.
        if (step.at == keptAt_[step.object + 1]) {
            if (!room(2))
                return false;
            putToken(kXCloseBrace);
            // Clearing the flag lets the same object be written again in another place; only an
            // object still open on the current path is a cycle.
            onPath_[step.object] = 0;
            path_.pop_back();
            continue;
        }
        // step refers into path_, which enter may grow and reallocate, so at is advanced before
        // the call and step is not used after it.
        const uint32_t child = kept_[step.at++];
        if (!enter(child, step.moving))
            return false;
    }
    return true;
}

bool XBodyWriter::enter(uint32_t object, unsigned char moving)
{
    const XObject& kept = body_.getObjects()[object];
    // Example: frame A reads frame B, and B refers back to A. Entering A a second time while it is
    // still open fails here instead of looping.
    if (onPath_[object])
        return fail("参照が循環している");
    // Counted for each written copy, so an object referred to from n places adds n; this bounds
    // everything written under one top object.
    if (++subObjects_ > kMaxSubObjects)
        return fail("一つのオブジェクトの中のオブジェクトが多すぎる");
    // The width is checked on the kept children, the ones that are about to be written.
    if (keptAt_[object + 1] - keptAt_[object] > kMaxChildren)
        return fail("子オブジェクトが多すぎる");
    // moving stops at 2. Example: a non-identity frame inside another non-identity frame gives the
    // meshes under it 2, which is all checkMesh needs to set nestedTransforms_.
    if (kept.kind == XKind::kFrame && transforms(object))
        moving = static_cast<unsigned char>(std::min(2, moving + 1));
    if (kept.kind == XKind::kMesh && !checkMesh(infoOf(kept), moving))
        return false;
    if (!writeHead(object))
        return false;
    ++steps_;
    onPath_[object] = 1;
    path_.push_back(Step{object, keptAt_[object], moving});
    return true;
}

bool XBodyWriter::checkMesh(const XLayoutInfo& info, unsigned char moving)
{
    // vertices_ runs over the whole write, so a mesh written twice counts its vertices twice.
    // Example: a mesh of 3 vertices with a face that uses index 3 fails below, because its indices
    // must stay within 0..2.
    vertices_ += info.vertices;
    if (vertices_ > kMaxVertices)
        return fail("頂点が多すぎる");
    if (info.faces && info.largestIndex >= info.vertices)
        return fail("面の頂点番号が頂点の数を越える");
    ++meshCount_;
    faceCount_ += info.triangles;
    nestedTransforms_ = nestedTransforms_ || moving >= 2;
    return true;
}

// Its type's name, its brace, then its values.
bool XBodyWriter::writeHead(uint32_t object)
{
    const XObject& kept = body_.getObjects()[object];
    const char* name = nameOf(kept.kind);
    // A 2-byte name token, a 4-byte length, the name itself, then the 2-byte open brace.
    if (!room(6 + std::strlen(name) + 2))
        return false;
    putName(name);
    putToken(kXOpenBrace);
    // The values follow the brace. The closing brace is written later by writeTop, after the
    // children.
    switch (kept.kind) {
    case XKind::kTextureName: return writeText(kept);
    case XKind::kMaterialList: return writeMaterialList(object);
    default: return writeValues(kept);
    }
}

// Runs of integers and of floats, each one list.
bool XBodyWriter::writeValues(const XObject& object)
{
    const uint32_t* words = body_.getValues().data() + object.valueAt;
    const unsigned char* isFloat = body_.getIsFloat().data() + object.valueAt;
    // Example: value flags int, int, float, float, float, int give three lists of 2, 3 and 1
    // words. An object with no values writes no list, so a list is never empty.
    for (uint32_t at = 0; at < object.valueCount;) {
        uint32_t end = at + 1;
        while (end < object.valueCount && isFloat[end] == isFloat[at])
            ++end;
        // Each list costs a 2-byte code and a 4-byte count before its words.
        if (!room(6 + uint64_t(end - at) * 4))
            return false;
        putList(isFloat[at] ? kXFloatList : kXIntegerList, words + at, end - at);
        at = end;
    }
    return true;
}

// A list of one face index in a mesh of more faces gives that index to every
// face. The loaders allocate the materials it declares before they count them.
bool XBodyWriter::writeMaterialList(uint32_t object)
{
    const XObject& list = body_.getObjects()[object];
    const XLayoutInfo& info = infoOf(list);
    // A nonzero declared material count must equal the number of kept Material children; a count
    // of zero skips this test.
    if (info.materials && info.materials != keptAt_[object + 1] - keptAt_[object])
        return fail("マテリアルの数が子の数と違う");
    // writeHead runs before enter pushes this list, so path_.back() is the object that holds it.
    // By holds that is a mesh, and its face count is the length the list is given.
    const Step* mesh = path_.empty() ? nullptr : &path_.back();
    const uint32_t faces = mesh ? infoOf(body_.getObjects()[mesh->object]).faces : 0;
    // Only a list of exactly one face index, under a mesh of more than one face, is expanded; any
    // other list goes out as read.
    if (info.faces != 1 || faces <= 1)
        return writeValues(list);
    // By the material-list layout, words[0] is the material count, words[1] the face count and
    // words[2] the one index. Example: under a 4-face mesh, the list 2;1;0 becomes one integer
    // list 2;4;0;0;0;0 of 6 words.
    const uint32_t* words = body_.getValues().data() + list.valueAt;
    if (!room(6 + (2 + uint64_t(faces)) * 4))
        return false;
    putToken(kXIntegerList);
    appendWord(out_, 2 + faces);
    appendWord(out_, words[0]);
    appendWord(out_, faces);
    for (uint32_t f = 0; f < faces; ++f)
        appendWord(out_, words[2]);
    steps_ += faces;
    ++repairedLists_;
    return true;
}

// A string token and the separator the parser reads after it.
bool XBodyWriter::writeText(const XObject& texture)
{
    // Two limits: one on each name, and one on the sum over a top object, where each name counts
    // its length plus one.
    if (texture.textSize > kMaxText)
        return fail("テクスチャの名前が長すぎる");
    textBytes_ += texture.textSize + 1;
    if (textBytes_ > kMaxTextPerTop)
        return fail("一つのオブジェクトの中のテクスチャの名前が長すぎる");
    // A 2-byte string code, a 4-byte length, the characters, then a 2-byte semicolon.
    if (!room(6 + uint64_t(texture.textSize) + 2))
        return false;
    putToken(kXString);
    appendWord(out_, texture.textSize);
    const char* text = body_.getBody() + texture.textAt;
    out_.insert(out_.end(), text, text + texture.textSize);
    putToken(kXSemicolon);
    return true;
}

const XLayoutInfo& XBodyWriter::infoOf(const XObject& object) const
{
    // Objects with no layout share one default XLayoutInfo, so callers never test for kXNone.
    static const XLayoutInfo kNoValues;
    return object.info == kXNone ? kNoValues : body_.getInfos()[object.info];
}

void XBodyWriter::putName(const char* name)
{
    const uint32_t size = uint32_t(std::strlen(name));
    putToken(kXName);
    appendWord(out_, size);
    out_.insert(out_.end(), name, name + size);
}

void XBodyWriter::putToken(uint16_t code)
{
    appendHalfWord(out_, code);
}

void XBodyWriter::putList(uint16_t code, const uint32_t* words, size_t count)
{
    putToken(code);
    appendWord(out_, uint32_t(count));
    const char* bytes = reinterpret_cast<const char*>(words); // little-endian, as the format's
    out_.insert(out_.end(), bytes, bytes + count * 4);
    steps_ += count;
}

bool XBodyWriter::room(uint64_t bytes)
{
    // out_ already holds the header and the declarations, so the limit covers the whole rebuilt
    // file, not just the objects.
    if (out_.size() + bytes > outputLimit_)
        return fail("書き直したデータが大きすぎる");
    return true;
}

bool XBodyWriter::fail(const char* what)
{
    failure_ = what;
    return false;
}
