/*
 * Reads the body of a .x file from an XTokenizer into a flat list of objects that later passes
 * walk. At the top level it takes template declarations, which record each name's GUID in names_,
 * and objects. While objects are open, a stack open_ tracks them, and each one of a known kind, or
 * any named one, is kept in objects_ with its parent's index. The number values of kept objects
 * are gathered into values_, with a parallel isFloat_ flag for each. When a child, reference or
 * closing brace ends those values, checkLayout checks them. Once all tokens are read, references
 * are resolved by name and each kept object's children are laid out in one array. Tokens, values
 * and name lookups add to steps_, and begin() caps how many declarations and objects are started.
 */
#include "XBodyReader.h"

#include "XNameIndex.h"
#include "XParserLimits.h"

#include <cstring>

namespace {

// Size of the buffer guidAt fills for a template's GUID.
constexpr size_t kGuidBytes = 16;

// An object's name may be spelled as a number token; readNameAndGuid accepts one in the name's
// place.
bool isNumber(XTokenCode code)
{
    return code == kXInteger || code == kXFloat;
}

// Semicolons and commas carry no meaning for this reader; they are skipped both at the top level
// and inside objects.
bool isSeparator(XTokenCode code)
{
    return code == kXSemicolon || code == kXComma;
}

// A template declares members; values have no place in it.
bool isValue(XTokenCode code)
{
    return code == kXString || code == kXFloat || code == kXIntegerList || code == kXFloatList;
}

// kOther and kFrame objects keep no values. takeValues silently drops values given to kOther, but
// rejects any given to kFrame.
bool hasValues(XKind kind)
{
    return kind != XKind::kOther && kind != XKind::kFrame;
}

}

// Holds the tokenizer by reference, so the tokenizer must outlive the reader.
XBodyReader::XBodyReader(XTokenizer& tokens) : tokens_(tokens) {}

bool XBodyReader::read()
{
    if (tokens_.getSize() > UINT32_MAX) // names are kept as 32-bit offsets
        return fail("データが大きすぎる");
    XToken token;
    // With no object open, tokens are read one by one. Inside an object, nextInData lets a run of
    // numbers arrive as one list token.
    while (open_.empty() ? next(token) : nextInData(token)) {
        if (!(open_.empty() ? readTop(token) : readInside(token)))
            return false;
    }
    // The loop also ends on a tokenizer error, which has to be told apart from a clean end of the
    // body.
    if (tokens_.failed())
        return false;
    if (!open_.empty())
        return fail("オブジェクトが閉じていない");
    // References are resolved only after every object has been read, so a reference may name an
    // object that comes later in the body.
    if (!resolveReferences())
        return false;
    linkChildren();
    return true;
}

bool XBodyReader::next(XToken& token)
{
    if (!tokens_.next(token))
        return false;
    ++steps_;
    return true;
}

// Inside an object: runs of text numbers come as one list token.
bool XBodyReader::nextInData(XToken& token)
{
    if (!tokens_.nextInData(token))
        return false;
    ++steps_;
    return true;
}

bool XBodyReader::readTop(const XToken& token)
{
    if (token.code == kXTemplate)
        return readTemplate();
    if (token.code == kXName)
        return beginObject(token);
    if (isSeparator(token.code))
        return true;
    return fail("オブジェクトの外に置けないトークン");
}

bool XBodyReader::readInside(const XToken& token)
{
    Open& object = open_.back();
    // A GUID is accepted only as the first token after the object's opening brace. Clearing
    // atStart here makes any later GUID fail.
    const bool atStart = object.atStart;
    object.atStart = false;
    switch (token.code) {
    case kXName: return endValues(object) && beginObject(token);
    case kXOpenBrace: return endValues(object) && readReference();
    case kXCloseBrace: return endValues(object) && endObject();
    case kXGuid: return atStart || fail("データに置けないトークン");
    case kXInteger:
    case kXFloat:
    case kXIntegerList:
    case kXFloatList: return takeValues(object, token);
    case kXString: return takeText(object, token);
    case kXSemicolon:
    case kXComma: return true;
    default: return fail("データに置けないトークン");
    }
}

