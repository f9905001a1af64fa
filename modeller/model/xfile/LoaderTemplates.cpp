/*
 * Keeps the declarations of the retained-mode templates as text and turns them, on demand, into
 * what a loader is handed. The rebuilt set is run once through the tokenizer by
 * encodeBinaryTokens, which writes each token as a half-word code followed by its payload: a
 * name's length and bytes, a GUID's 16 bytes, an integer's word. The text form is the rebuilt set,
 * the other retained-mode templates and the toolchain's two template macros with their headers cut
 * off, joined into one string. Each result is built on its first call and kept for the process.
 */
#include "LoaderTemplates.h"

#include "modeller/model/LittleEndian.h"
#include "XTokenizer.h"

#include <d3dx9mesh.h>

#include <cstdint>
#include <cstring>

namespace {

// The header is 16 characters ("xof ", "0303", "txt ", "0032"); withoutHeader cuts exactly these,
// so that the macros' declarations can follow the retained-mode text as one list.
constexpr size_t kHeaderSize = 16; // each macro begins with its own "xof 0303txt 0032"

// The objects the mesh loaders read, as the retained-mode set declares them.
const char kRebuiltTemplates[] = R"(
template Vector { <3D82AB5E-62DA-11cf-AB39-0020AF71E433> FLOAT x; FLOAT y; FLOAT z; }
template Coords2d { <F6F23F44-7686-11cf-8F52-0040333594A3> FLOAT u; FLOAT v; }
template Matrix4x4 { <F6F23F45-7686-11cf-8F52-0040333594A3> array FLOAT matrix[16]; }
template ColorRGBA { <35FF44E0-6C7C-11cf-8F52-0040333594A3> FLOAT red; FLOAT green; FLOAT blue; FLOAT alpha; }
template ColorRGB { <D3E16E81-7835-11cf-8F52-0040333594A3> FLOAT red; FLOAT green; FLOAT blue; }
template IndexedColor { <1630B820-7842-11cf-8F52-0040333594A3> DWORD index; ColorRGBA indexColor; }
template TextureFilename { <A42790E1-7810-11cf-8F52-0040333594A3> STRING filename; }
template Material {
 <3D82AB4D-62DA-11cf-AB39-0020AF71E433>
 ColorRGBA faceColor; FLOAT power; ColorRGB specularColor; ColorRGB emissiveColor; [...]
}
template MeshFace {
 <3D82AB5F-62DA-11cf-AB39-0020AF71E433>
 DWORD nFaceVertexIndices; array DWORD faceVertexIndices[nFaceVertexIndices];
}
template MeshTextureCoords {
 <F6F23F40-7686-11cf-8F52-0040333594A3>
 DWORD nTextureCoords; array Coords2d textureCoords[nTextureCoords];
}
template MeshNormals {
 <F6F23F43-7686-11cf-8F52-0040333594A3>
 DWORD nNormals; array Vector normals[nNormals]; DWORD nFaceNormals; array MeshFace faceNormals[nFaceNormals];
}
template MeshVertexColors {
 <1630B821-7842-11cf-8F52-0040333594A3>
 DWORD nVertexColors; array IndexedColor vertexColors[nVertexColors];
}
template MeshMaterialList {
 <F6F23F42-7686-11cf-8F52-0040333594A3>
 DWORD nMaterials; DWORD nFaceIndexes; array DWORD faceIndexes[nFaceIndexes];
 [Material <3D82AB4D-62DA-11cf-AB39-0020AF71E433>]
}
template Mesh {
 <3D82AB44-62DA-11cf-AB39-0020AF71E433>
 DWORD nVertices; array Vector vertices[nVertices]; DWORD nFaces; array MeshFace faces[nFaces]; [...]
}
template FrameTransformMatrix { <F6F23F41-7686-11cf-8F52-0040333594A3> Matrix4x4 frameMatrix; }
template Frame { <3D82AB46-62DA-11cf-AB39-0020AF71E433> [...] }
)";

