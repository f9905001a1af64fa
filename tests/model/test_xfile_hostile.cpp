// Bodies built to break the .x reader: values that straddle objects, tokens the
// platform's parser cannot survive, shapes that multiply work or output, and
// forms the parser opens that the reader must read too.
#include "modeller/model/Model.h"
#include "modeller/model/xfile/LoaderTemplates.h"
#include "modeller/model/xfile/XFileBytes.h"
#include "modeller/model/xfile/XTokenizer.h"
#include "LogCapture.h"
#include "ModelFixtures.h"
#include "MsZipWriter.h"
#include "XFileWriter.h"

#include <doctest/doctest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr float kFov = 0.7853982f;
const char kText[] = "xof 0303txt 0032\n";

// Binary tokens written by hand, with the format's own codes.
class Bin {
public:
    explicit Bin(int floatSize = 32) : floatSize_(floatSize)
    {
        out = floatSize == 64 ? "xof 0303bin 0064" : "xof 0303bin 0032";
    }
    Bin& token(unsigned code) { return word(code, 2); }
    Bin& name(const std::string& text) { return counted(1, text); }
    // A string is counted like a name and then followed by token 20.
    Bin& string(const std::string& text) { return counted(2, text).token(20); }
    Bin& open() { return token(10); }
    Bin& close() { return token(11); }
    Bin& guid()
    {
        // Token 5 followed by 16 raw GUID bytes.
        token(5);
        out.append("\x44\xAB\x82\x3D\xDA\x62\xCF\x11\xAB\x39\x00\x20\xAF\x71\xE4\x33", 16);
        return *this;
    }
    Bin& integers(const std::vector<unsigned>& values)
    {
        // Integer list: code 6, a 4-byte count, then 4 bytes per value.
        token(6).word(unsigned(values.size()), 4);
        for (unsigned v : values)
            word(v, 4);
        return *this;
    }
    Bin& floats(const std::vector<double>& values)
    {
        // Float list: code 7 and a count; each value is written as a double for 64-bit files and
        // narrowed to float for 32-bit ones.
        token(7).word(unsigned(values.size()), 4);
        for (double v : values) {
            const float narrow = float(v);
            out.append(floatSize_ == 64 ? reinterpret_cast<const char*>(&v) : reinterpret_cast<const char*>(&narrow),
                       floatSize_ / 8);
        }
        return *this;
    }
    // A triangle pair: three vertices, two faces.
    Bin& meshValues()
    {
        // The vertex count 3, nine coordinates, then the faces as {2, 3,0,1,2, 3,0,2,1}: two
        // faces, each led by its corner count of 3.
        return integers({3}).floats({0, 0, 0, 1, 0, 0, 0, 1, 0}).integers({2, 3, 0, 1, 2, 3, 0, 2, 1});
    }

    std::string out;

private:
    // Little-endian: 0x1234 over 2 bytes gives 0x34 then 0x12.
    Bin& word(unsigned value, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            out += char((value >> (8 * i)) & 0xFF);
        return *this;
    }
    Bin& counted(unsigned code, const std::string& text)
    {
        token(code).word(unsigned(text.size()), 4);
        out += text;
        return *this;
    }

    int floatSize_;
};

// The same two triangles as meshValues, in text form.
const char kTriangles[] = "3;0;0;0;,1;0;0;,0;1;0;;2;3;0,1,2;,3;0,2,1;;";
const char kMaterial[] = "Material{1;1;1;1;;0;0;0;0;;0;0;0;;}";

// inside is placed after the face list, before the mesh's closing brace, so it is read as the
// mesh's children.
std::string textMesh(const std::string& inside)
{
    return std::string(kText) + "Mesh{" + kTriangles + inside + "}";
}

// Text declarations and objects around a mesh of two triangles.
std::string textBody(const std::string& before, const std::string& after = "")
{
    return std::string(kText) + before + "\nMesh{" + kTriangles + "}\n" + after;
}

std::string repeated(const std::string& text, unsigned times)
{
    std::string out;
    for (unsigned i = 0; i < times; ++i)
        out += text;
    return out;
}

// A chain of frames, each inside the one before, the innermost holding the mesh.
std::string frameChain(unsigned depth)
{
    return std::string(kText) + repeated("Frame{", depth) + "Mesh{" + kTriangles + "}" + repeated("}", depth);
}

