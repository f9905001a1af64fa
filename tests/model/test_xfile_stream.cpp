// A body still arriving is read as the whole body is: a token that reaches the
// end of what has come is read again once more has come, a run of numbers
// waits where it stands, and a compressed body inflated on its own thread while
// it is read gives what inflating it first gave.
#include "modeller/model/xfile/CompressedBodyCheck.h"
#include "modeller/model/xfile/XBodyReader.h"
#include "modeller/model/xfile/XFileBytes.h"
#include "modeller/model/xfile/XTokenizer.h"
#include "MsZipWriter.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr size_t kHeaderSize = 16;

// What has come of a body: the first bytes, then what the reader waits for, up
// to where the body stops (short of its size when it stops short).
class ArrivingBody : public XBodySource {
public:
    ArrivingBody(size_t first, size_t stop) : there_(std::min(first, stop)), stop_(stop) {}
    size_t waitFor(size_t size) override
    {
        there_ = std::max(there_, std::min(size, stop_));
        return there_;
    }

private:
    size_t there_;
    size_t stop_;
};

// Everything the reader made of a body, as text to compare.
std::string readBody(const std::string& body, bool binary, XBodySource* arriving = nullptr)
{
    XTokenizer tokens(body.data(), body.size(), binary, 4, arriving);
    XBodyReader reader(tokens);
    const bool read = reader.read();
    std::ostringstream out;
    out << read << ' ' << reader.getFailure() << " steps " << reader.getSteps() << '\n';
    for (const XObject& o : reader.getObjects()) {
        out << int(o.kind) << ' ' << o.reference << ' ' << o.parent << ' ' << o.nameAt << ' ' << o.nameSize << ' '
            << o.target << ' ' << o.valueAt << ' ' << o.valueCount << ' ' << o.textAt << ' ' << o.textSize << '\n';
    }
    for (size_t i = 0; i < reader.getValues().size(); ++i)
        out << reader.getValues()[i] << (reader.getIsFloat()[i] ? "f " : " ");
    return out.str();
}

const char kMaterial[] = "Material mat { 1.0; 0.5; 0.25; 1.0;; 8.0; 0.0; 0.0; 0.0;; 0.0; 0.0; 0.0;;\n"
                         " TextureFilename { \"a long texture name, with spaces; and marks.bmp\"; } }\n";

// Every kind of text token: a declaration and its GUID, comments of both
// kinds, names, integers and floats in runs (".5", exponents), a string, a
// reference, and an object dropped whole.
std::string textBody()
{
    return std::string("xof 0303txt 0032\n")
           + "template Anim { <0B2E4F37-8A2C-4D5E-9F01-23456789ABCD> DWORD n; array FLOAT v[n]; }\n"
           + "// a comment\nAnim a { 3; .5, -2.25e1, 3.0;; }\n"
           + "Mesh m {\n 4; 1.5; -2.25; 3e2;, 4.0; 5.0; 6.0;, # a comment in a run\n"
           + " 7.0; 8.0; 9.0;, 10; 11; 12.125;;\n 2; 3; 0, 1, 2;, 3; 1, 2, 3;;\n" + " MeshMaterialList { 1; 2; 0, 0;; "
           + kMaterial + " }\n}\n"
           + "Frame f { FrameTransformMatrix { 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, "
           + "0.5, 0.25, 0.125, 1.0;; } { m } }\n";
}

// The same objects as the editor rebuilds them: a binary body.
std::string binaryBody()
{
    const std::string text = textBody();
    XFileBytes bytes;
    REQUIRE(bytes.prepare(text.data(), text.size()) == XFileBytes::kReady);
    return std::string(bytes.data(), bytes.size());
}

struct Body {
    const char* name;
    std::string bytes; // with its header
    bool binary;
};

// Bodies read whole, and bodies that end inside a token of each kind.
std::vector<Body> bodies()
{
    const std::string text = textBody();
    const std::string binary = binaryBody();
    return {
        {"text", text, false},
        {"binary", binary, true},
        {"text ending in spaces", text + "\n   \t\n", false},
        {"an unterminated string", text + "Mesh { 1; \"name", false},
        {"a GUID cut short", text + "Anim b { <0B2E4F37-8A2C-4D5E", false},
        {"a slash at the end", text + "/", false},
        {"a number cut by the end", text.substr(0, text.find("12.125") + 3), false},
        {"a binary token cut short", binary.substr(0, binary.size() - 37), true},
    };
}

std::string afterHeader(const std::string& bytes)
{
    return bytes.substr(kHeaderSize);
}

