// The bytes the parser gets: the objects the loaders read, rebuilt after the
// editor's own declarations, compressed bodies inflated first, one-index
// material lists widened, the road read from the body, and damaged bodies
// refused before the parser sees them.
#include "modeller/model/xfile/CompressedBodyCheck.h"
#include "modeller/model/xfile/LoaderTemplates.h"
#include "modeller/model/xfile/XFileBytes.h"
#include "modeller/model/xfile/XTokenizer.h"
#include "modeller/model/Model.h"
#include "CorpusFiles.h"
#include "LogCapture.h"
#include "ModelFixtures.h"
#include "MsZipWriter.h"
#include "XMutations.h"
#include "TestDevice.h"
#include "XFileWriter.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace xmutation;

const char kHeader[] = "xof 0303txt 0032\n";
constexpr float kFov = 0.7853982f;

// Runs XFileBytes::prepare on the given bytes and requires the given result, then copies the
// output out, because the buffer belongs to the local XFileBytes and is gone once this returns.
std::string prepared(const std::string& bytes, XFileBytes::Result expect = XFileBytes::kReady)
{
    XFileBytes out;
    REQUIRE(out.prepare(bytes.data(), bytes.size()) == expect);
    return std::string(out.data(), out.size());
}

// The objects of rebuilt bytes: what follows the header and the editor's declarations.
std::string rebuiltBody(const std::string& bytes)
{
    // Rebuilt bytes are laid out as a 16-byte header, then rebuiltTemplates() word for word, then
    // the objects. For example, 300 bytes of declarations put the first object at offset 316.
    const std::string& templates = rebuiltTemplates();
    REQUIRE(bytes.size() >= 16 + templates.size());
    // The header checked here is the binary one, so a text source still comes out as binary.
    CHECK(bytes.compare(0, 16, "xof 0303bin 0032") == 0);
    REQUIRE(bytes.compare(16, templates.size(), templates) == 0);
    return bytes.substr(16 + templates.size());
}

// The values of the first integer list after a name in rebuilt bytes; empty when there is no such name.
std::vector<unsigned> integersAfter(const std::string& bytes, const std::string& name)
{
    const std::string body = rebuiltBody(bytes);
    // The true selects binary reading; the text tokenizer test passes false.
    XTokenizer tokens(body.data(), body.size(), true, 4);
    XToken token;
    bool seen = false;
    while (tokens.next(token)) {
        // seen stays set once the name appears, so the list returned is the first integer list at
        // or after that name, even if it belongs to an object nested inside it.
        seen = seen || (token.code == kXName && body.compare(token.text, token.textSize, name) == 0);
        if (seen && token.code == kXIntegerList) {
            std::vector<unsigned> values;
            // token.count is the number of integers in the list; each value is read through
            // integerAt.
            for (uint32_t i = 0; i < token.count; ++i)
                values.push_back(tokens.integerAt(token, i));
            return values;
        }
    }
    // Also reached when the name appears but no integer list follows it.
    return {};
}

// Writes the low `bytes` bytes of value, least significant first. For example, 0x0102 over 2 bytes
// gives 0x02 then 0x01, the order the binary tokens use.
void appendLittle(std::string& out, unsigned value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += char((value >> (8 * i)) & 0xFF);
}

// The names of meshes and material lists in lower case, as some exporters write them.
std::string lowerCase(std::string text)
{
    // "Mesh {" never matches inside "MeshMaterialList {", because "Mesh" is followed there by
    // "Material", so the two passes do not disturb each other.
    for (const std::string name : {"MeshMaterialList {", "Mesh {"}) {
        std::string lower = name;
        for (char& c : lower)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        // The replacement has the same length and no longer matches, so searching again from at +
        // 1 moves forward and stops.
        for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1))
            text.replace(at, name.size(), lower);
    }
    return text;
}

xfile::Mesh texturedQuad()
{
    // The fixture quad named Q, given a texture file name on its first material so that written
    // bodies carry a TextureFilename object.
    xfile::Mesh mesh = xfile::quad("Q", 0.0f, 0.0f);
    mesh.materials[0].texture = "quad.bmp";
    return mesh;
}

}

