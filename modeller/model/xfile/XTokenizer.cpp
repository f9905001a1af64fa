/*
 * Splits .x bodies into tokens. Text bodies are scanned with compile-time character-class and
 * punctuation tables; binary bodies are read as 2-byte codes whose payload sizes are checked
 * against the bytes left. next() wraps both readers. For a body still arriving, it rewinds and
 * waits whenever a token touches the end of what has come. nextInData() merges a run of text
 * numbers into one list token whose values stay in run_ and runFloats_ until the next call.
 * integerAt, floatAt, wordsOf and floatsOf read those vectors for text lists and the body itself
 * for binary tokens.
 */
#include "XTokenizer.h"

#include "modeller/model/LittleEndian.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

constexpr size_t kGuidTextSize = 38; // <XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX>
constexpr size_t kGuidBytes = 16;

// Character classes of text bodies, one table look-up a byte.
enum : unsigned char {
    kSpaceClass = 1,
    kEndsWordClass = 2,
    kDigitClass = 4,
    kSeparatorClass = 8,     // spaces, ',' and ';'
    kStartsNumberClass = 16, // what a word that may be a number starts with
};

// The first loop marks control bytes and the space; later assignments overwrite single bytes.
// Bytes above 127 keep class 0, so they continue a word.
struct CharClasses {
    unsigned char of[256];
    constexpr CharClasses() : of()
    {
        for (int c = 0; c <= ' '; ++c)
            of[c] = kSpaceClass | kEndsWordClass | kSeparatorClass;
        // '<' and '"' end a word but have no punctuation code: nextText reads them as a GUID and a
        // string.
        const char ends[] = "{}()[]>,;<\"";
        for (size_t i = 0; ends[i]; ++i)
            of[static_cast<unsigned char>(ends[i])] = kEndsWordClass;
        // |= keeps the kEndsWordClass the loop above gave them.
        of[static_cast<unsigned char>(',')] |= kSeparatorClass;
        of[static_cast<unsigned char>(';')] |= kSeparatorClass;
        for (int c = '0'; c <= '9'; ++c)
            of[c] = kDigitClass | kStartsNumberClass;
        // Sign and point only start a number and do not end a word, so "-1.5e+3" stays one word.
        of[static_cast<unsigned char>('-')] = kStartsNumberClass;
        of[static_cast<unsigned char>('+')] = kStartsNumberClass;
        of[static_cast<unsigned char>('.')] = kStartsNumberClass;
    }
};

constexpr CharClasses kClasses;

bool isSpace(char c)
{
    return kClasses.of[static_cast<unsigned char>(c)] & kSpaceClass;
}

// Past the spaces, ',' and ';' from at.
const char* skipSeparators(const char* at, const char* end)
{
    while (at < end && (kClasses.of[static_cast<unsigned char>(*at)] & kSeparatorClass))
        ++at;
    return at;
}

// The code of each one-character token, kXEnd for the others.
struct Punctuation {
    XTokenCode of[256];
    constexpr Punctuation() : of()
    {
        // Every other byte, '<' and '"' among them, stays kXEnd.
        for (XTokenCode& code : of)
            code = kXEnd;
        const char marks[] = "{}()[]>,;";
        const XTokenCode codes[] = {kXOpenBrace,    kXCloseBrace, kXOpenParen, kXCloseParen, kXOpenBracket,
                                    kXCloseBracket, kXCloseAngle, kXComma,     kXSemicolon};
        for (size_t i = 0; marks[i]; ++i)
            of[static_cast<unsigned char>(marks[i])] = codes[i];
    }
};

constexpr Punctuation kPunctuation;

XTokenCode punctuation(char c)
{
    return kPunctuation.of[static_cast<unsigned char>(c)];
}

bool endsWord(char c)
{
    return kClasses.of[static_cast<unsigned char>(c)] & kEndsWordClass;
}

bool isDigit(char c)
{
    return kClasses.of[static_cast<unsigned char>(c)] & kDigitClass;
}

