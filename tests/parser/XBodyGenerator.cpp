/*
 * Builds hostile .x bodies from a seed and an index. Indices below the table size give each fixed
 * case in each form it allows, at its own edge number. Later indices either mutate a corpus model
 * that parses or rerun a fixed case with a shifted number. The constructor sets up the table and
 * the filtered corpus once, and generate only reads them afterwards. seeded and mutated draw their
 * choices from mix with different seed offsets, so their numbers do not track each other.
 */
#include "XBodyGenerator.h"

#include "XBodyCases.h"
#include "model/MsZipWriter.h"
#include "model/XMutations.h"

#include <string>

namespace {

// Order matters: the forms from kTzip onward are the compressed ones, which fixed detects with
// form >= kTzip.
enum Form { kTxt, kBin32, kBin64, kTzip, kBzip32, kBzip64, kForms };

const char* const kFormNames[kForms] = {"txt", "bin32", "bin64", "tzip", "bzip32", "bzip64"};

bool isText(int form)
{
    return form == kTxt || form == kTzip;
}

XTokenWriter::Form writerForm(int form)
{
    if (isText(form))
        return XTokenWriter::kText;
    // Only txt and tzip map to kText; bin64 and bzip64 take 64-bit floats, and the other binary
    // forms take 32-bit ones.
    return form == kBin64 || form == kBzip64 ? XTokenWriter::kBinary64 : XTokenWriter::kBinary32;
}

// One number from the seed and the index, mixed so neighbours differ.
unsigned mix(unsigned seed, size_t index)
{
    // The seed fills the high 32 bits and the index the low ones, so distinct seeds give distinct
    // inputs for indices that fit in 32 bits.
    unsigned long long x = (static_cast<unsigned long long>(seed) << 32) ^ index;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return unsigned(x ^ (x >> 31));
}

}

XBodyGenerator::XBodyGenerator(unsigned seed, std::vector<Model> corpus) : seed_(seed)
{
    for (Model& model : corpus) {
        xmutation::Original o;
        // Only models that readOriginal accepts are kept, so mutated can reparse corpus_ entries;
        // if none pass, seeded never takes the corpus branch.
        if (xmutation::readOriginal(model.bytes, o))
            corpus_.push_back(std::move(model));
    }
    const std::vector<XBodyCase>& cases = xBodyCases();
    // The table is filled case by case: with six forms, case 0 fills indices 0 to 5 (or only its
    // four binary forms if binaryOnly), then case 1 follows.
    for (size_t item = 0; item < cases.size(); ++item)
        for (int form = 0; form < kForms; ++form)
            if (!cases[item].binaryOnly || !isText(form))
                table_.push_back({item, form});
}

XBody XBodyGenerator::generate(size_t index) const
{
    if (index < table_.size())
        return fixed(table_[index].item, table_[index].form, xBodyCases()[table_[index].item].a);
    return seeded(index);
}

XBody XBodyGenerator::fixed(size_t item, int form, unsigned a) const
{
    const XBodyCase& c = xBodyCases()[item];
    XTokenWriter out(writerForm(form));
    c.write(out, a, c.b);
    XBody body;
    body.bytes = out.bytes();
    // The tzip, bzip32 and bzip64 forms compress the finished bytes with mszip.
    if (form >= kTzip)
        body.bytes = mszip::compress(body.bytes);
    body.kind = c.kind;
    body.what = std::string(c.what) + " a=" + std::to_string(a) + " b=" + std::to_string(c.b) + " " + kFormNames[form];
    return body;
}

// A real model mutated (a third of the time when there are models), else a
// fixed case in any form with its edge number moved a little, or for names
// to any length up to 4 KB.
XBody XBodyGenerator::seeded(size_t index) const
{
    const unsigned random = mix(seed_, index);
    // The remainder mod 3 chooses the branch, and the quotient picks the table entry or the model.
    if (!corpus_.empty() && random % 3 == 0)
        return mutated(index, random / 3);
    const Entry& entry = table_[(random / 3) % table_.size()];
    const XBodyCase& c = xBodyCases()[entry.item];
    const unsigned step = mix(seed_ + 1, index);
    // step % 7 is 0 to 6, so a lands between c.a-3 and c.a+3, clamped at 0: for c.a = 2 and step %
    // 7 = 0, moved is 2 and a becomes 0.
    const unsigned moved = c.a + step % 7;
    unsigned a = moved > 3 ? moved - 3 : 0;
    if (std::string(c.kind) == "names")
        a = 1 + step % 4096;
    return fixed(entry.item, entry.form, a);
}

XBody XBodyGenerator::mutated(size_t index, unsigned random) const
{
    // The remainder mod the corpus size picks the file, and the quotient after it, mod 3, gives 1
    // to 3 steps.
    const size_t file = random % corpus_.size();
    xmutation::Original o;
    xmutation::readOriginal(corpus_[file].bytes, o);
    xmutation::Seeded steps(mix(seed_ + 2, index));
    XBody body;
    body.bytes = o.bytes;
    const unsigned count = 1 + random / unsigned(corpus_.size()) % 3;
    for (unsigned i = 0; i < count; ++i) {
        // Each round mutates the current o. Between rounds the result is reparsed into o so the
        // next step works on it, and if it no longer parses the loop stops with the last mutation
        // as the body.
        body.bytes = xmutation::mutate(o, steps);
        if (i + 1 < count && !xmutation::readOriginal(body.bytes, o))
            break;
    }
    body.kind = "corpus";
    body.what = "mutation of " + corpus_[file].name + " steps=" + std::to_string(count);
    return body;
}