// A distinct GUID for each k; k = 1 gives "<10000001-0000-0000-0000-000000000000>".
std::string guidText(unsigned k)
{
    char text[40];
    std::snprintf(text, sizeof text, "<%08X-0000-0000-0000-000000000000>", 0x10000000u + k);
    return text;
}

// refusal is the reason getFailure must report, and meshes is how many meshes the reader must
// count.
struct Hostile {
    std::string name;
    std::string bytes;
    const char* refusal; // empty: rebuilt and handed on
    unsigned meshes;
};

// The smallest body of each shape the parser cannot survive as it stands.
std::vector<Hostile> hostileBodies()
{
    const std::string name88(88, 'n'), name80(80, 'b'), name600(600, 'r');
    const std::string meshGuid = "<3D82AB44-62DA-11cf-AB39-0020AF71E433>";
    const std::string textureGuid = "<A42790E1-7810-11cf-8F52-0040333594A3>";
    std::string members, many;
    for (unsigned k = 0; k < 51; ++k)
        members += "DWORD m" + std::to_string(k) + ";";
    for (unsigned k = 0; k < 150; ++k)
        many += "template T" + std::to_string(k) + " {" + guidText(k) + " DWORD a; }\n";
    // length includes the ".bmp" suffix, so the whole name is exactly length bytes; 511 and 512
    // sit either side of the limit.
    auto withTexture = [](size_t length) {
        return Bin()
            .name("Mesh")
            .open()
            .meshValues()
            .name("MeshMaterialList")
            .open()
            .integers({1, 2, 0, 0})
            .name("Material")
            .open()
            .floats({1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0})
            .name("TextureFilename")
            .open()
            .string(std::string(length - 4, 't') + ".bmp")
            .close()
            .close()
            .close()
            .close()
            .out;
    };
    // An object named Header that refers to itself by name.
    const std::string header = "Header Header {1;2;3; {Header}}";
    Bin emptyFrames;
    // Each of the 600 top-level frames holds one empty frame.
    for (unsigned k = 0; k < 600; ++k)
        emptyFrames.name("Frame").open().name("Frame").open().close().close();
    return {
        {"names: a top-level frame of 88 characters holding an empty frame",
         textBody("Frame " + name88 + " { Frame {} }"), "", 1},
        {"names: a binary object name of 80 bytes, a name of 600 bytes before a reference",
         Bin()
             .name("Mesh")
             .name(name80)
             .open()
             .meshValues()
             .close()
             .name("Frame")
             .name(name600)
             .open()
             .open()
             .name(name80)
             .close()
             .close()
             .out,
         "", 2},
        {"names: a template of 67 characters restricted to a name of 200, members of 43",
         textBody("template " + std::string(67, 't') + " {" + guidText(1) + " DWORD " + std::string(43, 'm') + "; ["
                  + std::string(200, 'r') + "] }\n" + std::string(67, 't') + " { 1; }"),
         "", 1},
        {"declarations: 150 templates, and one of 51 members holding a child and a reference",
         textBody(many + "template Wide {" + guidText(999) + members + "[...]}\n",
                  "Wide W {" + repeated("1;", 51) + "Frame {} { W } }"),
         "", 1},
        {"GUIDs: another name with the texture name's GUID holding a number",
         textMesh("MeshMaterialList{1;2;0,0;Material{1;1;1;1;;0;0;0;0;;0;0;0;;Tex{42;}}}")
             .insert(16, "\ntemplate Tex {" + textureGuid + " DWORD n; }\n"),
         "テクスチャの名前が一つの文字列でない", 0},
        {"GUIDs: a mesh under another template name",
         std::string(kText) + "template Shape {" + meshGuid + " [...] }\nShape {" + kTriangles + "}", "", 1},
        {"GUIDs: the mesh's GUID under a template of other members",
         std::string(kText) + "template Odd {" + meshGuid + " DWORD a; FLOAT b; }\nOdd { 7; 1.5; }",
         "数が後の値の数を越える", 0},
        {"counts: a material list declaring 59,652,324 materials", textMesh("MeshMaterialList{59652324;2;0,0;;}"),
         "マテリアルの数が子の数と違う", 0},
        {"counts: 357,913,942 vertices", std::string(kText) + "Mesh{357913942;0;0;0;;1;3;0,0,0;;}",
         "数が後の値の数を越える", 0},
        {"work: 100,000,000 objects of a template without members",
         textBody("template Empty {" + guidText(2) + "}\ntemplate Many {" + guidText(3)
                  + " array Empty items[100000000]; }\nMany {}"),
         "", 1},
        {"references: an object referring to itself, compressed", mszip::compress(textBody(header)), "", 1},
        {"references: a frame referring to itself",
         textBody("Frame A { { A } Mesh M {" + std::string(kTriangles) + "} }"), "参照が循環している", 0},
        {"tokens: an empty integer list before a mesh's values",
         Bin().name("Mesh").open().integers({}).meshValues().close().out, "", 1},
        {"tables: 600 binary top-level frames holding nothing the loaders read, beside one mesh",
         emptyFrames.name("Mesh").open().meshValues().close().out, "", 1},
        {"tokens: a texture name of 511 bytes", withTexture(511), "", 1},
        {"tokens: a texture name of 512 bytes", withTexture(512), "テクスチャの名前が長すぎる", 0},
        {"tables: a frame of 191 children",
         std::string(kText) + "Mesh M{" + kTriangles + "}\nFrame {" + repeated("Frame { {M} }", 191) + "}",
         "子オブジェクトが多すぎる", 0},
        {"tables: 30 texture names of 300 bytes in one mesh",
         textMesh("MeshMaterialList{30;2;0,0;"
                  + repeated(std::string("Material{1;1;1;1;;0;0;0;0;;0;0;0;;TextureFilename{\"") + std::string(300, 't')
                                 + "\";}}",
                             30)
                  + "}"),
         "一つのオブジェクトの中のテクスチャの名前が長すぎる", 0},
        {"depth: a mesh under 1000 frames", frameChain(1000), "", 1},
        {"depth: a mesh under 1999 frames", frameChain(1999), "一つのオブジェクトの中のオブジェクトが多すぎる", 0},
    };
}

}

