#include "XBodyWriter.h"

#include "modeller/model/LittleEndian.h"

#include <algorithm>
#include <cstring>

namespace {

// The parser's fixed tables, measured with the i686 build under 32-bit Wine,
// kept with a margin.
// A chain of 1,998 frames over a mesh loads; one of 1,999 faults the parser.
constexpr uint32_t kMaxSubObjects = 1900; // objects in one top-level object, itself included
// 200 children load; 201 are refused.
constexpr uint32_t kMaxChildren = 190;
// 496 top-level objects load; 499 are refused.
constexpr uint32_t kMaxTopObjects = 450;
// Texture names of one top-level object, each with its terminator: 9,999
// bytes load, 10,100 are refused.
constexpr uint32_t kMaxTextPerTop = 9000;
// A binary string of 512 bytes before a reference faults the parser; 511 load.
constexpr uint32_t kMaxText = 511;
// The editor's 16-bit indices, over every mesh loaded.
constexpr uint64_t kMaxVertices = 65536;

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

bool XBodyWriter::write()
{
    const std::vector<XObject>& objects = body_.getObjects();
    linkKept();
    onPath_.assign(objects.size(), 0);
    for (uint32_t i = 0; i < objects.size(); ++i) {
        const XObject& object = objects[i];
        const bool top = object.parent == kXNone && !object.reference;
        if (top && (object.kind == XKind::kFrame || object.kind == XKind::kMesh) && !writeTop(i))
            return false;
    }
    return true;
}

// Each object's children that the loaders read, references replaced by their objects.
void XBodyWriter::linkKept()
{
    const std::vector<XObject>& objects = body_.getObjects();
    const std::vector<uint32_t>& childAt = body_.getChildAt();
    const std::vector<uint32_t>& children = body_.getChildren();
    keptAt_.assign(objects.size() + 1, 0);
    kept_.clear();
    for (uint32_t o = 0; o < objects.size(); ++o) {
        keptAt_[o] = uint32_t(kept_.size());
        for (uint32_t at = childAt[o]; at < childAt[o + 1]; ++at) {
            const uint32_t child = objects[children[at]].reference ? objects[children[at]].target : children[at];
            if (holds(objects[o].kind, objects[child].kind))
                kept_.push_back(child);
        }
    }
    keptAt_[objects.size()] = uint32_t(kept_.size());
    steps_ += children.size();
}

// One top-level object and everything below it, without recursion.
bool XBodyWriter::writeTop(uint32_t top)
{
    if (++topObjects_ > kMaxTopObjects)
        return fail("最上位のオブジェクトが多すぎる");
    subObjects_ = 0;
    textBytes_ = 0;
    path_.clear();
    if (!enter(top, 0))
        return false;
    while (!path_.empty()) {
        Step& step = path_.back();
        if (step.at == keptAt_[step.object + 1]) {
            if (!room(2))
                return false;
            putToken(kXCloseBrace);
            onPath_[step.object] = 0;
            path_.pop_back();
            continue;
        }
        const uint32_t child = kept_[step.at++];
        if (!enter(child, step.moving))
            return false;
    }
    return true;
}

bool XBodyWriter::enter(uint32_t object, unsigned char moving)
{
    const XObject& kept = body_.getObjects()[object];
    if (onPath_[object])
        return fail("参照が循環している");
    if (++subObjects_ > kMaxSubObjects)
        return fail("一つのオブジェクトの中のオブジェクトが多すぎる");
    if (keptAt_[object + 1] - keptAt_[object] > kMaxChildren)
        return fail("子オブジェクトが多すぎる");
    if (kept.kind == XKind::kFrame && kept.transforming)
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
    if (!room(6 + std::strlen(name) + 2))
        return false;
    putName(name);
    putToken(kXOpenBrace);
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
    for (uint32_t at = 0; at < object.valueCount;) {
        uint32_t end = at + 1;
        while (end < object.valueCount && isFloat[end] == isFloat[at])
            ++end;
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
    if (info.materials && info.materials != keptAt_[object + 1] - keptAt_[object])
        return fail("マテリアルの数が子の数と違う");
    const Step* mesh = path_.empty() ? nullptr : &path_.back();
    const uint32_t faces = mesh ? infoOf(body_.getObjects()[mesh->object]).faces : 0;
    if (info.faces != 1 || faces <= 1)
        return writeValues(list);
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
    if (texture.valueCount > kMaxText)
        return fail("テクスチャの名前が長すぎる");
    textBytes_ += texture.valueCount + 1;
    if (textBytes_ > kMaxTextPerTop)
        return fail("一つのオブジェクトの中のテクスチャの名前が長すぎる");
    if (!room(6 + uint64_t(texture.valueCount) + 2))
        return false;
    putToken(kXString);
    appendWord(out_, texture.valueCount);
    out_.insert(out_.end(), body_.getBody() + texture.valueAt, body_.getBody() + texture.valueAt + texture.valueCount);
    putToken(kXSemicolon);
    return true;
}

const XLayoutInfo& XBodyWriter::infoOf(const XObject& object) const
{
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
    if (out_.size() + bytes > outputLimit_)
        return fail("書き直したデータが大きすぎる");
    return true;
}

bool XBodyWriter::fail(const char* what)
{
    failure_ = what;
    return false;
}