TEST_CASE("the text tokenizer reads comments strings GUIDs numbers and names")
{
    struct Case {
        const char* text;
        std::vector<XTokenCode> codes;
        bool fails;
    };
    // Comments starting with # or // run to the end of the line and give no token. A string keeps
    // backslashes, semicolons and braces. Integers may carry + or -, and floats may start with a
    // dot or use an exponent. Names may start with a digit, hold '-', or be non-ASCII bytes. The
    // last three cases fail: an unclosed string after a brace, and two GUIDs, one with a short
    // last group and one with '+' as a separator.
    const Case cases[] = {
        {"# a comment\n// another\nMesh", {kXName}, false},
        {"a // to the end of the body", {kXName}, false},
        {"\"a \\ b; } {\";", {kXString, kXSemicolon}, false},
        {"<3D82AB43-62DA-11cf-AB39-0020AF71E433>", {kXGuid}, false},
        {"12;-3,+4 1.5 -0.25e-3 .5 1e3",
         {kXInteger, kXSemicolon, kXInteger, kXComma, kXInteger, kXFloat, kXFloat, kXFloat, kXFloat},
         false},
        {"Box01-mesh 2dShape \x83\x8a\x83\x93 template", {kXName, kXName, kXName, kXTemplate}, false},
        {"[ ... ]", {kXOpenBracket, kXDot, kXDot, kXDot, kXCloseBracket}, false},
        {"{ \"no end }", {kXOpenBrace}, true},
        {"<3D82AB43-62DA-11cf-AB39-0020AF71E43>", {}, true},
        {"<3D82AB43+62DA-11cf-AB39-0020AF71E433>", {}, true},
    };
    for (const Case& c : cases) {
        const std::string text = c.text;
        CAPTURE(text);
        // The false selects text reading.
        XTokenizer tokens(text.data(), text.size(), false, 4);
        std::vector<XTokenCode> codes;
        XToken token;
        // next returns false both at the end and on failure, so failed() tells the two apart.
        while (tokens.next(token))
            codes.push_back(token.code);
        CHECK(codes == c.codes);
        CHECK(tokens.failed() == c.fails);
    }
}