TEST_CASE("bodies the parser cannot survive as they stand are refused with a reason or rebuilt into bytes it loads")
{
    TempDir dir;
    OpenModel open;
    int n = 0;
    for (const Hostile& h : hostileBodies()) {
        CAPTURE(h.name);
        XFileBytes bytes;
        const XFileBytes::Result result = bytes.prepare(h.bytes.data(), h.bytes.size());
        // getFailure is empty whenever the body was accepted.
        CHECK(std::string(bytes.getFailure()) == h.refusal);
        CHECK(bytes.getMeshCount() == h.meshes);
        if (result == XFileBytes::kReady) {
            // Preparing the rebuilt bytes a second time must give the same bytes back, so a
            // rebuild is stable under repetition.
            XFileBytes again;
            REQUIRE(again.prepare(bytes.data(), bytes.size()) == XFileBytes::kReady);
            CHECK(std::string(again.data(), again.size()) == std::string(bytes.data(), bytes.size()));
        }
        const std::string pin = packModel(dir, "hostile" + std::to_string(n++), h.bytes);
        REQUIRE(!pin.empty());
        LogCapture log;
        // The model opens exactly when the reader found meshes, and logs its refusal line exactly
        // once when a reason is expected.
        CHECK(open.model.open(pin, kFov) == (h.meshes ? 1 : 0));
        CHECK(LogCapture::countContaining("プラグインのXファイルが読めません（") == (*h.refusal ? 1 : 0));
        if (h.meshes)
            CHECK(open.model.getFaceCount() == 2 * h.meshes);
    }
}

namespace {

struct Shape {
    std::string name;
    std::string bytes;
    const char* refusal;
    // The allowed steps per body byte in the reading test.
    unsigned stepsPerByte = 16;
};

std::string longName(unsigned k)
{
    // 450 filler characters make each name, and so each reference to it, long.
    return "F" + std::to_string(k) + std::string(450, 'x');
}

// Frames with long names, each referencing the two before it: the paths
// through them grow as the Fibonacci numbers.
std::string referenceLadder(bool binary)
{
    Bin bin;
    std::string text = kText;
    for (unsigned k = 0; k < 29; ++k) {
        // Frame k refers to frames k-1 and k-2, and only frame 0 holds the mesh, so the number of
        // paths to the mesh from frame k is the sum of the two before: 1, 1, 2, 3, 5 and so on up
        // to frame 28.
        bin.name("Frame").name(longName(k)).open();
        text += "Frame " + longName(k) + " {";
        if (k == 0) {
            bin.name("Mesh").open().meshValues().close();
            text += std::string("Mesh{") + kTriangles + "}";
        }
        // Frame 1 has only one frame before it, so it makes only one reference.
        for (unsigned back = 1; back <= 2 && back <= k; ++back) {
            bin.open().name(longName(k - back)).close();
            text += "{" + longName(k - back) + "}";
        }
        bin.close();
        text += "}\n";
    }
    return binary ? bin.out : text;
}

// The hash of the standard library's strings mixes each block of a name
// (4 bytes, or 8 where size_t has 64 bits) and folds it in with an odd
// multiplier: two consecutive mixed blocks whose top bits are both flipped
// leave the hash as it was. Each of the pairs of blocks below is kept or
// replaced by such a twin, so 2^pairs names share one hash.
class CollidingNames {
public:
    static constexpr size_t kBlock = sizeof(size_t);

