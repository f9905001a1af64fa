// Numbers of text bodies: the tokenizer's own reading gives, bit for bit, what
// reading every number with from_chars gives (the class, the integer, the
// double, and the values handed to the body reader), on edge cases and on a
// random table of number texts; long runs of numbers reach the rebuild whole.
#include "modeller/model/xfile/XFileBytes.h"
#include "modeller/model/xfile/XTokenizer.h"
#include "XFileWriter.h"

#include <doctest/doctest.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Every number read whole by from_chars, after an optional '+'.
template <typename T>
bool referenceParse(const std::string& text, T& value)
{
    // std::from_chars does not accept a leading '+', so one is stepped over here; a second sign,
    // as in "+-5" or "++5", is left in place and makes the read fail.
    const char* first = text.data();
    const char* last = first + text.size();
    if (first < last && *first == '+')
        ++first;
    const std::from_chars_result result = std::from_chars(first, last, value);
    // Success needs both no error and the whole text used up. For "1.5f" the read stops at 'f', so
    // it fails. For "1e400" the error is out of range, so it also fails.
    return result.ec == std::errc() && result.ptr == last;
}

XTextNumber referenceClass(const std::string& text, long long& integer, double& real)
{
    // The integer read is tried first, so "12" is an integer. "5." stops at the '.', and
    // "9223372036854775808" overflows long long, so both fall through to the double read and class
    // as float.
    if (referenceParse(text, integer))
        return XTextNumber::kInteger;
    if (referenceParse(text, real))
        return XTextNumber::kFloat;
    return XTextNumber::kNone;
}

// Gives the unsigned value the body reader is expected to hand over for the text.
uint32_t referenceInteger(const std::string& text)
{
    long long value = 0;
    double real = 0.0;
    if (referenceParse(text, value))
        return uint32_t(value);
    // A float text is truncated only when it lies in [0, 2^32), so "4294967295.5" gives
    // 4294967295. Negative, too large or unreadable texts give 0xFFFFFFFF.
    return referenceParse(text, real) && real >= 0.0 && real < 4294967296.0 ? uint32_t(real) : 0xFFFFFFFFu;
}

uint32_t referenceFloatBits(const std::string& text)
{
    double value = 0.0;
    // The text is read as a double and then rounded to float. A text that fails to read, such as
    // "1e400", is expected as 0.0f.
    const float result = referenceParse(text, value) ? float(value) : 0.0f;
    uint32_t bits;
    std::memcpy(&bits, &result, 4);
    return bits;
}

uint64_t bitsOf(double value)
{
    // Comparing bits keeps -0.0 and 0.0 apart and makes NaN comparable, which == would not.
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    return bits;
}

const char* const kEdgeCases[] = {
    "0",
    "-0",
    "+0",
    "00012",
    "-00012",
    "+7",
    "-",
    "+",
    ".",
    ".5",
    "-.5",
    "+.5",
    "5.",
    "-5.",
    "5.e3",
    "1e",
    "1e+",
    "1e5",
    "1E5",
    "1e+5",
    "1e-5",
    "-1.5e-3",
    "+1.5E+3",
    "1e400",
    "-1e400",
    "1e-400",
    "4.9e-324",
    "2.4e-324",
    "2.2250738585072011e-308",
    "2.2250738585072014e-308",
    "1.7976931348623157e308",
    "1.7976931348623159e308",
    "1e-45",
    "1.4e-45",
    "3.4028235e38",
    "3.4028236e38",
    "123456789012345678",
    "-123456789012345678",
    "999999999999999999",
    "1234567890123456789",
    "9223372036854775807",
    "-9223372036854775808",
    "9223372036854775808",
    "-9223372036854775809",
    "18446744073709551616",
    "9007199254740993",
    "-9007199254740993",
    "9007199254740992",
    "4294967295",
    "4294967296",
    "4294967295.5",
    "-1",
    "-1.0",
    "+-5",
    "--5",
    "-+5",
    "++5",
    "0x10",
    "inf",
    "-inf",
    "nan",
    "1.5f",
    "1..5",
    "1.5.",
    "1,5",
    "0.1",
    "0.3",
    "0.30000000000000004",
    "12345678.9",
    "0.000000000000000000000000000000000000000000001",
    "100000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000001",
};

// Signs, leading zeros, many digits, fractions and exponents, mixed at random.
std::vector<std::string> randomTexts(size_t count)
{
    // The fixed seed gives the same table on every run, so a failure can be repeated.
    std::mt19937 random(20261212);
    auto pick = [&](unsigned n) { return unsigned(random() % n); };
    auto digits = [&](std::string& out, unsigned n) {
        for (unsigned i = 0; i < n; ++i)
            out += char('0' + pick(10));
    };
    std::vector<std::string> out;
    for (size_t i = 0; i < count; ++i) {
        static const char* const signs[] = {"", "", "-", "+"};
        std::string text = signs[pick(4)];
        // One text in four gets 0 to 3 leading zeros.
        text.append(pick(4) == 0 ? pick(4) : 0, '0');
        // Most texts get up to 7 digits, but one in five gets up to 24, past what long long holds.
        // Zero digits can also come out, giving texts such as "", "-" or ".".
        digits(text, pick(5) == 0 ? pick(25) : pick(8));
        if (pick(2)) {
            text += '.';
            digits(text, pick(5) == 0 ? pick(25) : pick(8));
        }
        if (pick(4) == 0) {
            text += pick(2) ? 'e' : 'E';
            text += signs[pick(4)];
            // The exponent gets 0 to 3 digits, so an exponent with no digits, such as "1e", also
            // arises.
            digits(text, pick(4));
        }
        out.push_back(text);
    }
    return out;
}

