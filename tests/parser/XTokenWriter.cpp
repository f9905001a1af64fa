/*
 * Writes .x tokens as text or as binary, sending every call to one of two sinks chosen by the form
 * given at construction. The Sink overrides pass straight through to that sink. The extra methods
 * write templates, GUIDs, dimensions and raw bytes directly into the sink's buffer, calling flush
 * first in binary form. bytes returns the chosen buffer, flushing the binary sink first.
 */
#include "XTokenWriter.h"

#include "model/MsZipWriter.h"

#include <cstdlib>
#include <cstring>

namespace {

using Token = xfile::detail::BinarySink::Token;

struct Keyword {
    const char* word;
    uint16_t token;
};

// These are the binary token numbers for the accepted keywords; a word not in this table writes
// nothing in binary form, though text form still writes it.
const Keyword kKeywords[] = {{"template", 31}, {"WORD", 40},    {"DWORD", 41},   {"FLOAT", 42},  {"DOUBLE", 43},
                             {"CHAR", 44},     {"UCHAR", 45},   {"SWORD", 46},   {"SDWORD", 47}, {"VOID", 48},
                             {"STRING", 49},   {"UNICODE", 50}, {"CSTRING", 51}, {"array", 52}};

uint16_t punctToken(char c)
{
    // Each mark's token is 10 plus its position here, so '{' is 10 and ';' is 20.
    const char* order = "{}()[]<>.,;";
    const char* at = std::strchr(order, c);
    // strchr matches the terminating NUL when c is 0, so the c check makes '\0' give 0, as does
    // any unlisted character.
    return at && c ? uint16_t(10 + (at - order)) : 0;
}

// The 16 bytes of a GUID's text: Data1, Data2 and Data3 little-endian, then Data4 as written.
std::string guidBytes(const std::string& text)
{
    // Dropping the dashes leaves 32 hex digits: 8 for Data1, 4 each for Data2 and Data3, and 16
    // for Data4's eight bytes.
    std::string hex;
    for (char c : text)
        if (c != '-')
            hex += c;
    std::string out;
    auto part = [&](size_t at, int bytes) {
        // Each field is parsed as hex and written little-endian at its width, so in the header's
        // example Data2 "62DA" becomes bytes DA 62, while one-byte parts keep their order.
        mszip::putLittle(out, std::strtoul(hex.substr(at, 2 * bytes).c_str(), nullptr, 16), bytes);
    };
    part(0, 4);
    part(8, 2);
    part(12, 2);
    for (size_t at = 16; at < 32; at += 2)
        part(at, 1);
    return out;
}

}

// The binary sink gets 64 only for kBinary64, so text and kBinary32 both build it with 32.
XTokenWriter::XTokenWriter(Form form) : form_(form), binary_(form == kBinary64 ? 64 : 32) {}

xfile::detail::Sink& XTokenWriter::sink()
{
    // Every Sink override goes through here, so the form fixed at construction decides which
    // buffer receives data.
    return binary() ? static_cast<xfile::detail::Sink&>(binary_) : text_;
}

void XTokenWriter::open(const std::string& type, const std::string& name)
{
    sink().open(type, name);
}
void XTokenWriter::close()
{
    sink().close();
}
void XTokenWriter::integer(unsigned value)
{
    sink().integer(value);
}
void XTokenWriter::real(float value)
{
    sink().real(value);
}
void XTokenWriter::string(const std::string& text)
{
    sink().string(text);
}
void XTokenWriter::separator(char c)
{
    sink().separator(c);
}

void XTokenWriter::name(const std::string& word)
{
    if (!binary()) {
        // Text form ends each word with a space so the next token cannot run into it.
        text_.out += word + ' ';
        return;
    }
    // flush comes before every token written directly, here and in the binary branches below, so
    // the sink's own output stays in order ahead of it.
    binary_.flush();
    binary_.text(Token::kName, word);
}

void XTokenWriter::keyword(const std::string& word)
{
    if (!binary()) {
        text_.out += word + ' ';
        return;
    }
    binary_.flush();
    for (const Keyword& k : kKeywords)
        if (word == k.word)
            binary_.token(Token(k.token));
}

void XTokenWriter::punct(char c)
{
    if (!binary()) {
        text_.out += c;
        // Text form breaks the line after ; { and }, and puts a space after any other mark.
        text_.out += c == ';' || c == '{' || c == '}' ? '\n' : ' ';
        return;
    }
    binary_.flush();
    binary_.token(Token(punctToken(c)));
}

void XTokenWriter::guid(const std::string& text)
{
    if (!binary()) {
        text_.out += "<" + text + ">\n";
        return;
    }
    binary_.flush();
    binary_.token(Token::kGuid);
    // The GUID token is followed by its 16 raw bytes, with no length.
    binary_.out += guidBytes(text);
}

void XTokenWriter::dimension(unsigned value)
{
    if (!binary()) {
        // No space follows, so whatever comes next is written right after the digits.
        text_.out += std::to_string(value);
        return;
    }
    binary_.flush();
    binary_.token(Token::kInteger);
    binary_.little(value, 4);
}

void XTokenWriter::reference(const std::string& target)
{
    punct('{');
    name(target);
    punct('}');
}

void XTokenWriter::emptyIntegerList()
{
    // Text form cannot write an empty list, so nothing is added.
    if (!binary())
        return;
    binary_.flush();
    binary_.token(Token::kIntegerList);
    // The list is just its token and a 4-byte zero count, with no elements.
    binary_.little(0, 4);
}

void XTokenWriter::raw(const std::string& bytes)
{
    if (binary())
        binary_.flush();
    (binary() ? binary_.out : text_.out) += bytes;
}

std::string XTokenWriter::bytes()
{
    // Flushing here lets a caller take the bytes without ending binary output first.
    if (binary())
        binary_.flush();
    return binary() ? binary_.out : text_.out;
}
