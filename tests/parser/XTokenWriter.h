#pragma once

#include "model/XFileWriter.h"

#include <string>

// .x tokens in text or binary form: the data objects of the test writer's walk
// (it is its sink), and what that walk never writes: templates, GUIDs,
// references, array dimensions and lists the text form cannot hold.
class XTokenWriter : public xfile::detail::Sink {
public:
    enum Form { kText, kBinary32, kBinary64 };

    explicit XTokenWriter(Form form);

    bool binary() const { return form_ != kText; }

    void open(const std::string& type, const std::string& name) override;
    void close() override;
    void integer(unsigned value) override;
    void real(float value) override;
    void string(const std::string& text) override;
    void separator(char c) override;

    // An identifier: a type, object, member or restriction name.
    void name(const std::string& word);
    // template, array, or a primitive type: WORD DWORD FLOAT DOUBLE CHAR UCHAR
    // SWORD SDWORD VOID STRING UNICODE CSTRING.
    void keyword(const std::string& word);
    // One of { } [ ] . , ; written as a token in either form.
    void punct(char c);
    // "3D82AB44-62DA-11cf-AB39-0020AF71E433" in angle brackets, or its 16 bytes.
    void guid(const std::string& text);
    // An integer token, as in an array's dimension.
    void dimension(unsigned value);
    // { name }
    void reference(const std::string& target);
    // A binary integer list of no elements; nothing in text.
    void emptyIntegerList();
    // Bytes as they are, after whatever was written before.
    void raw(const std::string& bytes);

    // The whole file, header first.
    std::string bytes();

private:
    xfile::detail::Sink& sink();

    Form form_;
    xfile::detail::TextSink text_;
    xfile::detail::BinarySink binary_;
};
