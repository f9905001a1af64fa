// Every rule of the rebuild at its edge: each refusal reason with a body that
// gives it, each limit and repair with the bodies just inside and just past it,
// and which object a reference names. Device-free: it runs under Wine and, with
// the sanitizers, on the build machine.
#include "modeller/model/xfile/LoaderTemplates.h"
#include "modeller/model/xfile/XFileBytes.h"
#include "MsZipWriter.h"

#include <doctest/doctest.h>

#include <algorithm>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The 16-byte text header with 32-bit floats, plus a newline that falls into the body; text() puts
// it before every text body below.
const char kText[] = "xof 0303txt 0032\n";
// The values of a one-triangle mesh: 3 vertices (0,0,0), (1,0,0), (0,1,0), then 1 face of 3
// indices 0, 1, 2. It is spliced right after a mesh's opening brace.
const char kTriangle[] = "3;0;0;0;,1;0;0;,0;1;0;;1;3;0,1,2;;";
// A material's values (four, one, three and three numbers) with its brace left open, so a
// TextureFilename child or the closing brace can follow. Callers must close it.
const char kMaterial[] = "Material{1;1;1;1;;0;0;0;0;;0;0;0;;";
// A well-formed bracketed GUID for any place the reader needs one: a template's head, or a token
// placed where data is expected.
const char kGuid[] = "<3D82AB43-62DA-11cf-AB39-0020AF71E433>";

// n of 0 gives an empty string.
std::string times(const std::string& text, unsigned n)
{
    std::string out;
    for (unsigned i = 0; i < n; ++i)
        out += text;
    return out;
}

// The result is a whole file as prepare() takes it.
std::string text(const std::string& body)
{
    return kText + body;
}

// A mesh of one triangle, with what it holds after its values.
std::string mesh(const std::string& inside = "", const std::string& name = "")
{
    // For example, mesh("x;", "A") gives "Mesh A{" + kTriangle + "x;}" and a newline. An empty
    // name leaves "Mesh {", with the space still in place.
    return "Mesh " + name + "{" + kTriangle + inside + "}\n";
}

// Each length makes one material holding a texture name of that many 't' characters. The list
// states lengths.size() materials and one face index, 0. For {8} it gives
// "MeshMaterialList{1;1;0;;" + kMaterial + "TextureFilename{\"tttttttt\";}}}", where "}}" closes
// the name object and the material.
std::string textured(const std::vector<size_t>& lengths)
{
    std::string materials;
    for (size_t length : lengths)
        materials += kMaterial + std::string("TextureFilename{\"") + std::string(length, 't') + "\";}}";
    return "MeshMaterialList{" + std::to_string(lengths.size()) + ";1;0;;" + materials + "}";
}

// A mesh of that many vertices (a triangle over the first three).
std::string wideMesh(unsigned vertices)
{
    // The loop writes vertices - 1 zero vectors, each ending ',', and a last one ending ";;". For
    // 4 this gives "Mesh{4;0;0;0;,0;0;0;,0;0;0;,0;0;0;;1;3;0,1,2;;}". The face names vertices 0 to
    // 2, so a count under 3 would fail the face rule.
    return "Mesh{" + std::to_string(vertices) + ";" + times("0;0;0;,", vertices - 1) + "0;0;0;;1;3;0,1,2;;}\n";
}

// Binary tokens with the format's codes.
class Bin {
public:
    // Appends the low bytes of value, least significant first, so put(3, 2) adds 03 00. Each call
    // returns *this so calls chain.
    Bin& put(uint32_t value, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            out += char((value >> (8 * i)) & 0xFF);
        return *this;
    }
    // Every token code is two little-endian bytes.
    Bin& code(unsigned c) { return put(c, 2); }
    // A name token: code 1, a four-byte length, then the characters with no terminator.
    Bin& name(const std::string& text)
    {
        code(1).put(uint32_t(text.size()), 4);
        out += text;
        return *this;
    }
    // An integer list: code 6, a four-byte count, then four bytes per value. An empty vector gives
    // a list of count 0, which tokenRules places before a mesh's values.
    Bin& integers(std::vector<uint32_t> values)
    {
        code(6).put(uint32_t(values.size()), 4);
        for (uint32_t v : values)
            put(v, 4);
        return *this;
    }
    // A mesh's values (the triangle) in one integer and one float list.
    Bin& triangle()
    {
        // The vertex count stands in a list of its own. Then come the nine coordinates as one
        // float list (code 7, count 9), and the face count, index count and indices as a second
        // integer list.
        integers({3});
        code(7).put(9, 4);
        for (float v : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f}) {
            uint32_t bits;
            // Each float goes out as its 32-bit pattern; memcpy copies the bits without an
            // aliasing cast.
            std::memcpy(&bits, &v, 4);
            put(bits, 4);
        }
        return integers({1, 3, 0, 1, 2});
    }
    // Starts as the 16-byte binary header, so .out.substr(16) in tokenRules keeps only the tokens.
    std::string out = "xof 0303bin 0032";
};