// template name { <guid> members [restrictions] }: its name and GUID declared.
bool XBodyReader::readTemplate()
{
    // The template itself counts once towards the begin() cap, and then each member token counts
    // again below.
    if (!begin())
        return false;
    XToken name, token;
    if (!next(name) || name.code != kXName || !next(token) || token.code != kXOpenBrace)
        return fail("テンプレートの頭が読めない");
    if (!next(token) || token.code != kXGuid)
        return fail("テンプレートにGUIDがない");
    char guid[kGuidBytes];
    tokens_.guidAt(token, guid);
    // A later template of the same name goes through names_.declare as well; which one wins is up
    // to XNameIndex.
    names_.declare(getBody() + name.text, name.textSize, guid);
    while (next(token)) {
        if (token.code == kXCloseBrace)
            return true;
        // A brace or the template keyword inside a declaration means the previous declaration was
        // never closed.
        if (token.code == kXOpenBrace || token.code == kXTemplate)
            return fail("テンプレートが閉じていない");
        if (isValue(token.code))
            return fail("テンプレートに置けないトークン");
        if (!begin())
            return false;
    }
    return fail("テンプレートが途中で終わる");
}

// type [name] [<guid>] {
bool XBodyReader::beginObject(const XToken& type)
{
    // Counted and checked against the nesting bound before any of its tokens are read, so a deep
    // run of openings fails early.
    if (!begin())
        return false;
    if (open_.size() >= xlimits::kMaxNesting)
        return fail("オブジェクトの入れ子が深すぎる");
    XToken token, name;
    if (!readNameAndGuid(token, name) || token.code != kXOpenBrace)
        return fail("オブジェクトの始まりが読めない");
    Open object;
    if (!names_.find(getBody() + type.text, type.textSize, object.kind))
        return fail("宣言されていないテンプレートのオブジェクト");
    // An object of kind kOther is kept only when it has a name, since only then can a reference
    // point to it. Unnamed ones get kXNone and take nothing, and neither do their values.
    const bool kept = object.kind != XKind::kOther || name.textSize;
    object.object = kept ? keep(object.kind, false, name) : kXNone;
    // Marks where this object's values will start in values_.
    object.valueAt = uint32_t(values_.size());
    open_.push_back(object);
    return true;
}

uint32_t XBodyReader::keep(XKind kind, bool reference, const XToken& name)
{
    // A child of an object that was not kept gets kXHidden rather than kXNone, so it is not
    // mistaken for a top-level object.
    const uint32_t parent = open_.empty() ? kXNone : open_.back().object == kXNone ? kXHidden : open_.back().object;
    objects_.push_back(XObject{kind, reference, parent, uint32_t(name.text), uint32_t(name.textSize)});
    return uint32_t(objects_.size() - 1);
}

// An optional name and an optional GUID; token is the one after them.
bool XBodyReader::readNameAndGuid(XToken& token, XToken& name)
{
    // Returns false only when the tokens run out. A missing name or GUID simply leaves token at
    // whatever followed.
    bool read = next(token);
    if (read && (token.code == kXName || isNumber(token.code))) {
        name = token;
        read = next(token);
    }
    if (read && token.code == kXGuid)
        read = next(token);
    return read;
}

// { name [<guid>] }
bool XBodyReader::readReference()
{
    if (!begin())
        return false;
    XToken token, name;
    if (!readNameAndGuid(token, name) || token.code != kXCloseBrace)
        return fail("参照が読めない");
    if (!name.textSize)
        return fail("名前のない参照");
    // Kept as kOther with the open object as its parent, so it appears among that object's
    // children in body order.
    keep(XKind::kOther, true, name);
    return true;
}

bool XBodyReader::endObject()
{
    // Values were already ended by readInside before this is called, so popping the object is all
    // that is left.
    open_.pop_back();
    return true;
}

// The values of a kept object end at its first child, reference or brace.
bool XBodyReader::endValues(Open& object)
{
    // Runs once per object: inValues is cleared here, and any numbers after a child then fail in
    // takeValues.
    if (!object.inValues)
        return true;
    object.inValues = false;
    if (object.object == kXNone)
        return true;
    XObject& kept = objects_[object.object];
    if (object.kind == XKind::kTextureName) {
        // A texture name must hold one string and no numbers. Numbers given to it are collected by
        // takeValues and caught here by the size check.
        if (!object.hasText || values_.size() != object.valueAt)
            return fail("テクスチャの名前が一つの文字列でない");
        return true;
    }
    if (!hasValues(object.kind))
        return true;
    XLayoutInfo info;
    // The object's values are the run from valueAt to the end of values_. For example, valueAt 10
    // with values_ at size 25 gives 15 values, and the same range of isFloat_ gives their flags.
    const size_t count = values_.size() - object.valueAt;
    if (const char* why =
            checkLayout(object.kind, values_.data() + object.valueAt, isFloat_.data() + object.valueAt, count, info))
        return fail(why);
    kept.valueAt = object.valueAt;
    kept.valueCount = uint32_t(count);
    kept.info = uint32_t(infos_.size());
    infos_.push_back(info);
    return true;
}