bool isHex(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// from_chars takes no leading '+', so one is skipped. The whole range must be used, so "1x" fails,
// and so does an integer out of range.
bool parsesWhole(const char* first, const char* last, double& value)
{
    if (first < last && *first == '+')
        ++first;
    const std::from_chars_result result = std::from_chars(first, last, value);
    return result.ec == std::errc() && result.ptr == last;
}

bool parsesWhole(const char* first, const char* last, long long& value)
{
    if (first < last && *first == '+')
        ++first;
    const std::from_chars_result result = std::from_chars(first, last, value);
    return result.ec == std::errc() && result.ptr == last;
}

unsigned hexValue(char c)
{
    // Only called on checked hex digits. | 0x20 lowers a letter: 'B' gives 'b', then 11.
    return c <= '9' ? unsigned(c - '0') : unsigned((c | 0x20) - 'a' + 10);
}

// Digits are read most significant first: "1A" gives 26.
uint32_t hexNumber(const char* text, size_t digits)
{
    uint32_t value = 0;
    for (size_t i = 0; i < digits; ++i)
        value = value << 4 | hexValue(text[i]);
    return value;
}

uint32_t floatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

bool isList(uint16_t code)
{
    return code == kXIntegerList || code == kXFloatList;
}

// The binary codes that carry no payload: the brackets through ';', "template", and the range from
// kXWord to kXArray.
bool isStandAlone(uint16_t code)
{
    return (code >= kXOpenBrace && code <= kXSemicolon) || code == kXTemplate || (code >= kXWord && code <= kXArray);
}

}

// Only text is folded, so lowerCase must already be lower case.
bool isSameWord(const char* text, size_t size, const char* lowerCase)
{
    const size_t length = std::strlen(lowerCase);
    if (size != length)
        return false;
    for (size_t i = 0; i < size; ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? char(text[i] - 'A' + 'a') : text[i];
        if (c != lowerCase[i])
            return false;
    }
    return true;
}

// Most numbers are a sign and a few digits, read here without from_chars; the
// result is the same as from_chars would give.
XTextNumber readTextNumber(const char* first, const char* last, long long& integer, double& real)
{
    // 18 nines are below the long long maximum of about 9.22e18.
    constexpr ptrdiff_t kExactDigits = 18; // any 18 digits fit in a long long
    const char* at = first;
    const bool negative = at < last && *at == '-';
    if (at < last && (*at == '-' || *at == '+'))
        ++at;
    const char* digits = at;
    unsigned long long value = 0;
    // Stops at a non-digit, at the end, or after 18 digits.
    while (at < last && at - digits < kExactDigits && isDigit(*at))
        value = value * 10 + unsigned(*at++ - '0');
    // The fast path needs the whole word consumed and at least one digit. "-42" gives -42 here,
    // while a lone "+" falls through and fails both parses below.
    if (at == last && at > digits) {
        integer = negative ? -static_cast<long long>(value) : static_cast<long long>(value);
        return XTextNumber::kInteger;
    }
    // A fraction or an exponent is never part of an integer.
    const bool fraction = at < last && (*at == '.' || *at == 'e' || *at == 'E');
    // A 20-digit integer overflows a long long, so it fails here and is read as a float below.
    // "1x" fails both parses and gives kNone.
    if (!fraction && parsesWhole(first, last, integer))
        return XTextNumber::kInteger;
    if (parsesWhole(first, last, real))
        return XTextNumber::kFloat;
    return XTextNumber::kNone;
}

// text starts after '<', so the dashes are at 8, 13, 18 and 23. The first three groups are stored
// little-endian. The last 8 bytes are taken pair by pair in written order: offsets 19 and 21, then
// 24 through 34.
void guidBytes(const char* text, char* bytes)
{
    const uint32_t data1 = hexNumber(text, 8);
    const uint32_t data2 = hexNumber(text + 9, 4);
    const uint32_t data3 = hexNumber(text + 14, 4);
    for (int i = 0; i < 4; ++i)
        bytes[i] = char(data1 >> (8 * i));
    for (int i = 0; i < 2; ++i) {
        bytes[4 + i] = char(data2 >> (8 * i));
        bytes[6 + i] = char(data3 >> (8 * i));
    }
    for (size_t i = 0; i < 8; ++i)
        bytes[8 + i] = char(hexNumber(text + (i < 2 ? 19 + 2 * i : 20 + 2 * i), 2));
}