std::string binaryMesh()
{
    // Code 10 opens and code 11 closes the mesh object, giving a whole binary file that tokenRules
    // extends or cuts.
    return Bin().name("Mesh").code(10).triangle().code(11).out;
}

// A compressed twin of a text body, one field of its first block changed.
std::string compressed(const std::string& plain, size_t at = 0, uint32_t value = 0, int bytes = 0)
{
    // After compressing, the loop overwrites `bytes` little-endian bytes at offset `at`. With the
    // default bytes of 0 the output is left as compressed.
    std::string out = mszip::compress(plain);
    for (int i = 0; i < bytes; ++i)
        out[at + i] = char((value >> (8 * i)) & 0xFF);
    return out;
}

// Offsets in the compressed output: the four-byte stated size after the 16-byte header, then the
// first block's two-byte size, its two-byte packed size, and the CK signature where its data
// starts.
constexpr size_t kStatedAt = 16, kBlockSizeAt = 20, kPackedSizeAt = 22, kSignatureAt = 24;

// One table row: a name for CAPTURE, the whole file's bytes, the failure text prepare() must give,
// and the mesh count a ready file must report.
struct Rule {
    std::string name;
    std::string bytes;
    std::string reason; // empty: ready
    // Checked only when reason is empty.
    unsigned meshes = 0;
};

// Each container rule sits at its edge: 15 against 16 header bytes, a stated size of 15 against
// 16, 256 MiB against one byte more, and a block size of m.size() - 16 against one more or one
// less.
std::vector<Rule> headerRules()
{
    // The rows treat m as one block whose inflated size is its body after the header, m.size() -
    // 16 bytes.
    const std::string m = text(mesh());
    // packed counts every byte from the CK signature to the end, which is the first block's packed
    // size when the body is one block. packed + 1 then reaches one byte past the data.
    const uint32_t packed = uint32_t(compressed(m).size() - kSignatureAt);
    // A header alone is ready with no meshes, and a float size of 64 is accepted. substr(0, 19)
    // keeps three of the four stated-size bytes; the next two rows keep the header and append a
    // four-byte stated size of their own.
    return {
        {"a header of 15 bytes", "xof 0303txt 003", "Xファイルのヘッダがない"},
        {"a header of 16 bytes and no body", "xof 0303txt 0032", ""},
        {"an unknown format", "xof 0303abc 0032", "知らない形式"},
        {"floats of 16 bits", "xof 0303txt 0016", "知らない浮動小数点のサイズ"},
        {"floats of 64 bits", "xof 0303txt 0064" + mesh(), "", 1},
        {"compressed: 3 bytes of stated size", compressed(m).substr(0, 19), "展開後のサイズがありません"},
        {"compressed: a stated size of 15", compressed(m).substr(0, 16) + std::string("\x0F\0\0\0", 4),
         "展開後のサイズがヘッダより小さい"},
        {"compressed: a stated size of 16, no blocks", compressed(m).substr(0, 16) + std::string("\x10\0\0\0", 4), ""},
        {"compressed: a stated size of 256 MiB and one byte", compressed(m, kStatedAt, (256u << 20) + 1, 4),
         "展開後のサイズが大きすぎる"},
        {"compressed: a stated size of 256 MiB", compressed(m, kStatedAt, 256u << 20, 4),
         "展開後のサイズに届く前にデータが終わる"},
        {"compressed: a stated size one past its blocks", compressed(m, kStatedAt, uint32_t(m.size() + 1), 4),
         "展開後のサイズに届く前にデータが終わる"},
        {"compressed: a block one byte larger than the stated size",
         compressed(m, kBlockSizeAt, uint32_t(m.size() - 16 + 1), 2), "ブロックのサイズが展開後のサイズに合わない"},
        {"compressed: a block of no bytes", compressed(m, kBlockSizeAt, 0, 2),
         "ブロックのサイズが展開後のサイズに合わない"},
        {"compressed: a block one byte short of its inflated size",
         compressed(m, kBlockSizeAt, uint32_t(m.size() - 16 - 1), 2), "ブロックがそのサイズに展開できない"},
        {"compressed: packed bytes one past the end", compressed(m, kPackedSizeAt, packed + 1, 2),
         "ブロックがデータの終わりを越える"},
        {"compressed: a byte after the last block", compressed(m) + "x", "最後のブロックの後にデータが残る"},
        {"compressed: no CK", compressed(m, kSignatureAt, 'X', 1), "ブロックにCKの署名がない"},
        {"compressed: intact", compressed(m), "", 1},
    };
}