bool XBodyReader::takeValues(Open& object, const XToken& token)
{
    if (!object.inValues)
        return fail("子オブジェクトの後に値がある");
    if (object.kind == XKind::kFrame)
        return fail("値の置けないオブジェクトに値がある");
    if (!hasValues(object.kind))
        return true;
    const bool floats = token.code == kXFloat || token.code == kXFloatList;
    // Flags are added before values on every path that stores values, which keeps isFloat_ and
    // values_ the same length.
    if (!token.count)
        return true;
    // A list of mixed integers and floats comes with one flag per value. Otherwise every value
    // takes the kind of the token.
    if (const unsigned char* kinds = tokens_.floatsOf(token))
        isFloat_.insert(isFloat_.end(), kinds, kinds + token.count);
    else
        isFloat_.insert(isFloat_.end(), token.count, floats);
    // Long lists cost steps in proportion to their length, not one step per token.
    steps_ += token.count;
    if (const char* words = tokens_.wordsOf(token)) { // little-endian words, as the host's
        const size_t at = values_.size();
        values_.resize(at + token.count);
        std::memcpy(values_.data() + at, words, size_t(token.count) * 4);
        return true;
    }
    for (uint32_t i = 0; i < token.count; ++i) {
        if (floats) {
            const float value = tokens_.floatAt(token, i);
            uint32_t bits;
            std::memcpy(&bits, &value, 4);
            // Floats are stored by their bit pattern, so values_ holds 32-bit words whatever their
            // type.
            values_.push_back(bits);
        } else {
            values_.push_back(tokens_.integerAt(token, i));
        }
    }
    return true;
}

bool XBodyReader::takeText(Open& object, const XToken& token)
{
    if (!object.inValues)
        return fail("子オブジェクトの後に値がある");
    // Strings in objects of other kinds are dropped, just as their numbers are.
    if (object.kind == XKind::kOther)
        return true;
    if (object.kind != XKind::kTextureName || object.hasText)
        return fail("文字列の置けない所に文字列がある");
    object.hasText = true;
    XObject& kept = objects_[object.object];
    kept.textAt = uint32_t(token.text);
    kept.textSize = uint32_t(token.textSize);
    return true;
}

// Each reference names the first object of that name in the body, names
// compared byte for byte.
bool XBodyReader::resolveReferences()
{
    XNameIndex named(false);
    // Only non-reference objects with a name go into the index, so one reference never resolves to
    // another.
    for (uint32_t i = 0; i < objects_.size(); ++i) {
        if (!objects_[i].reference && objects_[i].nameSize)
            named.add(getBody() + objects_[i].nameAt, objects_[i].nameSize, i);
    }
    bool found = true;
    // Stops at the first reference whose name is not found.
    for (size_t i = 0; i < objects_.size() && found; ++i) {
        XObject& object = objects_[i];
        found = !object.reference || named.find(getBody() + object.nameAt, object.nameSize, object.target);
    }
    steps_ += named.getSteps();
    return found || fail("参照する名前のオブジェクトがない");
}

// Each kept object's children, in body order, in one array.
void XBodyReader::linkChildren()
{
    // A counting sort by parent. childAt_[p + 1] first counts p's children, and after the prefix
    // sums childAt_[p] is where they start. Parents of [none, 0, 0, 1] give childAt_ = [0, 2, 3,
    // 3, 3] and children_ = [1, 2, 3]: object 0's children are at 0 to 2 and object 1's child is
    // at 2 to 3.
    childAt_.assign(objects_.size() + 1, 0);
    for (const XObject& object : objects_) {
        if (object.parent < objects_.size())
            ++childAt_[object.parent + 1];
    }
    for (size_t n = 1; n < childAt_.size(); ++n)
        childAt_[n] += childAt_[n - 1];
    children_.resize(childAt_.back());
    std::vector<uint32_t> filled(childAt_.begin(), childAt_.end() - 1);
    for (uint32_t i = 0; i < objects_.size(); ++i) {
        if (objects_[i].parent < objects_.size())
            children_[filled[objects_[i].parent]++] = i;
    }
}

// Declarations (and each of their members' tokens), objects and references
// are counted as they begin.
bool XBodyReader::begin()
{
    // The counter is raised before the check, so the call that takes it past kMaxBegun is the
    // first one to fail.
    return ++begun_ <= xlimits::kMaxBegun || fail("宣言とオブジェクトが多すぎる");
}

// Always returns false, so callers can write "return fail(...)" or "found || fail(...)".
bool XBodyReader::fail(const char* what)
{
    failure_ = what;
    return false;
}