// When arriving is given, size_ starts at what has come so far (never more than size), and total_
// holds the whole size.
XTokenizer::XTokenizer(const char* body, size_t size, bool binary, unsigned floatBytes, XBodySource* arriving)
    : body_(body), size_(arriving ? std::min(size, arriving->waitFor(0)) : size), total_(size), arriving_(arriving),
      binary_(binary), floatBytes_(floatBytes)
{
}

// A failure kept from an earlier call ends every later call.
bool XTokenizer::next(XToken& token)
{
    if (failure_)
        return false;
    for (;;) {
        const size_t from = at_;
        const bool read = nextToken(token);
        // A token is accepted once the body is complete or the token ends before the last byte
        // there. A name ending exactly at that byte might go on, so it is read again.
        if (size_ == total_ || (read && token.end < size_))
            return read;
        at_ = from;
        // The failure may come only from missing bytes, such as an unclosed string, so it is
        // cleared before the token is read again.
        failure_ = nullptr;
        awaitMore(from);
    }
}

bool XTokenizer::nextToken(XToken& token)
{
    token = XToken();
    return binary_ ? nextBinary(token) : nextText(token);
}

// Waits for twice the bytes a token from `from` has seen, so that a long token
// is read again only a few times; a body that stops short is read as it is.
void XTokenizer::awaitMore(size_t from)
{
    constexpr size_t kLeast = 64 * 1024;
    // From from=0 with 1 MiB there, 2 MiB are wanted. From 90,000 with 100,000 there, the least
    // step gives 165,536. Both are capped at total_.
    const size_t wanted = std::min(total_, size_ + std::max(size_ - from, kLeast));
    size_ = arriving_->waitFor(wanted);
    // A source that gives less than asked has ended. total_ shrinks to it, so next() stops
    // waiting.
    if (size_ < wanted)
        total_ = size_;
}

// Within a token: whether more bytes came after end, end moved to their end.
bool XTokenizer::arrivedMore(const char*& end)
{
    const size_t before = size_;
    if (size_ < total_)
        awaitMore(size_);
    end = body_ + size_;
    return size_ > before;
}

bool XTokenizer::nextInData(XToken& token)
{
    if (!next(token))
        return false;
    // Binary bodies already hold lists, and only a text number can start a run.
    if (binary_ || (token.code != kXInteger && token.code != kXFloat))
        return true;
    return extendRun(token);
}

// The numbers that follow token, with the separators between them, up to the
// first other token (comments included), left for the next call; each number
// keeps its own kind.
bool XTokenizer::extendRun(XToken& token)
{
    // A run stops at 4096 values; the numbers after it come as the next token.
    constexpr size_t kMaxRun = 4096;
    run_.clear();
    runFloats_.clear();
    pushRun(token.code == kXFloat, token.integer, token.real);
    const char* end = body_ + size_;
    const char* at = body_ + at_;
    while (run_.size() < kMaxRun) {
        at = skipSeparators(at, end);
        // Separators at the end of what has come may go on once more arrives, so they are skipped
        // again.
        if (at == end && arrivedMore(end))
            continue;
        // at_ moves past the separators even when no number follows, so the next token starts
        // after them.
        at_ = size_t(at - body_);
        if (at == end || !(kClasses.of[static_cast<unsigned char>(*at)] & kStartsNumberClass))
            break;
        const char* last = at;
        do {
            while (last < end && !endsWord(*last))
                ++last;
        } while (last == end && arrivedMore(end));
        long long integer = 0;
        double real = 0.0;
        const XTextNumber number = readNumber(at, last, integer, real);
        // A word such as "-x" stops the run. at_ still points at it, so next() reads it again as
        // its own token.
        if (number == XTextNumber::kNone)
            break;
        pushRun(number == XTextNumber::kFloat, integer, real);
        at = last;
        // token.end grows with each number taken.
        token.end = at_ = size_t(at - body_);
    }
    // "1; 2.5; 3" gives kXIntegerList with count 3 and runFloats_ {0, 1, 0}. A single number keeps
    // its code and count 1.
    if (run_.size() > 1) {
        token.code = token.code == kXFloat ? kXFloatList : kXIntegerList;
        token.count = uint32_t(run_.size());
    }
    return true;
}