    // Bit p of choice swaps pair p for its twin, so 14 pairs give 2^14 = 16384 names, each 2 *
    // pairs * kBlock bytes long (224 bytes where size_t has 64 bits).
    std::string name(unsigned choice, unsigned pairs) const
    {
        std::string out;
        for (unsigned p = 0; p < pairs; ++p) {
            // Different constants for each pair keep the blocks of different pairs from matching.
            const size_t first = 0x1000 + p, second = 0x2000 + p;
            const bool twin = (choice >> p) & 1;
            append(out, twin ? unmix(mix(first) ^ kTop) : first);
            append(out, twin ? unmix(mix(second) ^ kTop) : second);
        }
        return out;
    }

private:
    static constexpr size_t kTop = size_t(1) << (8 * kBlock - 1);
    static constexpr size_t kMul = kBlock == 8 ? size_t((uint64_t(0xc6a4a793u) << 32) + 0x5bd1e995u) : 0x5bd1e995u;
    static constexpr unsigned kShift = kBlock == 8 ? 47 : 24;

    // Requires odd m. Starting from x = m is already right in the low 3 bits, because m*m is 1 mod
    // 8; six doublings give 192 correct bits, which covers 64.
    static size_t inverse(size_t m)
    {
        size_t x = m; // Newton's iteration doubles the correct low bits each step
        for (int i = 0; i < 6; ++i)
            x *= 2 - m * x;
        return x;
    }
    static size_t mix(size_t block)
    {
        const size_t v = block * kMul;
        return (v ^ (v >> kShift)) * kMul;
    }
    // Undoes mix: it multiplies by the inverse, then reverses the xorshift, which is its own
    // inverse because the shift is at least half the width (47 of 64 bits, 24 of 32).
    static size_t unmix(size_t mixed)
    {
        const size_t w = mixed * inverse(kMul);
        return (w ^ (w >> kShift)) * inverse(kMul);
    }
    // Little-endian, matching how the hash reads the name's bytes.
    static void append(std::string& out, size_t block)
    {
        for (size_t i = 0; i < kBlock; ++i)
            out += char((block >> (8 * i)) & 0xFF);
    }
};

// 16384 named objects whose names share one hash, referenced 4096 times, all
// inside an animation the loaders never read.
std::string collidingReferences()
{
    const CollidingNames names;
    // This confirms on the library in use that two differently chosen names really share one hash.
    REQUIRE(std::hash<std::string>()(names.name(0, 14)) == std::hash<std::string>()(names.name(12345, 14)));
    Bin bin;
    bin.name("AnimationSet").open();
    for (unsigned k = 0; k < 16384; ++k)
        bin.name("Header").name(names.name(k, 14)).open().integers({1, 2, 3}).close();
    bin.name("Animation").open();
    // Every fourth name, 4096 in all, is referenced from inside the animation.
    for (unsigned k = 0; k < 4096; ++k)
        bin.open().name(names.name(k * 4 + 3, 14)).close();
    // The animation and its set are closed, and the mesh is placed at the top level beside them.
    return bin.close().close().name("Mesh").open().meshValues().close().out;
}

std::vector<Shape> shapes()
{
    std::string chain = kText, cycle = kText, flat = kText, meshes = kText, lists = kText, faces;
    // C0 holds the mesh and each later frame refers to the one before, giving a chain 300
    // references deep.
    for (unsigned k = 0; k < 300; ++k)
        chain += "Frame C" + std::to_string(k) + "{"
                 + (k ? "{C" + std::to_string(k - 1) + "}" : std::string("Mesh{") + kTriangles + "}") + "}\n";
    cycle += std::string("Frame A{{B}}\nFrame B{{A}Mesh{") + kTriangles + "}}\n";
    for (unsigned k = 0; k < 5000; ++k) {
        flat += "Frame{}";
        meshes += std::string("Frame{Mesh{") + kTriangles + "}}";
    }
    for (unsigned f = 0; f < 2000; ++f)
        faces += (f ? ",3;0,1,2;" : "3;0,1,2;");
    // The mesh is left open so that children can be added; the same three vertices serve all 2000
    // faces.
    const std::string bigMesh = "Mesh{3;0;0;0;,1;0;0;,0;1;0;;2000;" + faces + ";";
    lists += bigMesh;
    // Each one-index list would be rewritten as 2000 indices, 300,000 across the 150 lists, which
    // is more than the output bound allows.
    for (unsigned k = 0; k < 150; ++k)
        lists += std::string("MeshMaterialList{1;1;0;;") + kMaterial + "}";
    lists += "}";
    return {
        {"text frames referencing the two before them", referenceLadder(false),
         "一つのオブジェクトの中のオブジェクトが多すぎる"},
        {"binary frames referencing the two before them", referenceLadder(true),
         "一つのオブジェクトの中のオブジェクトが多すぎる"},
        {"a chain of 300 references", chain, "書き直したデータが大きすぎる"},
        {"two frames referencing each other", cycle, "参照が循環している"},
        {"5000 empty frames, none written", flat, ""},
        {"5000 frames each holding a mesh", meshes, "最上位のオブジェクトが多すぎる"},
        {"150 one-index lists in a mesh of 2000 faces", lists, "書き直したデータが大きすぎる"},
        {"one name of 40000 characters", kText + std::string("Frame ") + std::string(40000, 'n') + "{}", ""},
        {"one one-index list in a mesh of 2000 faces",
         std::string(kText) + bigMesh + "MeshMaterialList{1;1;0;;" + kMaterial + "}}", ""},
        // Sorting the names costs a factor of their count's logarithm.
        {"16384 names alike to the standard hash, referenced 4096 times", collidingReferences(), "", 32},
    };
}

}