TEST_CASE("the parser gets the editor's declarations and the objects the loaders read, unnamed, and nothing else")
{
    // Declarations of its own, a header, undeclared objects of the skinning and
    // extension sets, an animation referring to the frame, long names, and a
    // mesh referred to from a frame with a texture, normals and coordinates.
    const std::string named = std::string(60, 'F');
    const std::string text = std::string(kHeader) + "template KeyValuePair { <26E6B1C3-3D4D-4A1D-A437-B33668FFA1C2> "
                             + "STRING key; STRING value; }\nHeader { 1; 0; 1; }\nAnimTicksPerSecond { 24; }\n"
                             + "KeyValuePair { \"a\"; \"b\"; }\nMesh " + named + " {\n3;0.0;0.0;0.0;,1.0;0.0;0.0;,"
                             + "0.0;1.0;0.0;;\n1;3;0,1,2;;\nMeshNormals { 1; 0.0;0.0;1.0;; 1; 3;0,0,0;; }\n"
                             + "MeshTextureCoords { 3; 0.0;0.0;, 1.0;0.0;, 0.0;1.0;; }\n"
                             + "VertexDuplicationIndices { 3; 3; 0,1,2;; }\nFVFData { 258; 1; 7; }\n"
                             + "MeshMaterialList { 1; 1; 0;; Material M { 1.0;1.0;1.0;1.0;; 0.0; 0.0;0.0;0.0;; "
                             + "0.0;0.0;0.0;; TextureFilename { \"quad.bmp\"; } } }\n}\n"
                             + "Frame Root { FrameTransformMatrix { 2.0,0,0,0, 0,2.0,0,0, 0,0,2.0,0, 0,0,0,1.0;; }\n"
                             + "{ " + named + " } }\nAnimationSet { Animation { { Root } AnimationKey { 0; 1; "
                             + "0; 3; 0.0,0.0,0.0;;; } } }\n";
    // Header, KeyValuePair, AnimTicksPerSecond, VertexDuplicationIndices, FVFData and AnimationSet
    // are in the source; the expected type list below has none of them.
    const std::string out = prepared(text);
    const std::string body = rebuiltBody(out);
    XTokenizer tokens(body.data(), body.size(), true, 4);
    XToken token, before;
    std::vector<std::string> types;
    while (tokens.next(token)) {
        // The rebuilt body holds no GUIDs or template tokens, so the only declarations the parser
        // sees are the ones rebuiltTemplates() puts ahead of the objects.
        CHECK(token.code != kXGuid);
        CHECK(token.code != kXTemplate);
        if (token.code == kXName) {
            types.push_back(body.substr(token.text, token.textSize));
            // before starts out default-constructed. A name right after a type name would be an
            // object name, and the rebuilt objects carry none, so "Material M" loses its M.
            CHECK(before.code != kXName); // no object name after a type
        }
        if (token.code == kXIntegerList || token.code == kXFloatList)
            CHECK(token.count > 0);
        before = token;
    }
    CHECK_FALSE(tokens.failed());
    // The frame's reference to the long-named mesh comes back as a full copy of that mesh, with
    // its children, after FrameTransformMatrix.
    const std::vector<std::string> expected = {"Mesh",
                                               "MeshNormals",
                                               "MeshTextureCoords",
                                               "MeshMaterialList",
                                               "Material",
                                               "TextureFilename",
                                               "Frame",
                                               "FrameTransformMatrix",
                                               "Mesh",
                                               "MeshNormals",
                                               "MeshTextureCoords",
                                               "MeshMaterialList",
                                               "Material",
                                               "TextureFilename"};
    CHECK(types == expected);
    XFileBytes bytes;
    REQUIRE(bytes.prepare(text.data(), text.size()) == XFileBytes::kReady);
    // The top-level mesh and its copy under the frame each have one face, giving 2 meshes and 2
    // faces.
    CHECK(bytes.getMeshCount() == 2);
    CHECK(bytes.getFaceCount() == 2);
    for (const std::string name :
         {"XSkinMeshHeader", "VertexDuplicationIndices", "SkinWeights", "EffectInstance", "AnimTicksPerSecond",
          "CompressedAnimationSet", "FVFData", "DeclData", "PMInfo", "Header", "AnimationSet", "ProgressiveMesh"}) {
        CAPTURE(name);
        // The trailing space makes each search match the whole type name, so "template Mesh "
        // cannot be satisfied by "template MeshNormals".
        CHECK(knownTemplates().find("template " + name + " ") != std::string::npos);
    }
}

TEST_CASE("the template encoder writes the tokens of a declaration and refuses what no declaration holds")
{
    const char declaration[] = "template A { <01020304-0506-0708-090A-0B0C0D0E0F10> array DWORD a[2]; }";
    std::string expected;
    // Each token code takes 2 little-endian bytes. A name adds a 4-byte length and its characters,
    // and an integer adds a 4-byte value.
    appendLittle(expected, kXTemplate, 2);
    appendLittle(expected, kXName, 2);
    appendLittle(expected, 1, 4);
    expected += "A";
    appendLittle(expected, kXOpenBrace, 2);
    appendLittle(expected, kXGuid, 2);
    // The GUID takes 16 bytes: its first three groups are byte-reversed, while its last eight
    // bytes stay in written order.
    expected += std::string("\x04\x03\x02\x01\x06\x05\x08\x07\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10", 16);
    appendLittle(expected, kXArray, 2);
    // After the array keyword, the element type is written as a single code.
    appendLittle(expected, 41, 2); // DWORD
    appendLittle(expected, kXName, 2);
    appendLittle(expected, 1, 4);
    expected += "a";
    appendLittle(expected, kXOpenBracket, 2);
    appendLittle(expected, kXInteger, 2);
    appendLittle(expected, 2, 4);
    appendLittle(expected, kXCloseBracket, 2);
    appendLittle(expected, kXSemicolon, 2);
    appendLittle(expected, kXCloseBrace, 2);
    CHECK(encodeBinaryTokens(declaration, std::strlen(declaration)) == expected);
    // A float value, a string and a cut GUID inside a declaration each make the encoder return an
    // empty string.
    for (const char* text : {"template A { FLOAT a; 1.5 }", "template A { \"text\" }", "template A { <0000 }"}) {
        CAPTURE(text);
        CHECK(encodeBinaryTokens(text, std::strlen(text)).empty());
    }
}