// Tokenizer rows: text strings and GUIDs left open or malformed, binary tokens whose counts or
// values run past the data, and codes not allowed at the top or not known.
std::vector<Rule> tokenRules()
{
    // A whole binary mesh; rows append one token after its close code.
    const std::string m = binaryMesh();
    // A binary file whose mesh is opened but holds nothing yet.
    const std::string open = Bin().name("Mesh").code(10).out;
    // After code 6 and a count of 4, these 12 zero bytes give three of the four words the count
    // asks for.
    const size_t listBytes = 4 * 3; // a list of three words with nothing after it
    return {
        {"text: a string without its end", text(mesh() + "\"abc"), "文字列が閉じていない"},
        {"text: a GUID of 37 characters", text(std::string("template T {") + "<3D82AB43-62DA-11cf-AB39-0020AF71E43>}"),
         "GUIDが閉じていない"},
        {"text: a GUID with a letter past F", text("template T {<3D82AB43-62DA-11cf-AB39-0020AF71E43G>}"),
         "GUIDの形が違う"},
        {"binary: one byte after the last token", m + "\x0B", "トークンが途中で終わる"},
        {"binary: a list's count cut short", open + std::string("\x06\0\x03\0\0", 5), "トークンの長さが途中で終わる"},
        {"binary: a list's words all there, nothing after", open + Bin().integers({1, 2, 3}).out.substr(16),
         "オブジェクトが閉じていない"},
        {"binary: a list one word past the end",
         open + Bin().integers({1, 2, 3}).out.substr(16).substr(0, 2) + std::string("\x04\0\0\0", 4)
             + std::string(listBytes, '\0'),
         "トークンの長さが残りのデータを越える"},
        {"binary: an integer of 3 bytes", open + std::string("\x03\0\x01\0\0", 5), "トークンの値が途中で終わる"},
        {"binary: code 52 (array) at the top", m + Bin().code(52).out.substr(16), "オブジェクトの外に置けないトークン"},
        {"binary: code 53", m + Bin().code(53).out.substr(16), "知らないトークン"},
        {"binary: a mesh", m, "", 1},
        {"binary: an empty list before a mesh's first values",
         Bin().name("Mesh").code(10).integers({}).triangle().code(11).out, "", 1},
    };
}