// A body of many blocks: one mesh of many vertices.
std::string largeText(size_t vertices)
{
    std::string out = "xof 0303txt 0032\nMesh m {\n" + std::to_string(vertices) + ";\n";
    for (size_t v = 0; v < vertices; ++v) {
        out += std::to_string(v % 1000) + "." + std::to_string(v % 7) + "; -" + std::to_string(v / 1000) + ".5; 0.125";
        out += v + 1 < vertices ? ";,\n" : ";;\n";
    }
    return out + "1;\n3; 0, 1, 2;;\n}\n";
}

struct Prepared {
    XFileBytes::Result result;
    std::string failure;
    std::string bytes;
    uint64_t steps;
};

Prepared prepare(const std::string& file)
{
    XFileBytes bytes;
    const XFileBytes::Result result = bytes.prepare(file.data(), file.size());
    return {result, bytes.getFailure(), std::string(bytes.data(), bytes.size()), bytes.getSteps()};
}

}

TEST_CASE("a body still arriving is read as the whole body wherever what has come ends")
{
    for (const Body& body : bodies()) {
        CAPTURE(body.name);
        const std::string bytes = afterHeader(body.bytes);
        const std::string whole = readBody(bytes, body.binary);
        for (size_t first = 0; first <= bytes.size(); ++first) {
            CAPTURE(first);
            ArrivingBody arriving(first, bytes.size());
            REQUIRE(readBody(bytes, body.binary, &arriving) == whole);
        }
    }
}

TEST_CASE("a body that stops short of its size is read as far as it came")
{
    for (const Body& body : bodies()) {
        CAPTURE(body.name);
        const std::string bytes = afterHeader(body.bytes);
        for (size_t stop = 0; stop <= bytes.size(); stop += 3) {
            CAPTURE(stop);
            ArrivingBody arriving(stop / 2, stop);
            REQUIRE(readBody(bytes, body.binary, &arriving) == readBody(bytes.substr(0, stop), body.binary));
        }
    }
}

TEST_CASE("a compressed body inflated while it is read gives what its plain twin gives")
{
    const std::string text = largeText(30000);
    const std::string binary = prepare(text).bytes;
    REQUIRE(text.size() > 16 * mszip::kBlock);
    REQUIRE(binary.size() > 8 * mszip::kBlock);
    std::string error = text; // a reader's error in the first block
    error.insert(kHeaderSize, "Unknown u { }\n");
    REQUIRE(prepare(error).result == XFileBytes::kUnreadable);
    for (const std::string* plain : {&text, &binary, static_cast<const std::string*>(&error)}) {
        const Prepared whole = prepare(*plain);
        for (int run = 0; run < 4; ++run) {
            const Prepared inflated = prepare(mszip::compress(*plain));
            CHECK(inflated.result == whole.result);
            CHECK(inflated.failure == whole.failure);
            CHECK(inflated.bytes == whole.bytes);
            CHECK(inflated.steps == whole.steps);
        }
    }

    // Damage in the last block is told before the reader's error in the first.
    std::string damaged = mszip::compress(error);
    damaged[damaged.size() - 1] ^= 0x55;
    const Prepared refused = prepare(damaged);
    CHECK(refused.result == XFileBytes::kDamagedCompression);
    CHECK(refused.failure == "ブロックがそのサイズに展開できない");
}

TEST_CASE("inflating on its own thread ends when the body is damaged, left or started again")
{
    const std::string file = mszip::compress(largeText(30000));
    CompressedBodyCheck check;
    for (int run = 0; run < 3; ++run) {
        REQUIRE(check.start(file.data(), file.size()) == CompressedBodyCheck::kIntact); // left while inflating
    }
    REQUIRE(check.finish() == CompressedBodyCheck::kIntact);
    CHECK(check.waitFor(check.getBodySize()) == check.getBodySize());
    CHECK(std::string(check.getBody(), check.getBodySize()) == largeText(30000).substr(kHeaderSize));

    std::string damaged = file;
    damaged[20 + 4 + 40] ^= 0x55; // inside the first block's deflate data
    REQUIRE(check.start(damaged.data(), damaged.size()) == CompressedBodyCheck::kIntact);
    CHECK(check.waitFor(check.getBodySize()) < check.getBodySize());
    CHECK(check.finish() == CompressedBodyCheck::kDamaged);
    CHECK(std::string(check.getFailure()) == "ブロックがそのサイズに展開できない");

    {
        CompressedBodyCheck left;
        REQUIRE(left.start(file.data(), file.size()) == CompressedBodyCheck::kIntact);
    }
}