TEST_CASE("a compressed body is rebuilt as its plain twin is")
{
    const std::string text = xfile::writeText({xfile::Node::meshNode(texturedQuad())});
    // Compressed text prepares to exactly the bytes of its plain form.
    CHECK(prepared(mszip::compress(text)) == prepared(text));
    const std::string binary = readBytes(corpusFolder() + "\\assimp-cube-3formats\\test_cube_binary.x");
    REQUIRE(!binary.empty());
    CHECK(prepared(mszip::compress(binary)) == prepared(binary));
    // A binary rendering of the same node prepares to the same bytes as its text rendering, so the
    // output does not depend on the source format.
    CHECK(prepared(xfile::writeBinary({xfile::Node::meshNode(texturedQuad())}, 64)) == prepared(text));
}

TEST_CASE("a material list with one face index gives that index to every face of its mesh")
{
    const std::string materials = "Material { 1.0;1.0;1.0;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; }\n";
    auto mesh = [&](const char* faces, const char* list) {
        // Four vertices, the given faces, then a material list with the given counts and indexes
        // and two materials.
        return std::string(kHeader) + "Mesh {\n4;\n0.0;0.0;0.0;,\n0.0;1.0;0.0;,\n1.0;1.0;0.0;,\n1.0;0.0;0.0;;\n" + faces
               + "MeshMaterialList {\n" + list + materials + materials + "}\n}\n";
    };
    const char* threeFaces = "3;\n3;0,1,2;,\n3;0,2,3;,\n3;1,2,3;;\n";
    struct Case {
        const char* name;
        std::string text;
        std::vector<unsigned> list; // the list the parser gets; empty when it gets none
        const char* refusal;        // empty: the body is read
    };
    // A list is written as material count, index count, then the indexes. With one index and three
    // faces, 2;1;1 becomes 2;3;1,1,1. Two indexes for three faces, or one index for one face, stay
    // as written. A list outside any mesh reaches the parser as nothing.
    const Case cases[] = {
        {"one index, three faces", mesh(threeFaces, "2;\n1;\n1;;\n"), {2, 3, 1, 1, 1}, ""},
        {"two indexes, three faces", mesh(threeFaces, "2;\n2;\n1,0;;\n"), {2, 2, 1, 0}, ""},
        {"one index, one face", mesh("1;\n3;0,1,2;;\n", "2;\n1;\n1;;\n"), {2, 1, 1}, ""},
        {"a list outside a mesh", std::string(kHeader) + "MeshMaterialList {\n2;\n1;\n1;;\n}\n", {}, ""},
        {"one index, three faces, names in lower case",
         lowerCase(mesh(threeFaces, "2;\n1;\n1;;\n")),
         {2, 3, 1, 1, 1},
         ""},
        {"a string for the index", mesh(threeFaces, "2;\n1;\n\"1\";\n1;;\n"), {}, "文字列の置けない所に文字列がある"},
        {"a reference between the count and the index",
         mesh(threeFaces, "2;\n1;\n{ Q }\n1;;\n"),
         {},
         "数が後の値の数を越える"},
        {"a one-index list before the mesh's last faces",
         mesh("3;\n3;0,1,2;,\nMeshMaterialList {\n2;\n1;\n1;;\n}\n3;0,2,3;,\n3;1,2,3;;\n", "2;\n3;\n1,1,1;;\n"),
         {},
         "値が足りない"},
    };
    for (const Case& c : cases) {
        const std::string name = c.name;
        CAPTURE(name);
        XFileBytes bytes;
        const XFileBytes::Result result = bytes.prepare(c.text.data(), c.text.size());
        // getFailure is empty whenever the body is read.
        CHECK(std::string(bytes.getFailure()) == c.refusal);
        if (result == XFileBytes::kReady)
            CHECK(integersAfter(std::string(bytes.data(), bytes.size()), "MeshMaterialList") == c.list);
    }

    // In binary the list is read the same way.
    const std::string logo = readBytes(corpusFolder() + "\\dx-mslogo-bin\\mslogo.x");
    REQUIRE(!logo.empty());
    // The logo has one material and 2668 faces, so the widened list is 1, 2668, then 2668 zero
    // indexes: 2670 values in all.
    std::vector<unsigned> list = {1, 2668};
    list.resize(2 + 2668, 0);
    CHECK(integersAfter(prepared(logo), "MeshMaterialList") == list);
}