// Reader rows: templates malformed or cut short, nesting of 4,096 accepted and 4,097 refused,
// objects and references that can't be read or resolved, and values placed where the object takes
// none.
std::vector<Rule> readerRules()
{
    // A std::string copy, so + can join it with string literals.
    const std::string guid = kGuid;
    // References match names exactly: "a" does not find "A". A template name in capitals (MESH)
    // still reads as a mesh. A GUID just inside a mesh's brace is read, but one after its first
    // value is refused.
    return {
        {"a brace at the top", text("{ }"), "オブジェクトの外に置けないトークン"},
        {"a template without a name", text("template {" + guid + "}"), "テンプレートの頭が読めない"},
        {"a template without a GUID", text("template T { DWORD a; }"), "テンプレートにGUIDがない"},
        {"a template holding a brace", text("template T {" + guid + " { }"), "テンプレートが閉じていない"},
        {"a template holding a string", text("template T {" + guid + " \"s\" }"), "テンプレートに置けないトークン"},
        {"a template cut short", text("template T {" + guid + " DWORD a;"), "テンプレートが途中で終わる"},
        {"objects nested 4,096 deep", text(times("Animation{", 4096) + times("}", 4096) + mesh()), "", 1},
        {"objects nested 4,097 deep", text(times("Animation{", 4097) + times("}", 4097) + mesh()),
         "オブジェクトの入れ子が深すぎる"},
        {"an object of two names", text("Frame A B {}"), "オブジェクトの始まりが読めない"},
        {"an object of an undeclared template", text("Thing {}" + mesh()),
         "宣言されていないテンプレートのオブジェクト"},
        {"a template's name in capitals", text("MESH{" + std::string(kTriangle) + "}"), "", 1},
        {"a reference of two names", text(mesh("", "A") + "Frame { { A B } }"), "参照が読めない"},
        {"a reference without a name", text("Frame { { } }"), "名前のない参照"},
        {"an object without its end", text("Frame {" + mesh()), "オブジェクトが閉じていない"},
        {"a template keyword inside an object", text("Frame { template }"), "データに置けないトークン"},
        {"a GUID after a mesh's first value", text("Mesh{3;" + guid + "}"), "データに置けないトークン"},
        {"a GUID just inside a mesh's brace", text("Mesh{" + guid + kTriangle + "}"), "", 1},
        {"values after a child", text("Mesh{" + std::string(kTriangle) + "Frame{} 1; }"),
         "子オブジェクトの後に値がある"},
        {"a string after a child", text("Mesh{" + std::string(kTriangle) + "Frame{} \"s\"; }"),
         "子オブジェクトの後に値がある"},
        {"values in a frame", text("Frame { 1; }"), "値の置けないオブジェクトに値がある"},
        {"a string in a mesh", text("Mesh{" + std::string(kTriangle) + "\"s\";}"), "文字列の置けない所に文字列がある"},
        {"a texture name of two strings",
         text(mesh("MeshMaterialList{1;1;0;;" + std::string(kMaterial) + "TextureFilename{\"a\";\"b\";}}}")),
         "文字列の置けない所に文字列がある"},
        {"a texture name of no string",
         text(mesh("MeshMaterialList{1;1;0;;" + std::string(kMaterial) + "TextureFilename{}}}")),
         "テクスチャの名前が一つの文字列でない"},
        {"a reference to no object", text(mesh("", "A") + "Frame { { B } }"), "参照する名前のオブジェクトがない"},
        {"a reference in other capitals", text(mesh("", "A") + "Frame { { a } }"), "参照する名前のオブジェクトがない"},
    };
}

// Layout rows check a mesh's values: counts that must be integers, too few or too many values,
// counts past the values that follow, face indices past the vertex count, and material counts
// against the Material children.
std::vector<Rule> layoutRules()
{
    // Two coordinate pairs (0,0) and (1,1), exactly filling a count of 2.
    const std::string coords2 = "MeshTextureCoords{2;0;0;,1;1;;}";
    // The material count must match the Material children, except a count of 0, which passes with
    // one child.
    return {
        {"a float for the face count", text("Mesh{3;0;0;0;,1;0;0;,0;1;0;;1.5;3;0,1,2;;}"), "整数の所に小数がある"},
        {"a mesh without its faces", text("Mesh{3;0;0;0;,1;0;0;,0;1;0;;}"), "値が足りない"},
        {"a mesh with one value more", text("Mesh{" + std::string(kTriangle) + "7;}"), "値が多すぎる"},
        {"texture coordinates filling their count", text(mesh(coords2)), "", 1},
        {"texture coordinates one past their values", text(mesh("MeshTextureCoords{3;0;0;,1;1;;}")),
         "数が後の値の数を越える"},
        {"a face naming the last vertex", text("Mesh{3;0;0;0;,1;0;0;,0;1;0;;1;3;0,1,2;;}"), "", 1},
        {"a face naming one past the last vertex", text("Mesh{3;0;0;0;,1;0;0;,0;1;0;;1;3;0,1,3;;}"),
         "面の頂点番号が頂点の数を越える"},
        {"a material list of two materials and one",
         text(mesh("MeshMaterialList{2;1;0;;" + std::string(kMaterial) + "}}")), "マテリアルの数が子の数と違う"},
        {"a material list of one material and one",
         text(mesh("MeshMaterialList{1;1;0;;" + std::string(kMaterial) + "}}")), "", 1},
        {"a material list of one material and none", text(mesh("MeshMaterialList{1;1;0;;}")),
         "マテリアルの数が子の数と違う"},
        {"a material list of no count and one material",
         text(mesh("MeshMaterialList{0;1;0;;" + std::string(kMaterial) + "}}")), "", 1},
    };
}