void XTokenizer::pushRun(bool isFloat, long long integer, double real)
{
    // Floats are narrowed to float and kept as bits; integers keep their low 32 bits, so -1 is
    // stored as 0xFFFFFFFF.
    run_.push_back(isFloat ? floatBits(float(real)) : uint32_t(integer));
    runFloats_.push_back(isFloat);
}

bool XTokenizer::nextText(XToken& token)
{
    const char* const end = body_ + size_;
    const char* at = body_ + at_;
    for (;;) {
        while (at < end && isSpace(*at))
            ++at;
        if (at == end) {
            at_ = size_;
            return false;
        }
        // '#' and "//" run to the line's end. The newline is then skipped as a space.
        const bool comment = *at == '#' || (*at == '/' && at + 1 < end && at[1] == '/');
        if (!comment)
            break;
        const void* lineEnd = std::memchr(at, '\n', size_t(end - at));
        at = lineEnd ? static_cast<const char*>(lineEnd) : end;
    }
    at_ = size_t(at - body_);
    token.begin = at_;
    const char c = *at;
    const XTokenCode code = punctuation(c);
    if (code != kXEnd) {
        token.code = code;
        ++at;
        if (code == kXSemicolon || code == kXComma) // a run of separators reads as its first
            at = skipSeparators(at, end);
        token.end = at_ = size_t(at - body_);
        return true;
    }
    if (c == '"')
        return readString(token);
    if (c == '<')
        return readGuid(token);
    // A '.' followed by a digit starts a number such as ".5". A '.' at the last byte there is a
    // dot, and next() reads it again once more arrives.
    if (c == '.' && !(at + 1 < end && isDigit(at[1]))) {
        token.code = kXDot;
        token.end = ++at_;
        return true;
    }
    return readNameOrNumber(token);
}

// As readTextNumber; a fraction or exponent of at most 8 characters is looked up first.
XTextNumber XTokenizer::readNumber(const char* first, const char* last, long long& integer, double& real)
{
    constexpr unsigned kSlotBits = 12;
    const size_t size = size_t(last - first);
    // Longer texts cannot be packed into one 64-bit key.
    if (size > sizeof(uint64_t))
        return readTextNumber(first, last, integer, real);
    uint64_t bytes = 0;
    bool fraction = false; // integers are read faster than looked up
    for (size_t i = 0; i < size; ++i) {
        const char c = first[i];
        fraction = fraction || c == '.' || c == 'e' || c == 'E';
        bytes |= uint64_t(static_cast<unsigned char>(c)) << (8 * i);
    }
    if (!fraction)
        return readTextNumber(first, last, integer, real);
    // The top 12 bits of the product pick one of 4096 slots. Size and bytes are compared below, so
    // a collision costs only a fresh read.
    const size_t slot = size_t(((bytes + size) * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits));
    if (!shortFloats_.empty() && shortFloats_[slot].size == size && shortFloats_[slot].bytes == bytes) {
        real = shortFloats_[slot].value;
        return XTextNumber::kFloat;
    }
    const XTextNumber number = readTextNumber(first, last, integer, real);
    if (number == XTextNumber::kFloat) {
        // The table is allocated on the first float, and resize does nothing after that. A later
        // float with the same slot overwrites this one.
        shortFloats_.resize(size_t(1) << kSlotBits);
        shortFloats_[slot] = ShortFloat{bytes, size, real};
    }
    return number;
}