TEST_CASE("the body says how many meshes the hierarchy holds and whether frames nest transforms")
{
    const std::string quad = "Mesh Q {\n3;\n0.0;0.0;0.0;,\n0.0;1.0;0.0;,\n1.0;1.0;0.0;;\n1;\n3;0,1,2;;\n}\n";
    const std::string scale =
        "FrameTransformMatrix { 2.0,0.0,0.0,0.0,0.0,2.0,0.0,0.0,0.0,0.0,2.0,0.0,0.0,0.0,0.0,1.0;; }\n";
    const std::string identity = "FrameTransformMatrix { 1.0,0,0,0, 0,1.0,0,0, 0,0,1,0, 0,0,0,1.0;; }\n";
    struct Case {
        const char* name;
        std::string body;
        unsigned meshes;
        bool nested;
    };
    // A mesh counts as nested only when two enclosing frames both have non-identity matrices; an
    // identity matrix does not count as a level. A reference counts as a mesh, as the copy it
    // becomes. A mesh inside Animation is not counted, an empty mesh is, and stray ; and , between
    // top-level objects are accepted.
    const Case cases[] = {
        {"a mesh alone", quad, 1, false},
        {"a mesh in one moving frame", "Frame A {" + scale + quad + "}", 1, false},
        {"a mesh in two moving frames", "Frame A {" + scale + "Frame B {" + scale + quad + "} }", 1, true},
        {"a moving frame in a plain one", "Frame A {" + identity + "Frame B {" + scale + quad + "} }", 1, false},
        {"a mesh and a frame's reference to it", quad + "Frame A {" + scale + "{ Q } }", 2, false},
        {"a reference under two moving frames", quad + "Frame A {" + scale + "Frame B {" + scale + "{ Q } } }", 2,
         true},
        {"a frame referenced by another", "Frame A { " + quad + "}\nFrame B {" + scale + "{ A } }", 2, false},
        {"a mesh inside another object", "Frame A { }\nAnimation {" + quad + "}", 0, false},
        {"two meshes side by side", quad + "Mesh R {\n0;\n0;\n}\n", 2, false},
        {"separators between top-level objects", ";\n" + quad + ";,\n", 1, false},
        {"a moving matrix referred to under a plain frame",
         "Frame H { FrameTransformMatrix R {" + scale.substr(scale.find('{') + 1) + "Frame A { { R } " + quad + "} }",
         1, true},
        {"a moving matrix referred to from outside the frames",
         "Frame H { FrameTransformMatrix R {" + scale.substr(scale.find('{') + 1) + "}\nFrame A { { R } Frame B { "
             + quad + "} }",
         1, false},
    };
    for (const Case& c : cases) {
        const std::string name = c.name;
        CAPTURE(name);
        const std::string text = kHeader + c.body;
        XFileBytes bytes;
        REQUIRE(bytes.prepare(text.data(), text.size()) == XFileBytes::kReady);
        CHECK(bytes.getMeshCount() == c.meshes);
        CHECK(bytes.hasNestedTransforms() == c.nested);
        // Preparing the rebuilt bytes again must give the same counts, so the road read from the
        // body survives rebuilding.
        XFileBytes again;
        REQUIRE(again.prepare(bytes.data(), bytes.size()) == XFileBytes::kReady);
        CHECK(again.getMeshCount() == c.meshes);
        CHECK(again.hasNestedTransforms() == c.nested);
    }
}