// The limits as measured, written out, so a limit moved in the code fails here.
constexpr unsigned kMaxSubObjects = 1900, kMaxChildren = 190, kMaxTopObjects = 450, kMaxText = 511,
                   kMaxTextPerTop = 9000, kMaxVertices = 65536, kMaxGrowth = 8, kMaxBegun = 1000000;

// Each limit is tested at its value and one past it. Frames with no mesh are accepted, and so is a
// reference cycle under a frame with no mesh below it. A frame referring to itself above a mesh is
// refused.
std::vector<Rule> limitRules()
{
    // One top-level frame holding its own chain: itself, frames, the mesh.
    auto chain = [](unsigned objects) { return text(times("Frame{", objects - 1) + mesh() + times("}", objects - 1)); };
    // One frame holding n meshes; the ready row expects all kMaxChildren of them counted.
    auto children = [](unsigned n) { return text("Frame{" + times(mesh(), n) + "}"); };
    // n meshes side by side at the top level.
    auto top = [](unsigned n) { return text(times(mesh(), n)); };
    // Texture names filling n bytes of one top-level object's text, terminators included.
    auto names = [](uint32_t n) {
        // n / 500 names of 499 characters each, 500 bytes with the terminator.
        std::vector<size_t> lengths(n / 500, 499);
        // The remainder lands on the last name. For 9,000 that is 18 names of 499, since 9,000 %
        // 500 is 0; for 9,001 the last one grows to 500, one byte past.
        lengths.back() += n % 500;
        return text(mesh(textured(lengths)));
    };
    // A declaration of five member tokens, a mesh, a frame referring to it,
    // then empty objects: n declarations, member tokens, objects and
    // references in all (each object, reference and declaration has one brace).
    auto begun = [](uint32_t n) {
        // The body's '{' count is 7: the declaration, the mesh, its list, material and texture
        // name, and the frame and its reference.
        const std::string body =
            "template F{<11111111-2222-3333-4444-555555555555>[A B C]}" + mesh(textured({8}), "M") + "Frame{{M}}";
        // For n = 1,000,000 this adds 1,000,000 - 5 - 7 = 999,988 empty F objects. The ready row
        // expects 2 meshes, as does the row where a later frame refers to a mesh.
        return text(body + times("F{}", n - 5 - unsigned(std::count(body.begin(), body.end(), '{'))));
    };
    // The vertex limit counts all meshes together: wideMesh(kMaxVertices - 2) plus the triangle's
    // 3 makes 65,537, one past.
    return {
        {"objects in one top-level object at the limit", chain(kMaxSubObjects), "", 1},
        {"objects in one top-level object one past it", chain(kMaxSubObjects + 1),
         "一つのオブジェクトの中のオブジェクトが多すぎる"},
        {"children of one frame at the limit", children(kMaxChildren), "", kMaxChildren},
        {"children of one frame one past it", children(kMaxChildren + 1), "子オブジェクトが多すぎる"},
        {"top-level objects at the limit", top(kMaxTopObjects), "", kMaxTopObjects},
        {"top-level objects one past it", top(kMaxTopObjects + 1), "最上位のオブジェクトが多すぎる"},
        {"600 top-level frames with no mesh, beside one mesh", text(times("Frame{Frame{}}", 600) + mesh()), "", 1},
        {"a frame of 600 frames with no mesh, beside its mesh", text("Frame{" + times("Frame{}", 600) + mesh() + "}"),
         "", 1},
        {"a frame with no mesh below it holds a cycle", text("Frame A{{A}}" + mesh()), "", 1},
        {"a texture name at the limit", text(mesh(textured({kMaxText}))), "", 1},
        {"a texture name one past it", text(mesh(textured({kMaxText + 1}))), "テクスチャの名前が長すぎる"},
        {"texture names of one top-level object at the limit", names(kMaxTextPerTop), "", 1},
        {"texture names of one top-level object one past it", names(kMaxTextPerTop + 1),
         "一つのオブジェクトの中のテクスチャの名前が長すぎる"},
        {"vertices at the limit", text(wideMesh(kMaxVertices)), "", 1},
        {"vertices one past it, over two meshes", text(wideMesh(kMaxVertices - 2) + mesh()), "頂点が多すぎる"},
        {"a frame referring to itself above a mesh", text("Frame A{{A}" + mesh() + "}"), "参照が循環している"},
        {"a frame referred to by a later one", text("Frame A{" + mesh() + "}Frame B{{A}}"), "", 2},
        {"declarations, objects and references at the limit", begun(kMaxBegun), "", 2},
        {"declarations, objects and references one past it", begun(kMaxBegun + 1), "宣言とオブジェクトが多すぎる"},
    };
}