// A name, an integer, a float or the keyword "template".
bool XTokenizer::readNameOrNumber(XToken& token)
{
    // The word has at least one byte, because nextText has already handled every byte that ends a
    // word.
    const char* first = body_ + at_;
    const char* last = first;
    const char* const bodyEnd = body_ + size_;
    while (last < bodyEnd && !endsWord(*last))
        ++last;
    const size_t end = size_t(last - body_);
    token.text = at_;
    token.textSize = end - at_;
    token.end = at_ = end;
    const char lead = *first;
    const bool numeric = isDigit(lead) || lead == '-' || lead == '+' || lead == '.';
    const XTextNumber number = numeric ? readNumber(first, last, token.integer, token.real) : XTextNumber::kNone;
    if (number == XTextNumber::kInteger)
        token.code = kXInteger;
    else if (number == XTextNumber::kFloat)
        token.code = kXFloat;
    else
        token.code = isSameWord(first, token.textSize, "template") ? kXTemplate : kXName;
    token.count = token.code == kXInteger || token.code == kXFloat ? 1 : 0;
    return true;
}

bool XTokenizer::readString(XToken& token)
{
    // No escapes: the string runs to the next '"'. Without one the tokenizer fails, and next()
    // clears that failure and waits while the body is still arriving.
    const void* close = std::memchr(body_ + at_ + 1, '"', size_ - at_ - 1);
    if (!close)
        return fail("文字列が閉じていない");
    const size_t end = size_t(static_cast<const char*>(close) - body_);
    token.code = kXString;
    token.text = at_ + 1;
    token.textSize = end - at_ - 1;
    token.end = at_ = end + 1;
    return true;
}

bool XTokenizer::readGuid(XToken& token)
{
    // 38 bytes must be there, with '>' last; the text kept leaves out both angle brackets.
    if (size_ - at_ < kGuidTextSize || body_[at_ + kGuidTextSize - 1] != '>')
        return fail("GUIDが閉じていない");
    for (size_t i = 1; i < kGuidTextSize - 1; ++i) {
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        if (dash ? body_[at_ + i] != '-' : !isHex(body_[at_ + i]))
            return fail("GUIDの形が違う");
    }
    token.code = kXGuid;
    token.text = at_ + 1;
    token.textSize = kGuidTextSize - 2;
    token.end = at_ += kGuidTextSize;
    return true;
}

bool XTokenizer::nextBinary(XToken& token)
{
    if (at_ == size_)
        return false;
    // Fewer than 2 bytes left cannot hold a code.
    if (size_ - at_ < 2)
        return fail("トークンが途中で終わる");
    const uint16_t code = readHalfWord(body_ + at_);
    token.begin = at_;
    size_t at = at_ + 2;
    const size_t left = size_ - at;
    switch (code) {
    case kXName:
    case kXString:
    case kXIntegerList:
    case kXFloatList: {
        if (left < 4)
            return fail("トークンの長さが途中で終わる");
        const uint32_t count = dword(at);
        // Names and strings count bytes, integer lists 4-byte words, and float lists
        // floatBytes_-wide values.
        const unsigned unit = code == kXIntegerList ? 4 : code == kXFloatList ? floatBytes_ : 1;
        // Dividing rather than multiplying keeps the check from overflowing. With 20 bytes left
        // and 8-byte floats, count may be at most (20-4)/8=2.
        if (count > (left - 4) / unit)
            return fail("トークンの長さが残りのデータを越える");
        token.text = at + 4;
        if (code == kXName || code == kXString)
            token.textSize = count;
        else
            token.count = count;
        at += 4 + size_t(count) * unit;
        break;
    }
    case kXInteger:
    case kXGuid: {
        const size_t bytes = code == kXInteger ? 4 : kGuidBytes;
        if (left < bytes)
            return fail("トークンの値が途中で終わる");
        token.text = at;
        token.count = code == kXInteger ? 1 : 0;
        at += bytes;
        break;
    }
    default:
        // Codes with no payload are taken as they are. kXFloat and other unlisted codes fail.
        if (!isStandAlone(code))
            return fail("知らないトークン");
    }
    token.code = XTokenCode(code);
    token.end = at_ = at;
    return true;
}