TEST_CASE("a matrix referred to transforms the frame it is written in, as the same matrix written there does")
{
    const std::string quad = "Mesh {\n3;\n0.0;0.0;0.0;,\n0.0;1.0;0.0;,\n1.0;1.0;0.0;;\n1;\n3;0,1,2;;\n}\n";
    const std::string rotation = "{ 0,1,0,0, -1,0,0,0, 0,0,1,0, 0,0,0,1;; }\n";
    const std::string translation = "{ 1,0,0,0, 0,1,0,0, 0,0,1,0, 5,0,0,1;; }\n";
    // A and B take their matrices by reference to the rotation R and the translation T written in
    // H. The inline form writes the same matrices in place.
    const std::string referred = std::string(kHeader) + "Frame H { FrameTransformMatrix R " + rotation
                                 + "FrameTransformMatrix T " + translation + "Frame A { { R } Frame B { { T } " + quad
                                 + "} } }";
    const std::string inline_ = std::string(kHeader) + "Frame H { FrameTransformMatrix " + rotation
                                + "FrameTransformMatrix " + translation + "Frame A { FrameTransformMatrix " + rotation
                                + "Frame B { FrameTransformMatrix " + translation + quad + "} } }";
    XFileBytes fromReferences, fromInline, again;
    REQUIRE(fromReferences.prepare(referred.data(), referred.size()) == XFileBytes::kReady);
    REQUIRE(fromInline.prepare(inline_.data(), inline_.size()) == XFileBytes::kReady);
    // Byte equality shows that a referred matrix becomes a copy of the matrix inside the referring
    // frame.
    CHECK(std::string(fromReferences.data(), fromReferences.size())
          == std::string(fromInline.data(), fromInline.size()));
    CHECK(fromInline.hasNestedTransforms());
    CHECK(fromReferences.hasNestedTransforms());
    CHECK(fromReferences.getMeshCount() == 1);
    // The rebuilt bytes, prepared again, take the same road.
    REQUIRE(again.prepare(fromReferences.data(), fromReferences.size()) == XFileBytes::kReady);
    CHECK(std::string(again.data(), again.size()) == std::string(fromReferences.data(), fromReferences.size()));
    CHECK(again.hasNestedTransforms());
}

namespace {

struct Damaged {
    // Used only to label the case in CAPTURE and in the package file.
    std::string name;
    std::string bytes;
    bool refusedByReader; // else the bytes are readable and the loader refuses them
};

// The first token of a binary body with the given code, after the name if one is given.
XToken firstToken(const std::string& file, XTokenCode code, const std::string& after = std::string())
{
    // Token offsets count from the end of the 16-byte header, so begin and text are shifted by 16
    // to index the whole file, which putLittle then patches.
    XTokenizer tokens(file.data() + 16, file.size() - 16, true, 4);
    XToken token;
    bool seen = after.empty();
    while (tokens.next(token)) {
        seen = seen || (token.code == kXName && file.compare(16 + token.text, token.textSize, after) == 0);
        if (seen && token.code == code) {
            token.begin += 16;
            token.text += 16;
            return token;
        }
    }
    FAIL("no such token");
    return token;
}

std::string nested(const std::string& header, const std::string& open, const std::string& close, int depth)
{
    // The header is followed by depth copies of open, then depth copies of close. For example,
    // depth 2 with "F{" and "}" gives "F{F{}}".
    std::string out = header;
    for (int i = 0; i < depth; ++i)
        out += open;
    for (int i = 0; i < depth; ++i)
        out += close;
    return out;
}

std::vector<Damaged> damagedText()
{
    const std::string text = xfile::writeText({xfile::Node::frame("F", {xfile::Node::meshNode(texturedQuad())})});
    std::vector<Damaged> out;
    // The cuts fall at two early offsets, at the middle, and 3 characters before the end.
    for (size_t cut : {size_t(24), size_t(30), text.size() / 2, text.size() - 3})
        out.push_back({"text cut at " + std::to_string(cut), text.substr(0, cut), true});
    std::string unterminated = text;
    // The found position plus 4 lands on the closing quote of the texture name, which is removed.
    unterminated.erase(unterminated.find(".bmp\"") + 4, 1);
    out.push_back({"text string without its closing quote", unterminated, true});
    std::string comment = text;
    // The inserted // turns the rest of that line, the last brace included, into comment.
    comment.insert(comment.rfind('}'), "// ");
    out.push_back({"text comment hiding the last brace", comment, true});
    out.push_back({"text without its last brace", text.substr(0, text.rfind('}')), true});
    std::string guid = text;
    guid.insert(16, "\ntemplate T { <3D82AB43-62DA-11cf }\n");
    out.push_back({"text template with a cut GUID", guid, true});
    out.push_back({"text frames nested 5000 deep", nested(kHeader, "Frame F {\n", "}\n", 5000), true});
    std::string count = text;
    // The first "4;" in the written text, which the case name takes as the vertex count, becomes
    // 99999999.
    count.replace(count.find("4;"), 2, "99999999;");
    out.push_back({"text vertex count past the body", count, true});
    return out;
}

std::vector<Damaged> damagedBinary()
{
    const std::string cube = readBytes(corpusFolder() + "\\assimp-cube-3formats\\test_cube_binary.x");
    REQUIRE(!cube.empty());
    std::vector<Damaged> out;
    for (size_t cut : {size_t(17), size_t(21), cube.size() / 3, cube.size() / 2, cube.size() - 1})
        out.push_back({"binary cut at " + std::to_string(cut), cube.substr(0, cut), true});
    std::string list = cube;
    // begin + 2 skips the 2-byte token code and lands on the list's 4-byte element count.
    putLittle(list, firstToken(cube, kXIntegerList).begin + 2, 0x40000000u, 4);
    out.push_back({"binary integer list longer than the body", list, true});
    std::string floats = cube;
    const XToken floatList = firstToken(cube, kXFloatList);
    // The count asks for one more 4-byte float than the file has left. For example, if 100 bytes
    // remain after text, the count becomes 26, which needs 104 bytes.
    putLittle(floats, floatList.begin + 2, unsigned((cube.size() - floatList.text) / 4 + 1), 4);
    out.push_back({"binary float list running past the end", floats, true});
    std::string name = cube;
    // The name length is set just under 2^32.
    putLittle(name, firstToken(cube, kXName).begin + 2, 0xFFFFFFF0u, 4);
    out.push_back({"binary name longer than the body", name, true});
    std::string code = cube;
    // The first open brace's code is overwritten with 0x63, a code the reader does not know.
    putLittle(code, firstToken(cube, kXOpenBrace).begin, 0x63, 2);
    out.push_back({"binary unknown token", code, true});
    // Dropping the last 2 bytes removes the final close brace code.
    out.push_back({"binary without its last brace", cube.substr(0, cube.size() - 2), true});
    std::string frame;
    // The binary tokens for "Frame {" are built by hand: the name code, length 5, the five
    // letters, then the open brace code at offset 11 (2 + 4 + 5).
    putLittle(frame.append(6, '\0'), 0, kXName, 2);
    putLittle(frame, 2, 5, 4);
    frame += "Frame";
    frame.append(2, '\0');
    putLittle(frame, 11, kXOpenBrace, 2);
    std::string close(2, '\0');
    putLittle(close, 0, kXCloseBrace, 2);
    out.push_back({"binary frames nested 5000 deep", nested(cube.substr(0, 16), frame, close, 5000), true});
    std::string count = cube;
    // text points at the first integer of the first list after the name Mesh, taken as the vertex
    // count, which is set to 0x7FFFFFFF.
    putLittle(count, firstToken(cube, kXIntegerList, "Mesh").text, 0x7FFFFFFFu, 4);
    out.push_back({"binary vertex count past the body", count, true});
    return out;
}

}