// A refused row must give exactly its reason and must not be kReady. A ready row must report its
// mesh count, and its rebuilt bytes fed to prepare() again must come back ready, byte for byte the
// same, with the same count.
void check(const Rule& rule)
{
    CAPTURE(rule.name);
    XFileBytes bytes;
    const XFileBytes::Result result = bytes.prepare(rule.bytes.data(), rule.bytes.size());
    // Ready rows expect no failure text.
    CHECK(std::string(bytes.getFailure()) == rule.reason);
    if (!rule.reason.empty()) {
        CHECK(result != XFileBytes::kReady);
        return;
    }
    REQUIRE(result == XFileBytes::kReady);
    CHECK(bytes.getMeshCount() == rule.meshes);
    XFileBytes again;
    // The rebuild must already be in its final form after one pass.
    REQUIRE(again.prepare(bytes.data(), bytes.size()) == XFileBytes::kReady);
    CHECK(std::string(again.data(), again.size()) == std::string(bytes.data(), bytes.size()));
    CHECK(again.getMeshCount() == rule.meshes);
}

// Joins the five tables in order, moving each row out of its freshly built vector.
std::vector<Rule> allRules()
{
    std::vector<Rule> all;
    // Each entry is a function, so every call builds a fresh table.
    for (auto rules : {headerRules, tokenRules, readerRules, layoutRules, limitRules}) {
        for (Rule& rule : rules())
            all.push_back(std::move(rule));
    }
    return all;
}

// Reasons no body of a test can give: a body past 4 GiB; the allocator's
// failure and any other exception (made to happen in test_load_memory); and
// the output limit's, whose edge has its own case below.
const std::set<std::string> kNotInTable = {"データが大きすぎる", "メモリが足りない", "読み込み中の例外",
                                           "書き直したデータが大きすぎる"};

}

// Runs every row and collects the reasons given. When TOBURE_SOURCE_DIR is defined, it then scans
// the listed sources for each fail("...") literal and requires that some row gave it or that
// kNotInTable lists it. A reason added without a row then fails here.
TEST_CASE("every refusal reason of the rebuild has a body that gives it, and each limit its edge")
{
    std::set<std::string> given;
    for (const Rule& rule : allRules()) {
        check(rule);
        given.insert(rule.reason);
    }
#ifdef TOBURE_SOURCE_DIR
    // The reasons the rebuild's sources can give, each a fail("...") call.
    for (const char* file : {"CompressedBodyCheck.cpp", "XBodyReader.cpp", "XBodyWriter.cpp", "XFileBytes.cpp",
                             "XLayout.cpp", "XTokenizer.cpp"}) {
        // REQUIRE stops the case when a file can't be opened, rather than passing with nothing
        // scanned.
        std::ifstream in(std::string(TOBURE_SOURCE_DIR) + "/modeller/model/xfile/" + file);
        REQUIRE(in);
        std::stringstream source;
        source << in.rdbuf();
        const std::string s = source.str();
        // Each search resumes one past the last match, so every occurrence of fail( in the text is
        // visited.
        for (size_t at = s.find("fail("); at != std::string::npos; at = s.find("fail(", at + 1)) {
            const size_t open = s.find('"', at), close = s.find('"', open + 1), end = s.find(')', at);
            // A fail( with no quote before its first ')' passes no literal, so there is nothing to
            // check and it is skipped.
            if (open > end)
                continue;
            const std::string reason = s.substr(open + 1, close - open - 1);
            CAPTURE(reason);
            // The extra parentheses keep the || inside one argument, as doctest can't decompose a
            // bare || expression.
            CHECK((given.count(reason) == 1 || kNotInTable.count(reason) == 1));
        }
    }
#endif
}

