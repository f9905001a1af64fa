/*
 * Checks a kept object's values against its kind's standard layout and fills in an XLayoutInfo for
 * the writer. It records vertex and face counts, triangles, the largest face index, the declared
 * material count and whether a matrix is not the identity. A Cursor walks the value words together
 * with their float flags. Each count is checked against the words still left before its elements
 * are read, and leftover values fail, so the work is linear in the values.
 */
#include "XLayout.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr unsigned kMatrixValues = 16;
constexpr unsigned kMaterialValues = 11; // face colour 4, power, specular 3, emissive 3
constexpr float kIdentity[kMatrixValues] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Reads a run of values in layout order.
class Cursor {
public:
    Cursor(uint32_t* words, unsigned char* isFloat, size_t count) : words_(words), isFloat_(isFloat), count_(count) {}

    bool integer(uint32_t& value)
    {
        if (at_ == count_)
            return fail("値が足りない");
        if (isFloat_[at_])
            return fail("整数の所に小数がある");
        value = words_[at_++];
        return true;
    }

    // A count of elements of perElement values each, all of which must follow.
    bool count(uint32_t& value, unsigned perElement)
    {
        if (!integer(value))
            return false;
        // Example: 5 vertices at 3 values each need 15 words left. The product is taken in 64 bits
        // so that a huge count cannot wrap past the test, and at_ never passes count_, so the
        // subtraction cannot wrap.
        return uint64_t(value) * perElement <= count_ - at_ || fail("数が後の値の数を越える");
    }

    bool floats(uint64_t n)
    {
        if (n > count_ - at_)
            return fail("値が足りない");
        for (const size_t end = at_ + size_t(n); at_ < end; ++at_) {
            if (!isFloat_[at_]) {
                // An integer where a float belongs is converted in place as a signed 32-bit value,
                // so -2 becomes -2.0f. Its flag also flips, so the writer puts it in a float list.
                const float value = float(int32_t(words_[at_]));
                std::memcpy(&words_[at_], &value, 4);
                isFloat_[at_] = 1;
            }
        }
        return true;
    }

    // n faces, each an index count and that many indices; the largest index is kept.
    bool faces(uint32_t n, uint64_t& triangles, uint32_t& largest)
    {
        for (uint32_t f = 0; f < n; ++f) {
            uint32_t indices = 0, index = 0;
            if (!count(indices, 1))
                return false;
            // A face of n indices adds n - 2 triangles; a quad adds 2, and a face of fewer than
            // three indices adds none.
            triangles += indices >= 3 ? indices - 2 : 0;
            for (uint32_t i = 0; i < indices; ++i) {
                if (!integer(index))
                    return false;
                largest = std::max(largest, index);
            }
        }
        return true;
    }

    const uint32_t* wordsAt() const { return words_ + at_; }
    bool end() { return at_ == count_ || fail("値が多すぎる"); }
    const char* why() const { return why_; }

private:
    bool fail(const char* why)
    {
        why_ = why;
        return false;
    }

    uint32_t* words_;
    unsigned char* isFloat_;
    size_t count_;
    size_t at_ = 0;
    const char* why_ = nullptr;
};

// Vectors and faces: a mesh's layout, and its normals' too.
bool readMesh(Cursor& in, XLayoutInfo& info)
{
    // Normals have the same shape, so readKind reads them into a scratch info that is then thrown
    // away.
    return in.count(info.vertices, 3) && in.floats(uint64_t(info.vertices) * 3) && in.count(info.faces, 1)
           && in.faces(info.faces, info.triangles, info.largestIndex);
}

bool readTextureCoords(Cursor& in)
{
    uint32_t coords = 0;
    return in.count(coords, 2) && in.floats(uint64_t(coords) * 2);
}

bool readColors(Cursor& in)
{
    uint32_t colors = 0, index = 0;
    // Each colour is an index and four floats, hence 5 words for each element.
    if (!in.count(colors, 5))
        return false;
    for (uint32_t c = 0; c < colors; ++c) {
        if (!in.integer(index) || !in.floats(4))
            return false;
    }
    return true;
}

bool readMaterialList(Cursor& in, XLayoutInfo& info)
{
    uint32_t index = 0;
    // The face indices are only checked to be integers; their range is not tested here.
    if (!in.integer(info.materials) || !in.count(info.faces, 1))
        return false;
    for (uint32_t f = 0; f < info.faces; ++f) {
        if (!in.integer(index))
            return false;
    }
    return true;
}

bool readMatrix(Cursor& in, XLayoutInfo& info)
{
    // The pointer is taken before floats() converts in place, so integer entries are already
    // floats when they are compared byte for byte with the identity.
    const uint32_t* matrix = in.wordsAt();
    if (!in.floats(kMatrixValues))
        return false;
    info.transforming = std::memcmp(matrix, kIdentity, sizeof kIdentity) != 0;
    return true;
}

bool readKind(XKind kind, Cursor& in, XLayoutInfo& info)
{
    XLayoutInfo normals;
    switch (kind) {
    case XKind::kMesh: return readMesh(in, info);
    case XKind::kNormals: return readMesh(in, normals);
    case XKind::kTextureCoords: return readTextureCoords(in);
    case XKind::kVertexColors: return readColors(in);
    case XKind::kMaterialList: return readMaterialList(in, info);
    case XKind::kMaterial: return in.floats(kMaterialValues);
    case XKind::kMatrix: return readMatrix(in, info);
    // A kind with no layout here reads nothing, so in.end() in checkLayout rejects any value it
    // has.
    default: return true;
    }
}

}

const char* checkLayout(XKind kind, uint32_t* words, unsigned char* isFloat, size_t count, XLayoutInfo& info)
{
    Cursor in(words, isFloat, count);
    info = XLayoutInfo();
    // nullptr means the values matched the layout exactly; otherwise the result is the first
    // reason the Cursor recorded.
    return readKind(kind, in, info) && in.end() ? nullptr : in.why();
}