TEST_CASE("damaged bodies are refused as the source's failure and the editor opens the next model")
{
    TempDir dir;
    std::vector<Damaged> cases = damagedText();
    for (Damaged& d : damagedBinary())
        cases.push_back(d);
    OpenModel open;
    Model& model = open.model;
    int n = 0;
    for (const Damaged& d : cases) {
        CAPTURE(d.name);
        XFileBytes bytes;
        // The reader's refusal must match the case's flag.
        CHECK((bytes.prepare(d.bytes.data(), d.bytes.size()) == XFileBytes::kUnreadable) == d.refusedByReader);
        const std::string name = "damaged" + std::to_string(n++);
        const std::string pin = packModel(dir, name, d.bytes);
        REQUIRE(!pin.empty());
        LogCapture log;
        // Each damaged model fails to open and leaves nothing loaded, and the general failure
        // message is logged exactly once.
        CHECK(model.open(pin, kFov) == 0);
        CHECK(model.isLoaded() == 0);
        CHECK(LogCapture::count("Xファイルの読み込みに失敗しました。") == 1);
        // This message is built from this case's own getFailure text and the package path, so the
        // editor reports the reader's reason as it stands.
        const std::string refusal =
            std::string("プラグインのXファイルが読めません（") + bytes.getFailure() + "）。" + pin;
        CHECK(LogCapture::count(refusal) == (d.refusedByReader ? 1 : 0));
        // The count by prefix allows no second message of the same kind.
        CHECK(LogCapture::countContaining("プラグインのXファイルが読めません（") == (d.refusedByReader ? 1 : 0));
    }
    // After every refusal, the same Model still opens a sample with parts, so a failed open leaves
    // it usable.
    REQUIRE(model.open(repositoryFile("resources\\sample\\sample.x"), kFov) == 1);
    CHECK(model.getPartsCount() > 0);
}