TEST_CASE("reading and rebuilding any body takes work and output bounded by its size")
{
    for (const Shape& s : shapes()) {
        CAPTURE(s.name);
        // The 16-byte header is not counted in the size.
        const size_t size = s.bytes.size() - 16;
        XFileBytes bytes;
        CHECK(bytes.prepare(s.bytes.data(), s.bytes.size())
              == (*s.refusal ? XFileBytes::kUnreadable : XFileBytes::kReady));
        CHECK(std::string(bytes.getFailure()) == s.refusal);
        CHECK(bytes.getSteps() <= s.stepsPerByte * size);
        // Output may hold the header, the rebuilt templates and at most 8 bytes per body byte.
        CHECK(bytes.size() <= 16 + rebuiltTemplates().size() + 8 * size);
        MESSAGE(s.name << ": " << size << " bytes, " << bytes.getSteps() << " steps");
    }
}

namespace {

using xfile::Node;

const char kMeshGuid[] = "<3D82AB44-62DA-11CF-AB39-0020AF71E433>";

// Name tokens of a whole file as (offset, size), through the reader's tokenizer.
std::vector<std::pair<size_t, size_t>> names(const std::string& file)
{
    // Bytes 8 to 11 of the header, "bin " or "txt ", choose how the body is tokenized.
    const bool binary = file.compare(8, 4, "bin ") == 0;
    XTokenizer tokens(file.data() + 16, file.size() - 16, binary, 4);
    std::vector<std::pair<size_t, size_t>> out;
    XToken token;
    while (tokens.next(token)) {
        if (token.code == kXName)
            out.emplace_back(16 + token.text, token.textSize);
    }
    return out;
}

// Only these four template names are lowered; each keeps its length, so the offsets from names()
// stay valid while the file is edited in place.
std::string lowerCaseTemplates(std::string file)
{
    for (const auto& name : names(file)) {
        const std::string text = file.substr(name.first, name.second);
        if (text == "Frame" || text == "Mesh" || text == "MeshMaterialList" || text == "FrameTransformMatrix") {
            for (size_t i = 0; i < name.second; ++i)
                file[name.first + i] = char(std::tolower(static_cast<unsigned char>(file[name.first + i])));
        }
    }
    return file;
}

// The mesh's GUID just inside its brace: after the brace that follows its name.
std::string guidInsideMesh(std::string file, const std::string& meshName)
{
    const bool binary = file.compare(8, 4, "bin ") == 0;
    for (const auto& name : names(file)) {
        if (file.compare(name.first, name.second, meshName) != 0)
            continue;
        // In text the writer puts " {" after the name; in binary the 2-byte open token follows it;
        // either way the GUID goes right after the brace.
        const size_t brace = name.first + name.second + 2; // " {" or the brace's token
        if (!binary)
            return file.insert(brace, std::string("\n") + kMeshGuid);
        // The binary GUID token is taken from a fresh Bin, without its header.
        return file.insert(brace, Bin().guid().out.substr(16));
    }
    FAIL("no such name");
    return file;
}

}