void checkText(const std::string& text)
{
    CAPTURE(text);
    long long integer = -1, expectedInteger = -1;
    double real = -1.0, expectedReal = -1.0;
    const XTextNumber kind = readTextNumber(text.data(), text.data() + text.size(), integer, real);
    const XTextNumber expected = referenceClass(text, expectedInteger, expectedReal);
    // REQUIRE stops at a class mismatch, since the value checks below depend on the class.
    REQUIRE(int(kind) == int(expected));
    if (kind == XTextNumber::kInteger)
        CHECK(integer == expectedInteger);
    if (kind == XTextNumber::kFloat)
        CHECK(bitsOf(real) == bitsOf(expectedReal));

    // What the body reader is handed for the number as a token.
    XTokenizer tokens(text.data(), text.size(), false, 4);
    XToken token;
    // Only texts the tokenizer takes as one number token covering the whole text go on to the
    // token checks.
    if (!tokens.next(token) || token.end != text.size() || (token.code != kXInteger && token.code != kXFloat))
        return;
    CHECK(token.code == (kind == XTextNumber::kInteger ? kXInteger : kXFloat));
    // Both readers are checked at value index 0 of the token against the float and unsigned
    // references.
    const float value = tokens.floatAt(token, 0);
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    CHECK(bits == referenceFloatBits(text));
    CHECK(tokens.integerAt(token, 0) == referenceInteger(text));
}

}

TEST_CASE("text numbers read as from_chars reads them: edge cases")
{
    for (const char* text : kEdgeCases)
        checkText(text);
}

TEST_CASE("text numbers read as from_chars reads them: a random table")
{
    for (const std::string& text : randomTexts(200000))
        checkText(text);
}

TEST_CASE("numbers read in one body, short ones met again, are read as alone")
{
    std::vector<std::string> texts = randomTexts(100000);
    for (const char* text : kEdgeCases)
        texts.push_back(text);
    std::string body;
    std::vector<std::string> numbers;
    for (const std::string& text : texts) {
        long long integer = 0;
        double real = 0.0;
        // Texts containing a comma and texts that are no number are left out, so each token of the
        // body lines up, in order, with one entry of numbers.
        if (text.find(',') != std::string::npos || referenceClass(text, integer, real) == XTextNumber::kNone)
            continue;
        // A space after each text keeps neighbouring numbers from running together.
        body += text + " ";
        numbers.push_back(text);
    }
    XTokenizer tokens(body.data(), body.size(), false, 4);
    XToken token;
    size_t n = 0;
    while (tokens.next(token)) {
        // REQUIRE guards the index before numbers[n] is read, if the tokenizer yields more tokens
        // than were written.
        REQUIRE(n < numbers.size());
        CAPTURE(numbers[n]);
        const float value = tokens.floatAt(token, 0);
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        CHECK(bits == referenceFloatBits(numbers[n]));
        CHECK(tokens.integerAt(token, 0) == referenceInteger(numbers[n]));
        ++n;
    }
    // The token count must match, so a number split into two tokens or merged with another shows
    // up here.
    CHECK(n == numbers.size());
}

TEST_CASE("long runs of text numbers are rebuilt as their binary twin is")
{
    // A strip of triangles over 5,000 positions: runs of thousands of floats and
    // of integers, each value exact in six decimals.
    xfile::Mesh mesh;
    for (unsigned i = 0; i < 5000; ++i) {
        // Coordinates are multiples of 1/64, exact in both float and short decimals. For example,
        // i = 700 gives x = 60/64 = 0.9375 and y = 1/64 = 0.015625.
        const float x = float(i % 640) / 64.0f, y = float(i / 640) / 64.0f;
        mesh.positions.push_back({x, y, -x});
        mesh.normals.push_back({0.0f, 0.0f, i % 2 ? 1.0f : -1.0f});
        mesh.uvs.push_back({y, x});
    }
    // 4998 faces join each run of three consecutive positions, and the material index cycles 0, 1,
    // 2.
    for (unsigned i = 0; i + 2 < 5000; ++i) {
        mesh.faces.push_back({i, i + 1, i + 2});
        mesh.faceMaterials.push_back(i % 3);
    }
    mesh.materials.resize(3);
    const std::vector<xfile::Node> nodes = {xfile::Node::meshNode(mesh)};
    const std::string text = xfile::writeText(nodes), binary = xfile::writeBinary(nodes, 32);
    XFileBytes fromText, fromBinary;
    REQUIRE(fromText.prepare(text.data(), text.size()) == XFileBytes::kReady);
    REQUIRE(fromBinary.prepare(binary.data(), binary.size()) == XFileBytes::kReady);
    // The text and binary forms of the same nodes must prepare to identical bytes.
    CHECK(std::string(fromText.data(), fromText.size()) == std::string(fromBinary.data(), fromBinary.size()));
}