namespace {

Original original(const std::string& path)
{
    Original o;
    // readOriginal must succeed; the test stops on any corpus file it cannot take in.
    REQUIRE(readOriginal(readBytes(path), o));
    return o;
}

// Rebuilt bytes are their own rebuilding: read again they give the same bytes,
// meshes and road, and need no repair. True when the first prepare is ready.
bool preparesAgainUnchanged(const std::string& bytes)
{
    XFileBytes first;
    if (first.prepare(bytes.data(), bytes.size()) != XFileBytes::kReady)
        return false;
    const std::string out(first.data(), first.size());
    XFileBytes again;
    REQUIRE(again.prepare(out.data(), out.size()) == XFileBytes::kReady);
    CHECK(again.getMeshCount() == first.getMeshCount());
    CHECK(again.getFaceCount() == first.getFaceCount());
    CHECK(again.hasNestedTransforms() == first.hasNestedTransforms());
    // The first pass has already widened every one-index list, so the second pass finds nothing to
    // repair.
    CHECK(again.getRepairedLists() == 0);
    CHECK(std::string(again.data(), again.size()) == out);
    return true;
}

}

TEST_CASE("seeded mutations of real models are each refused cleanly or opened")
{
    const char* files[] = {"dx-tiger\\tiger.x",
                           "assimp-cube-3formats\\test_cube_text.x",
                           "assimp-cube-3formats\\test_cube_binary.x",
                           "assimp-cube-3formats\\test_cube_compressed.x",
                           "assimp-maya-cube\\test.x",
                           "dx-cell\\cell.x",
                           "dx-ball-bin\\ball.x",
                           "dx-mslogo-bin\\mslogo.x",
                           "kwxport-vcolor-cube\\kwxport_test_cubewithvcolors.x",
                           "dx-airplane\\airplane 2.x"};
    std::vector<Original> originals;
    for (const char* file : files)
        originals.push_back(original(corpusFolder() + "\\" + file));
    // The loop stops at 600 mutations or after 40 seconds, whichever comes first; the tried >= 100
    // check below makes sure enough of them ran.
    constexpr unsigned kMutations = 600;
    constexpr DWORD kBudgetMs = 40000;
    TempDir dir;
    const std::string path = dir.file("mutated.x");
    Model model;
    REQUIRE(model.create(TestDevice::get()) == 1);
    // A fixed seed makes every run try the same mutations.
    Seeded random(20261211);
    const DWORD start = GetTickCount();
    unsigned tried = 0, ready = 0, opened = 0;
    // The DWORD subtraction stays correct when GetTickCount wraps around.
    for (; tried < kMutations && GetTickCount() - start < kBudgetMs; ++tried) {
        // The files are taken in turn, so each gets about the same share of mutations.
        const size_t file = tried % originals.size();
        const std::string bytes = mutate(originals[file], random);
        const std::string name = files[file];
        CAPTURE(name);
        CAPTURE(tried);
        // The count of ready bodies is only reported; preparesAgainUnchanged checks each of them
        // on its own.
        ready += preparesAgainUnchanged(bytes) ? 1 : 0;
        writeTextFile(path, bytes);
        const int result = model.open(path, kFov);
        // open may return only 0 or 1.
        REQUIRE((result == 0 || result == 1));
        if (result == 1) {
            ++opened;
            unsigned faces = 0;
            // The faces of all parts must add up to the model's face count.
            for (unsigned k = 0; k < model.getPartsCount(); ++k)
                faces += model.getParts(k).getFaceCount();
            CHECK(faces == model.getFaceCount());
        } else {
            CHECK(model.isLoaded() == 0);
        }
    }
    MESSAGE(tried << " mutations, " << ready << " prepared, " << opened << " opened");
    CHECK(tried >= 100);
    // At least one mutation opens and at least one does not.
    CHECK(opened > 0);
    CHECK(opened < tried);
    model.destroy();
}