// The rest of the retained-mode set: known to the loader, never read into a mesh.
const char kOtherRetainedTemplates[] = R"(
template Header { <3D82AB43-62DA-11cf-AB39-0020AF71E433> WORD major; WORD minor; DWORD flags; }
template Boolean { <4885AE61-78E8-11cf-8F52-0040333594A3> WORD truefalse; }
template Boolean2d { <4885AE63-78E8-11cf-8F52-0040333594A3> Boolean u; Boolean v; }
template MaterialWrap { <4885AE60-78E8-11cf-8F52-0040333594A3> Boolean u; Boolean v; }
template MeshFaceWraps { <4885AE62-78E8-11cf-8F52-0040333594A3> DWORD nFaceWrapValues; Boolean2d faceWrapValues; }
template FloatKeys { <10DD46A9-775B-11cf-8F52-0040333594A3> DWORD nValues; array FLOAT values[nValues]; }
template TimedFloatKeys { <F406B180-7B3B-11cf-8F52-0040333594A3> DWORD time; FloatKeys tfkeys; }
template AnimationKey {
 <10DD46A8-775B-11cf-8F52-0040333594A3> DWORD keyType; DWORD nKeys; array TimedFloatKeys keys[nKeys];
}
template AnimationOptions { <E2BF56C0-840F-11cf-8F52-0040333594A3> DWORD openclosed; DWORD positionquality; }
template Animation { <3D82AB4F-62DA-11cf-AB39-0020AF71E433> [...] }
template AnimationSet { <3D82AB50-62DA-11cf-AB39-0020AF71E433> [Animation <3D82AB4F-62DA-11cf-AB39-0020AF71E433>] }
template InlineData { <3A23EEA0-94B1-11d0-AB39-0020AF71E433> [BINARY] }
template Url { <3A23EEA1-94B1-11d0-AB39-0020AF71E433> DWORD nUrls; array STRING urls[nUrls]; }
template ProgressiveMesh {
 <8A63C360-997D-11d0-941C-0080C80CFA7B> [Url <3A23EEA1-94B1-11d0-AB39-0020AF71E433>, InlineData <3A23EEA0-94B1-11d0-AB39-0020AF71E433>]
}
template Guid { <A42790E0-7810-11cf-8F52-0040333594A3> DWORD data1; WORD data2; WORD data3; array UCHAR data4[8]; }
template StringProperty { <7F0F21E0-BFE1-11cf-AD75-00A0C9034F3D> STRING key; STRING value; }
template PropertyBag { <7F0F21E1-BFE1-11cf-AD75-00A0C9034F3D> [StringProperty <7F0F21E0-BFE1-11cf-AD75-00A0C9034F3D>] }
template ExternalVisual { <98116AA0-BDBA-11d1-82C0-00A0C9697271> Guid guidExternalVisual; [...] }
template RightHanded { <7F5D5EA0-D53A-11d1-82C0-00A0C9697271> DWORD bRightHanded; }
)";

// Pairs a keyword's lowercase spelling with the code written in place of the whole word.
struct Keyword {
    const char* text;
    uint16_t code;
};

// Primitive types and "array", compared regardless of case; STRING is the binary LPSTR.
const Keyword kKeywords[] = {{"word", 40},    {"dword", 41},   {"float", 42},  {"double", 43}, {"char", 44},
                             {"uchar", 45},   {"sword", 46},   {"sdword", 47}, {"void", 48},   {"string", 49},
                             {"unicode", 50}, {"cstring", 51}, {"array", 52}};

// Scans all 13 entries in order. Returns 0 for any other word, which putName takes to mean "write
// it as a name": "DWORD" gives 41, "Vector" gives 0.
uint16_t keywordCode(const char* name, size_t size)
{
    for (const Keyword& keyword : kKeywords) {
        if (isSameWord(name, size, keyword.text))
            return keyword.code;
    }
    return 0;
}

// A keyword takes only its code. Any other name takes kXName, then its length as a word, then its
// bytes with no terminator: "Mesh" becomes kXName, 4, then M, e, s, h.
void putName(std::string& out, const char* name, size_t size)
{
    if (const uint16_t keyword = keywordCode(name, size)) {
        appendHalfWord(out, keyword);
        return;
    }
    appendHalfWord(out, kXName);
    appendWord(out, uint32_t(size));
    out.append(name, size);
}

// A macro no longer than its header gives an empty string instead of a pointer past its end.
std::string withoutHeader(const char* macro)
{
    const size_t size = std::strlen(macro);
    return size > kHeaderSize ? std::string(macro + kHeaderSize, size - kHeaderSize) : std::string();
}

}

// Writes only the 16 bytes. The caller writes the kXGuid code first, as encodeBinaryTokens does.
void appendGuid(std::string& out, const char* text)
{
    char bytes[16];
    guidBytes(text, bytes);
    out.append(bytes, sizeof bytes);
}

// Any float or string token empties the whole result rather than leaving a partial encoding.
// Punctuation and every other code fall to the default case and are written as the code alone.
std::string encodeBinaryTokens(const char* text, size_t size)
{
    XTokenizer tokens(text, size, false, 4);
    std::string out;
    XToken token;
    while (tokens.next(token)) {
        const char* at = text + token.text;
        switch (token.code) {
        case kXName: putName(out, at, token.textSize); break;
        case kXGuid:
            appendHalfWord(out, kXGuid);
            appendGuid(out, at);
            break;
        case kXInteger:
            appendHalfWord(out, kXInteger);
            appendWord(out, tokens.integerAt(token, 0));
            break;
        case kXFloat:
        case kXString: return std::string();
        default: appendHalfWord(out, token.code);
        }
    }
    // next() returns false both at the end of the text and on an error, so failed() is what tells
    // them apart. A tokenizer error also gives an empty string.
    return tokens.failed() ? std::string() : out;
}

const std::string& rebuiltTemplates()
{
    // A function-local static, so it is initialised once even with concurrent first calls. If the
    // encoding came out empty, it stays empty for the whole process.
    static const std::string tokens = encodeBinaryTokens(kRebuiltTemplates, std::strlen(kRebuiltTemplates));
    return tokens;
}

const std::string& knownTemplates()
{
    // The "\n" keeps the last declaration of one macro and the first of the next from running into
    // each other.
    static const std::string text = std::string(kRebuiltTemplates) + kOtherRetainedTemplates
                                    + withoutHeader(XSKINEXP_TEMPLATES) + "\n" + withoutHeader(XEXTENSIONS_TEMPLATES);
    return text;
}
