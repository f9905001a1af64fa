#pragma once

#include "XLayout.h"
#include "XTemplateNames.h"
#include "XTokenizer.h"

#include <cstdint>
#include <string_view>
#include <vector>

constexpr uint32_t kXNone = ~0u;
constexpr uint32_t kXHidden = ~0u - 1; // inside an object read into nothing

// One data object or reference of a body, as the rebuild needs it.
struct XObject {
    XKind kind;
    bool reference;
    uint32_t parent; // kXNone at the top level, or kXHidden
    uint32_t nameAt; // its name in the body, or the name a reference gives
    uint32_t nameSize;
    uint32_t target = kXNone; // a reference's object
    uint32_t valueAt = 0;     // its values in getValues()
    uint32_t valueCount = 0;
    uint32_t info = kXNone; // its XLayoutInfo in getInfos(), for the kinds with values
    uint32_t textAt = 0;    // a texture name's characters in the body
    uint32_t textSize = 0;
};

// Reads a whole .x body through its tokens: the templates it declares (only
// their names and GUIDs count), then its data objects. Every object whose
// template is known by its GUID to be read into a mesh keeps its values, checked
// against that template's standard layout; named objects and references are kept
// so references can be resolved. Nothing is read past the body, nesting is
// bounded, nothing recurses, and the work is a small multiple of the body's
// size (getSteps()).
class XBodyReader {
public:
    explicit XBodyReader(XTokenizer& tokens);
    XBodyReader(const XBodyReader&) = delete;
    XBodyReader& operator=(const XBodyReader&) = delete;

    // False when the body cannot be read (getFailure() says why).
    bool read();
    const char* getFailure() const { return tokens_.failed() || !failure_ ? tokens_.getFailure() : failure_; }

    const char* getBody() const { return tokens_.getBody(); }
    const std::vector<XObject>& getObjects() const { return objects_; }
    // The kept objects below object o: getChildren()[getChildAt()[o] .. getChildAt()[o + 1]).
    const std::vector<uint32_t>& getChildAt() const { return childAt_; }
    const std::vector<uint32_t>& getChildren() const { return children_; }
    const std::vector<uint32_t>& getValues() const { return values_; }
    // Whether each value is a float, as its template's layout says.
    const std::vector<unsigned char>& getIsFloat() const { return isFloat_; }
    const std::vector<XLayoutInfo>& getInfos() const { return infos_; }
    // Tokens read, name bytes compared and values kept.
    uint64_t getSteps() const { return steps_ + names_.getSteps(); }

private:
    struct Open {
        uint32_t object; // kXNone when the object is not kept
        XKind kind;
        bool inValues = true;
        bool atStart = true;
        bool hasText = false;
        uint32_t valueAt = 0;
    };

    bool next(XToken& token);
    bool nextInData(XToken& token);
    bool readTop(const XToken& token);
    bool readInside(const XToken& token);
    bool readTemplate();
    bool beginObject(const XToken& type);
    bool readNameAndGuid(XToken& token, XToken& name);
    bool readReference();
    bool endObject();
    bool endValues(Open& object);
    bool takeValues(Open& object, const XToken& token);
    bool takeText(Open& object, const XToken& token);
    uint32_t keep(XKind kind, bool reference, const XToken& name);
    bool resolveReferences();
    void linkChildren();
    bool begin();
    bool fail(const char* what);

    XTokenizer& tokens_;
    XTemplateNames names_;
    const char* failure_ = nullptr;
    std::vector<XObject> objects_;
    std::vector<Open> open_;
    std::vector<uint32_t> values_;
    std::vector<unsigned char> isFloat_;
    std::vector<XLayoutInfo> infos_;
    std::vector<uint32_t> childAt_;
    std::vector<uint32_t> children_;
    uint64_t steps_ = 0;
    uint32_t begun_ = 0;
};