TEST_CASE("a GUID just inside an object's brace and template names in lower case open as the parser opens them")
{
    // Two scaling frames: the mesh is joined only if both matrices are read.
    const std::vector<Node> nodes = {
        Node::scaled("A", 2.0f, {Node::scaled("B", 3.0f, {Node::meshNode(xfile::quad("Q", 0.0f, 0.0f))})})};
    struct Form {
        std::string name;
        std::string bytes;
    };
    const std::string text = xfile::writeText(nodes), binary = xfile::writeBinary(nodes, 32);
    const Form forms[] = {
        {"text, GUID inside the mesh's brace", guidInsideMesh(text, "Q")},
        {"binary, GUID inside the mesh's brace", guidInsideMesh(binary, "Q")},
        {"text, lower-case names", lowerCaseTemplates(text)},
        {"binary, lower-case names", lowerCaseTemplates(binary)},
        {"compressed binary, both", mszip::compress(lowerCaseTemplates(guidInsideMesh(binary, "Q")))},
    };
    TempDir dir;
    int n = 0;
    for (const Form& form : forms) {
        CAPTURE(form.name);
        // Both checks confirm that each altered form differs from what the writer produced.
        REQUIRE(form.bytes != text);
        REQUIRE(form.bytes != binary);
        XFileBytes bytes;
        REQUIRE(bytes.prepare(form.bytes.data(), form.bytes.size()) == XFileBytes::kReady);
        CHECK(bytes.getMeshCount() == 1);
        // Both frames' matrices must be read for the mesh to be joined through the hierarchy.
        CHECK(bytes.hasNestedTransforms());
        OpenModel open;
        const std::string pin = packModel(dir, "form" + std::to_string(n++), form.bytes);
        LogCapture log;
        REQUIRE(open.model.open(pin, kFov) == 1);
        CHECK(open.model.getFaceCount() == 2);
        CHECK(LogCapture::count("プラグインのメッシュを階層から結合します。" + pin) == 1);
    }
}

TEST_CASE("a frame whose matrix is the identity but for a negative zero transforms, as its bytes say")
{
    Node inner = Node::frame("B", {Node::meshNode(xfile::quad("Q", 0.0f, 0.0f))});
    inner.hasMatrix = true;
    // A negative zero off the diagonal makes this matrix's bytes differ from the identity's, so
    // the frame counts as a transform.
    inner.matrix[1] = -0.0f;
    Node outer = Node::scaled("A", 2.0f, {inner});
    Node plain = Node::frame("A", {Node::frame("B", {Node::meshNode(xfile::quad("Q", 0.0f, 0.0f))})});
    // Both frames carry matrices, but both are the identity, so nothing is joined.
    plain.hasMatrix = plain.children[0].hasMatrix = true;
    struct Case {
        const char* name;
        std::string bytes;
        bool joined;
    };
    const Case cases[] = {
        {"text, -0.000000 in the inner frame", xfile::writeText({outer}), true},
        {"binary 64, -0.0 in the inner frame", xfile::writeBinary({outer}, 64), true},
        {"text, both frames the identity", xfile::writeText({plain}), false},
    };
    TempDir dir;
    int n = 0;
    for (const Case& c : cases) {
        CAPTURE(c.name);
        XFileBytes bytes;
        REQUIRE(bytes.prepare(c.bytes.data(), c.bytes.size()) == XFileBytes::kReady);
        CHECK(bytes.hasNestedTransforms() == c.joined);
        OpenModel open;
        const std::string pin = packModel(dir, "zero" + std::to_string(n++), c.bytes);
        LogCapture log;
        REQUIRE(open.model.open(pin, kFov) == 1);
        CHECK(open.model.getFaceCount() == 2);
        CHECK(LogCapture::count("プラグインのメッシュを階層から結合します。" + pin) == (c.joined ? 1 : 0));
    }
}