// Finds a texture name length whose rebuilt size, less the fixed part, is a multiple of
// kMaxGrowth; the quotient is the input body at the limit. Trailing spaces pad the text to that
// size and to one byte less. Spaces rebuild to nothing, so only the input size moves.
TEST_CASE("the rebuilt body may grow to eight times the body and not past it")
{
    // A mesh written from 41 places, and a second mesh whose texture name
    // tunes the rebuilt size to a multiple of eight; spaces after the body
    // make it longer and no byte of what is rebuilt.
    auto body = [](size_t nameLength, size_t spaces) {
        return text(mesh("", "M") + "Frame{" + times("{M}", 40) + "}" + mesh(textured({nameLength}))
                    + std::string(spaces, ' '));
    };
    // The growth count leaves out the 16-byte header and the templates the rebuild writes.
    const size_t fixed = 16 + rebuiltTemplates().size();
    size_t length = 1, rebuilt = 0;
    for (; length <= 8; ++length) {
        // 4,096 spaces keep the input large enough that the growth limit can't refuse these search
        // runs.
        const std::string roomy = body(length, 4096);
        XFileBytes bytes;
        REQUIRE(bytes.prepare(roomy.data(), roomy.size()) == XFileBytes::kReady);
        rebuilt = bytes.size();
        if ((rebuilt - fixed) % kMaxGrowth == 0)
            break;
    }
    // Eight lengths are tried; this fails the case if none gives a multiple of 8.
    REQUIRE(length <= 8);
    // For example, if rebuilt - fixed were 8,000, the body at the limit would be 1,000 bytes after
    // its header.
    const size_t bodySize = (rebuilt - fixed) / kMaxGrowth; // the body after its header
    const std::string plain = body(length, 0);
    // Strictly smaller, so both paddings below are non-negative.
    REQUIRE(plain.size() - 16 < bodySize);
    const std::string atLimit = body(length, bodySize - (plain.size() - 16));
    const std::string pastLimit = body(length, bodySize - (plain.size() - 16) - 1);
    XFileBytes at, past;
    CHECK(at.prepare(atLimit.data(), atLimit.size()) == XFileBytes::kReady);
    // The output matches the search run's, since spaces add no rebuilt bytes.
    CHECK(at.size() == rebuilt);
    // One byte less of input makes eight times the body fall under the rebuilt size, so the file
    // is refused.
    CHECK(past.prepare(pastLimit.data(), pastLimit.size()) == XFileBytes::kUnreadable);
    CHECK(std::string(past.getFailure()) == "書き直したデータが大きすぎる");
}

// The frame's reference picks whichever A comes first. With the triangle first, the faces are 1 +
// 2 plus 1 more through the frame; with the two-face mesh first, they are 2 + 1 + 2.
TEST_CASE("a reference names the first object of its name, and a one-index list is widened to the mesh's faces")
{
    // Two meshes named A: one triangle, then two.
    const std::string two = "Mesh A{4;0;0;0;,1;0;0;,0;1;0;,1;1;0;;2;3;0,1,2;,3;1,3,2;;}\n";
    const std::string first = text(mesh("", "A") + two + "Frame{{A}}");
    const std::string second = text(two + mesh("", "A") + "Frame{{A}}");
    XFileBytes a, b;
    REQUIRE(a.prepare(first.data(), first.size()) == XFileBytes::kReady);
    REQUIRE(b.prepare(second.data(), second.size()) == XFileBytes::kReady);
    CHECK(a.getFaceCount() == 1 + 2 + 1);
    CHECK(b.getFaceCount() == 2 + 1 + 2);

    // A material list's values (material count, index count, indices), and how many lists the
    // rebuild must widen.
    struct List {
        const char* name;
        std::string values;
        unsigned repaired;
    };
    // One index for two faces is widened once. A full list, or one index for a one-face mesh,
    // needs no repair.
    const List lists[] = {
        {"one index for two faces", "1;1;0;;", 1},
        {"two indices for two faces", "1;2;0,0;;", 0},
        {"one index for one face", "1;1;0;;", 0},
    };
    for (const List& list : lists) {
        CAPTURE(list.name);
        // The third row gets the one-triangle mesh.
        const bool oneFace = list.name == lists[2].name;
        // Dropping the last two characters, "}\n", leaves the two-face mesh open so the list can
        // go inside it.
        const std::string mesh = oneFace ? "Mesh{" + std::string(kTriangle) : two.substr(0, two.size() - 2);
        // "}}}" closes the material, the list and the mesh.
        const std::string body = text(mesh + "MeshMaterialList{" + list.values + kMaterial + "}}}");
        XFileBytes bytes;
        REQUIRE(bytes.prepare(body.data(), body.size()) == XFileBytes::kReady);
        CHECK(bytes.getRepairedLists() == list.repaired);
    }
}
