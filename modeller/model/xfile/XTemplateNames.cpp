/*
 * Builds the table that maps template names to mesh kinds, comparing names regardless of ASCII
 * case. The constructor scans the loader's known template text for each declaration's name and
 * GUID. declare() turns the 16 GUID bytes into a kind by comparing them with a fixed table and
 * stores the kind as the name's value. The index keeps a name's first value, so the known
 * templates, added first, keep their kinds if a body declares the same name again.
 */
#include "XTemplateNames.h"

#include "LoaderTemplates.h"
#include "XTokenizer.h"

#include <cstring>

namespace {

struct KindGuid {
    XKind kind;
    const char* guid;
};

const KindGuid kKinds[] = {
    {XKind::kFrame, "3D82AB46-62DA-11cf-AB39-0020AF71E433"},
    {XKind::kMatrix, "F6F23F41-7686-11cf-8F52-0040333594A3"},
    {XKind::kMesh, "3D82AB44-62DA-11cf-AB39-0020AF71E433"},
    {XKind::kNormals, "F6F23F43-7686-11cf-8F52-0040333594A3"},
    {XKind::kTextureCoords, "F6F23F40-7686-11cf-8F52-0040333594A3"},
    {XKind::kVertexColors, "1630B821-7842-11cf-8F52-0040333594A3"},
    {XKind::kMaterialList, "F6F23F42-7686-11cf-8F52-0040333594A3"},
    {XKind::kMaterial, "3D82AB4D-62DA-11cf-AB39-0020AF71E433"},
    {XKind::kTextureName, "A42790E1-7810-11cf-8F52-0040333594A3"},
};

XKind kindOfGuid(const char* guid)
{
    // Built once, in kKinds order. The lookup below reads entry k at byte 16*k, so each appended
    // GUID must take 16 bytes.
    static const std::string table = [] {
        std::string bytes;
        for (const KindGuid& known : kKinds)
            appendGuid(bytes, known.guid);
        return bytes;
    }();
    for (size_t k = 0; k < sizeof kKinds / sizeof kKinds[0]; ++k) {
        if (std::memcmp(table.data() + 16 * k, guid, 16) == 0)
            return kKinds[k].kind;
    }
    // Any GUID not in the table is kOther.
    return XKind::kOther;
}

}

// Every "template Name { <GUID>" of the known declarations.
XTemplateNames::XTemplateNames()
{
    const std::string& text = knownTemplates();
    // The known declarations are read as a text body with 4-byte floats.
    XTokenizer tokens(text.data(), text.size(), false, 4);
    XToken token, name, brace, guid;
    while (tokens.next(token)) {
        // The brace token's code is not checked. When the fourth token is not a GUID, the tokens
        // already read are skipped and scanning goes on from there.
        if (token.code == kXTemplate && tokens.next(name) && tokens.next(brace) && tokens.next(guid)
            && guid.code == kXGuid) {
            std::string bytes;
            appendGuid(bytes, text.data() + guid.text);
            declare(text.data() + name.text, name.textSize, bytes.data());
        }
    }
}

void XTemplateNames::declare(const char* name, size_t size, const char* guid)
{
    names_.add(name, size, uint32_t(kindOfGuid(guid)));
}

bool XTemplateNames::find(const char* name, size_t size, XKind& kind) const
{
    uint32_t value = 0;
    if (!names_.find(name, size, value))
        return false;
    kind = XKind(value);
    return true;
}
