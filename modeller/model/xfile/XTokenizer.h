#pragma once

#include "XBodySource.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Binary token codes of .x bodies; the text form has the same tokens in words.
enum XTokenCode : uint16_t {
    kXName = 1,
    kXString = 2,
    kXInteger = 3,
    kXGuid = 5,
    kXIntegerList = 6,
    kXFloatList = 7,
    kXOpenBrace = 10,
    kXCloseBrace = 11,
    kXOpenParen = 12,
    kXCloseParen = 13,
    kXOpenBracket = 14,
    kXCloseBracket = 15,
    kXOpenAngle = 16,
    kXCloseAngle = 17,
    kXDot = 18,
    kXComma = 19,
    kXSemicolon = 20,
    kXTemplate = 31,
    kXWord = 40,
    kXArray = 52,
    // Text only: a number with a fraction or an exponent.
    kXFloat = 100,
    kXEnd = 0xFFFF,
};

// One token: where it lies in the body and, for lists, where its values are.
struct XToken {
    XTokenCode code = kXEnd;
    size_t begin = 0;
    size_t end = 0;
    size_t text = 0;       // names and strings: their characters; lists: the first value
    size_t textSize = 0;   // characters of a name or string
    uint32_t count = 0;    // values of a list; 1 for a text number
    long long integer = 0; // a text integer's value
    double real = 0.0;     // a text float's value
};

// How a text .x number is read, as the tokenizer classifies it: an integer
// (optional sign, digits, within a long long), else a float (optional sign,
// then the general floating-point form), else not a number.
enum class XTextNumber { kInteger, kFloat, kNone };
XTextNumber readTextNumber(const char* first, const char* last, long long& integer, double& real);

// A word equal to a lower-case one, ASCII letters compared regardless of case.
bool isSameWord(const char* text, size_t size, const char* lowerCase);

// The 16 bytes of a GUID written as XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX.
void guidBytes(const char* text, char* bytes);

// Reads the tokens of a text or binary .x body (the bytes after the 16-byte
// header) one by one. Every length is checked against the bytes left; a token
// that does not fit, an unterminated string or an unknown code stops it.
// A body still arriving is read as far as it has come, a token that reaches
// the end of what is there read again once more has come.
class XTokenizer {
public:
    XTokenizer(const char* body, size_t size, bool binary, unsigned floatBytes, XBodySource* arriving = nullptr);

    // False at the end of the body or on a token that cannot be read (failed()).
    bool next(XToken& token);
    // As next(), but in an object's data a run of text numbers, with the
    // separators between them, comes as one list token of its first number's
    // kind (its values, each of its own kind, kept until the next call).
    bool nextInData(XToken& token);
    bool failed() const { return failure_ != nullptr; }
    const char* getFailure() const { return failure_ ? failure_ : ""; }

    const char* getBody() const { return body_; }
    bool isBinary() const { return binary_; }
    // Value i of a list token (or of a text number) as an integer or a float.
    // A text list's integers and floats are each converted from their own kind.
    uint32_t integerAt(const XToken& token, uint32_t i) const;
    float floatAt(const XToken& token, uint32_t i) const;
    unsigned valueBytes(const XToken& token) const;
    // A list token's values as little-endian 4-byte words (integers, or float
    // bits), or null when they are not kept so (8-byte floats, single numbers).
    const char* wordsOf(const XToken& token) const;
    // Whether each value of a text list is a float, or null for other tokens.
    const unsigned char* floatsOf(const XToken& token) const;
    // The 16 bytes of a GUID token.
    void guidAt(const XToken& token, char* bytes) const;
    size_t getSize() const { return total_; }

private:
    bool nextToken(XToken& token);
    void awaitMore(size_t from);
    bool arrivedMore(const char*& end);
    bool nextText(XToken& token);
    bool nextBinary(XToken& token);
    bool readNameOrNumber(XToken& token);
    bool readString(XToken& token);
    bool readGuid(XToken& token);
    bool fail(const char* what);
    bool extendRun(XToken& token);
    void pushRun(bool isFloat, long long integer, double real);
    XTextNumber readNumber(const char* first, const char* last, long long& integer, double& real);
    uint32_t dword(size_t at) const;

    const char* body_;
    size_t size_;  // the bytes there so far
    size_t total_; // the body's size
    XBodySource* arriving_;
    size_t at_ = 0;
    bool binary_;
    unsigned floatBytes_;
    const char* failure_ = nullptr;
    std::vector<uint32_t> run_; // a text list's values: integers, or float bits
    std::vector<unsigned char> runFloats_;
    // Short float texts read before, by their bytes: a body's few distinct
    // short numbers are each converted once.
    struct ShortFloat {
        uint64_t bytes = 0;
        size_t size = 0;
        double value = 0.0;
    };
    std::vector<ShortFloat> shortFloats_;
};