uint32_t XTokenizer::integerAt(const XToken& token, uint32_t i) const
{
    // Text list values are converted from their own kind: an integer is returned as stored.
    if (!binary_ && isList(token.code) && !runFloats_[i])
        return run_[i];
    if (token.code == kXFloatList || (!binary_ && isList(token.code))) {
        const float value = floatAt(token, i);
        // Negative, too large and NaN all give 0xFFFFFFFF, since the comparisons fail. 3.7 gives
        // 3.
        return value >= 0.0f && value < 4294967296.0f ? uint32_t(value) : 0xFFFFFFFFu;
    }
    if (binary_)
        return dword(token.text + size_t(i) * 4);
    if (token.code == kXInteger)
        return uint32_t(token.integer);
    if (token.code == kXFloat)
        return token.real >= 0.0 && token.real < 4294967296.0 ? uint32_t(token.real) : 0xFFFFFFFFu;
    // Other tokens, such as names, are parsed from their text, as an integer first.
    long long value = 0;
    double real = 0.0;
    const char* first = body_ + token.text;
    const char* last = first + token.textSize;
    if (parsesWhole(first, last, value))
        return uint32_t(value);
    return parsesWhole(first, last, real) && real >= 0.0 && real < 4294967296.0 ? uint32_t(real) : 0xFFFFFFFFu;
}

float XTokenizer::floatAt(const XToken& token, uint32_t i) const
{
    if (!binary_ && isList(token.code)) {
        if (!runFloats_[i])
            return float(run_[i]);
        float value;
        std::memcpy(&value, &run_[i], 4);
        return value;
    }
    if (binary_ && token.code != kXFloatList)
        return float(dword(token.text + size_t(i) * 4));
    if (binary_ && floatBytes_ == 8) {
        double value;
        std::memcpy(&value, body_ + token.text + size_t(i) * 8, 8);
        // 8-byte doubles are narrowed to float.
        return float(value);
    }
    if (binary_) {
        float value;
        std::memcpy(&value, body_ + token.text + size_t(i) * 4, 4);
        return value;
    }
    // Integers within plus or minus 2^53 convert to double exactly, so they are rounded only once,
    // to float. Larger ones are parsed again from the text.
    constexpr long long kExactInDouble = 1LL << 53;
    if (token.code == kXFloat)
        return float(token.real);
    // Zero is left to the text, which may say "-0".
    if (token.code == kXInteger && token.integer && token.integer <= kExactInDouble && token.integer >= -kExactInDouble)
        return float(double(token.integer));
    double value = 0.0;
    return parsesWhole(body_ + token.text, body_ + token.text + token.textSize, value) ? float(value) : 0.0f;
}

unsigned XTokenizer::valueBytes(const XToken& token) const
{
    // Only a float list can be 8 bytes wide.
    return token.code == kXFloatList ? floatBytes_ : 4;
}

const unsigned char* XTokenizer::floatsOf(const XToken& token) const
{
    return !binary_ && isList(token.code) ? runFloats_.data() : nullptr;
}

const char* XTokenizer::wordsOf(const XToken& token) const
{
    const bool list = token.code == kXIntegerList || token.code == kXFloatList;
    if (!list)
        return nullptr;
    if (!binary_)
        return reinterpret_cast<const char*>(run_.data());
    // Binary 8-byte floats cannot be given as 4-byte words.
    return valueBytes(token) == 4 ? body_ + token.text : nullptr;
}

void XTokenizer::guidAt(const XToken& token, char* bytes) const
{
    if (binary_)
        std::memcpy(bytes, body_ + token.text, kGuidBytes);
    else
        guidBytes(body_ + token.text, bytes);
}

bool XTokenizer::fail(const char* what)
{
    // Returns false so that readers can end with return fail(...).
    failure_ = what;
    return false;
}

uint32_t XTokenizer::dword(size_t at) const
{
    return readWord(body_ + at);
}
