/*
 * Builds a table of X file bodies for probing a loader's edges. Each body is written through an
 * XTokenWriter by a function taking two unsigned arguments. The bodies cover name lengths,
 * template counts and widths, GUIDs reused under other template names, counts that wrap when
 * multiplied, large work, cost bounds, references, empty binary integer lists, and deep or wide
 * nesting. makeCases pairs each writer with a list of first and a list of second arguments, giving
 * one case per pair. Cost edges are derived from LoadCost constants, so they follow those limits.
 * xBodyCases builds the table once and hands out the same one each call.
 */
#include "XBodyCases.h"

#include "model/CostShapes.h"
#include "modeller/model/xfile/LoadCost.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace {

using xfile::detail::dword;
using xfile::detail::floats;

// Given to declare() without braces: kMeshGuid for the templates Loose and Shape, kTextureGuid for
// Picture.
const char kMeshGuid[] = "3D82AB44-62DA-11cf-AB39-0020AF71E433";
const char kTextureGuid[] = "A42790E1-7810-11cf-8F52-0040333594A3";

// One template member as declare() writes it; an array's dimension is either digits or the name of
// a counting member.
struct Member {
    std::string type;
    std::string name;
    std::string dimension; // not an array when empty
};

// A distinct GUID per n, with 0x7E570000 + n in the first group and n in the last. For example,
// guidOf(1) gives 7E570001-5A1E-4C0D-9E2B-000000000001: 36 characters, which fit in 40 with the
// terminator.
std::string guidOf(unsigned n)
{
    char text[40];
    std::snprintf(text, sizeof text, "%08X-5A1E-4C0D-9E2B-%012X", 0x7E570000u + n, n);
    return text;
}

// A name of the length given, letters and digits, different for each salt.
std::string longName(size_t length, unsigned salt = 0)
{
    std::string name = "N" + std::to_string(salt) + "_";
    const char* letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // For example, longName(6, 1) starts "N1_", then adds letters[22] 'w', letters[29] 'D' and
    // letters[36] 'K', giving "N1_wDK".
    while (name.size() < length)
        name += letters[(name.size() * 7 + salt) % 62];
    // Cuts the prefix when length is shorter: longName(2) gives "N0".
    name.resize(length);
    return name;
}

// Only these type words are written as keywords; any other type, such as Vector or Nothing, is
// written as a name.
bool isKeyword(const std::string& word)
{
    for (const char* k : {"WORD", "DWORD", "FLOAT", "DOUBLE", "CHAR", "UCHAR", "SWORD", "SDWORD", "STRING"})
        if (word == k)
            return true;
    return false;
}

void typeName(XTokenWriter& out, const std::string& type)
{
    if (isKeyword(type))
        out.keyword(type);
    else
        out.name(type);
}

// The output is array type name [ dimension ] ; with the array parts only for a dimensioned
// member.
void member(XTokenWriter& out, const Member& m)
{
    if (!m.dimension.empty())
        out.keyword("array");
    typeName(out, m.type);
    out.name(m.name);
    if (!m.dimension.empty()) {
        out.punct('[');
        // A dimension of digits only is written as a number; "n" or "nVertices" is written as a
        // member name.
        if (m.dimension.find_first_not_of("0123456789") == std::string::npos)
            out.dimension(unsigned(std::stoul(m.dimension)));
        else
            out.name(m.dimension);
        out.punct(']');
    }
    out.punct(';');
}

// restriction: empty (closed), "..." (open) or names parted by ','.
void restrict(XTokenWriter& out, const std::string& restriction)
{
    if (restriction.empty())
        return;
    // An open restriction: in text one raw "[...]" line; in binary '[', three '.' tokens and ']'.
    if (restriction == "...") {
        if (!out.binary())
            return out.raw("[...]\n");
        out.punct('[');
        for (int i = 0; i < 3; ++i)
            out.punct('.');
        return out.punct(']');
    }
    out.punct('[');
    // Splits at commas. "Mesh,Frame" writes '[' Mesh ',' Frame ']', and at then steps to 11, past
    // the size of 10, ending the loop. A name without a comma is written alone.
    for (size_t at = 0, end = 0; at <= restriction.size(); at = end + 1) {
        end = restriction.find(',', at);
        end = end == std::string::npos ? restriction.size() : end;
        if (at)
            out.punct(',');
        out.name(restriction.substr(at, end - at));
    }
    out.punct(']');
}

// An empty member list gives a template without members; an empty restriction gives a closed
// template.
void declare(XTokenWriter& out, const std::string& name, const std::string& guid, const std::vector<Member>& members,
             const std::string& restriction = "")
{
    out.keyword("template");
    out.name(name);
    out.punct('{');
    out.guid(guid);
    for (const Member& m : members)
        member(out, m);
    restrict(out, restriction);
    out.punct('}');
}

void quad(XTokenWriter& out, const std::string& name = "")
{
    // The quad comes from xfile::quad with both float arguments 0.
    xfile::detail::writeMesh(out, xfile::quad(name, 0.0f, 0.0f));
}

// An object of a template of DWORDs.
void dwords(XTokenWriter& out, const std::string& type, const std::string& name, const std::vector<unsigned>& values)
{
    out.open(type, name);
    for (unsigned v : values)
        dword(out, v);
    out.close();
}

void openMaterial(XTokenWriter& out, const std::string& name)
{
    // The material opens with default values and is left open for the caller's children and close.
    xfile::detail::openMaterial(out, xfile::Material(), name);
}

// The quad's vertices and faces, then the start of a material list of one
// material for both faces: the caller writes the material and closes both.
void openQuadWithList(XTokenWriter& out)
{
    const xfile::Mesh mesh = xfile::quad("", 0.0f, 0.0f);
    out.open("Mesh", "");
    xfile::detail::writeVectors(out, mesh.positions);
    xfile::detail::writeFaces(out, mesh.faces);
    out.open("MeshMaterialList", "");
    // One material, then two face indices, both 0.
    dword(out, 1);
    dword(out, 2);
    xfile::detail::array(out, std::vector<unsigned>{0, 0}, [&](unsigned i) { out.integer(i); });
}

// --- names

void frameNames(XTokenWriter& out, unsigned length, unsigned)
{
    // Three named frames, each holding an empty unnamed frame; only the last also gets the quad.
    // Salts 0 to 2 keep the names distinct.
    for (unsigned i = 0; i < 3; ++i) {
        out.open("Frame", longName(length, i));
        out.open("Frame", "");
        out.close();
        if (i == 2)
            quad(out);
        out.close();
    }
}

void templateName(XTokenWriter& out, unsigned length, unsigned)
{
    // The long name names the template, its object comes before the quad, and the restriction
    // names Mesh and Frame.
    declare(out, longName(length), guidOf(1), {{"DWORD", "a", ""}}, "Mesh,Frame");
    dwords(out, longName(length), "", {1});
    quad(out);
}

void memberName(XTokenWriter& out, unsigned length, unsigned)
{
    // The long name is the first of two DWORD members; the object gives both values 7 and 8.
    declare(out, "LongMember", guidOf(2), {{"DWORD", longName(length), ""}, {"DWORD", "b", ""}});
    dwords(out, "LongMember", "", {7, 8});
    quad(out);
}

void restrictionName(XTokenWriter& out, unsigned length, unsigned)
{
    // The restriction is one long name with no comma.
    declare(out, "Restricted", guidOf(3), {{"DWORD", "a", ""}}, longName(length));
    dwords(out, "Restricted", "", {1});
    quad(out);
}

void objectName(XTokenWriter& out, unsigned length, unsigned)
{
    quad(out, longName(length));
}

// A long name then a reference to it, or (stringFirst) a texture name of
// that length in a named material the mesh's list then refers to.
void beforeReference(XTokenWriter& out, unsigned length, unsigned stringFirst)
{
    // The first way puts a long frame name before a reference to it. The other puts a long texture
    // string before the list's reference to the material "Shared".
    if (!stringFirst) {
        out.open("Frame", longName(length));
        quad(out);
        out.close();
        out.open("Frame", "");
        out.reference(longName(length));
        return out.close();
    }
    openMaterial(out, "Shared");
    out.open("TextureFilename", "");
    out.string(longName(length));
    out.separator(';');
    out.close();
    out.close();
    openQuadWithList(out);
    // The list's one material comes through this reference; the two closes end the list and then
    // the mesh.
    out.reference("Shared");
    out.close();
    out.close();
}

// A name of the length at one place: template, member, restriction, object,
// reference target, undeclared type, or a string before a reference.
void namePlace(XTokenWriter& out, unsigned length, unsigned place)
{
    // Place 6 and any larger place both give the string-first form.
    switch (place) {
    case 0: return templateName(out, length, 0);
    case 1: return memberName(out, length, 0);
    case 2: return restrictionName(out, length, 0);
    case 3: return objectName(out, length, 0);
    case 4: return beforeReference(out, length, 0);
    // An object of a never-declared type named by the long name, then the quad.
    case 5: dwords(out, longName(length), "", {1}); return quad(out);
    default: return beforeReference(out, length, 1);
    }
}

// --- templates

void manyTemplates(XTokenWriter& out, unsigned count, unsigned)
{
    // Each declaration takes guidOf(100 + i). Only the last is instantiated, so with 145 the
    // object is of Many144.
    for (unsigned i = 0; i < count; ++i)
        declare(out, "Many" + std::to_string(i), guidOf(100 + i), {{"DWORD", "a", ""}});
    dwords(out, "Many" + std::to_string(count - 1), "", {1});
    quad(out);
}

// An open template of that many DWORDs whose object holds a frame, or refers to a mesh.
void wideTemplate(XTokenWriter& out, unsigned members, unsigned reference)
{
    // Target comes first, so the reference variant refers to a mesh already defined.
    quad(out, "Target");
    std::vector<Member> list;
    for (unsigned i = 0; i < members; ++i)
        list.push_back({"DWORD", "m" + std::to_string(i), ""});
    // The open restriction lets the object hold a child quad or a reference after its members,
    // which are given 0 to members - 1.
    declare(out, "Wide", guidOf(4), list, "...");
    out.open("Wide", "");
    for (unsigned i = 0; i < members; ++i)
        dword(out, i);
    if (reference)
        out.reference("Target");
    else
        quad(out);
    out.close();
}

// --- standard GUIDs under other names

void textureGuid(XTokenWriter& out, unsigned value, unsigned)
{
    // Picture takes kTextureGuid with one DWORD. Its object, holding value, sits in the material
    // where a texture name would be. The three closes end the material, the list and the mesh.
    declare(out, "Picture", kTextureGuid, {{"DWORD", "n", ""}});
    openQuadWithList(out);
    openMaterial(out, "");
    dwords(out, "Picture", "", {value});
    out.close();
    out.close();
    out.close();
}

void meshGuidLoose(XTokenWriter& out, unsigned inFrame, unsigned)
{
    // Loose takes kMeshGuid but has a DWORD and a FLOAT as members. Its object holds 1, 2.0 and a
    // child quad, inside a frame when inFrame is set, and a plain quad follows at the top.
    declare(out, "Loose", kMeshGuid, {{"DWORD", "a", ""}, {"FLOAT", "b", ""}}, "...");
    if (inFrame)
        out.open("Frame", "");
    out.open("Loose", "");
    dword(out, 1);
    out.real(2.0f);
    out.separator(';');
    quad(out);
    out.close();
    if (inFrame)
        out.close();
    quad(out);
}

// A real mesh's data under another template name with the mesh GUID; with a
// plain mesh beside it, or normals inside it.
void meshGuidRenamed(XTokenWriter& out, unsigned variant, unsigned)
{
    // Shape declares vertex and face arrays sized by count members under kMeshGuid. Variant 1 adds
    // a plain quad beside it, and variant 2 adds normals inside it.
    declare(out, "Shape", kMeshGuid,
            {{"DWORD", "nVertices", ""},
             {"Vector", "vertices", "nVertices"},
             {"DWORD", "nFaces", ""},
             {"MeshFace", "faces", "nFaces"}},
            "...");
    const xfile::Mesh mesh = xfile::quad("", 0.0f, 0.0f);
    out.open("Shape", "S");
    xfile::detail::writeVectors(out, mesh.positions);
    xfile::detail::writeFaces(out, mesh.faces);
    if (variant == 2) {
        out.open("MeshNormals", "");
        xfile::detail::writeVectors(out, mesh.normals);
        xfile::detail::writeFaces(out, mesh.faces);
        out.close();
    }
    out.close();
    if (variant == 1)
        quad(out);
}

// --- counts that wrap when multiplied

enum CountSlot { kVertices, kNormals, kFaces, kUvs, kMaterials, kFaceIndexes };

void countedVectors(XTokenWriter& out, unsigned count, const std::vector<xfile::Vec3>& vectors)
{
    // The count goes first and the vectors follow unchanged, so any count other than
    // vectors.size() disagrees with the data.
    dword(out, count);
    xfile::detail::array(out, vectors, [&](const xfile::Vec3& v) {
        const float xyz[] = {v.x, v.y, v.z};
        floats(out, xyz, 3);
    });
}

// The quad with one count (slot b) replaced by a; the data stays the quad's.
void wrappedCount(XTokenWriter& out, unsigned count, unsigned slot)
{
    const xfile::Mesh mesh = xfile::quad("", 0.0f, 0.0f);
    // Only the chosen slot takes count. makeCases never passes kFaces here, and faces go through
    // writeFaces unchanged.
    auto n = [&](CountSlot s, unsigned real) { return slot == unsigned(s) ? count : real; };
    out.open("Mesh", "");
    countedVectors(out, n(kVertices, 4), mesh.positions);
    xfile::detail::writeFaces(out, mesh.faces);
    out.open("MeshNormals", "");
    countedVectors(out, n(kNormals, 4), mesh.normals);
    xfile::detail::writeFaces(out, mesh.faces);
    out.close();
    out.open("MeshTextureCoords", "");
    dword(out, n(kUvs, 4));
    xfile::detail::array(out, mesh.uvs, [&](const xfile::Vec2& uv) {
        const float pair[] = {uv.u, uv.v};
        floats(out, pair, 2);
    });
    out.close();
    out.open("MeshMaterialList", "");
    dword(out, n(kMaterials, 1));
    dword(out, n(kFaceIndexes, 2));
    xfile::detail::array(out, std::vector<unsigned>{0, 0}, [&](unsigned i) { out.integer(i); });
    xfile::detail::writeMaterial(out, xfile::Material());
    out.close();
    out.close();
}

// A face count past the first: the faces then stop after two.
void wrappedFaces(XTokenWriter& out, unsigned count, unsigned)
{
    const xfile::Mesh mesh = xfile::quad("", 0.0f, 0.0f);
    out.open("Mesh", "");
    xfile::detail::writeVectors(out, mesh.positions);
    dword(out, count);
    xfile::detail::array(out, mesh.faces, [&](const std::vector<unsigned>& face) {
        // Each face is its index count as a DWORD, then its indices.
        dword(out, face.size());
        xfile::detail::array(out, face, [&](unsigned i) { out.integer(i); });
    });
    out.close();
}

// --- work

// An array of count objects of a member-less template.
void emptyArray(XTokenWriter& out, unsigned count, unsigned)
{
    // Crowd's second member is an n-long array of member-less Nothing. The object written gives
    // only n, so count elements hold no data, with count up to 4,294,967,295.
    declare(out, "Nothing", guidOf(5), {});
    declare(out, "Crowd", guidOf(6), {{"DWORD", "n", ""}, {"Nothing", "items", "n"}});
    dwords(out, "Crowd", "", {count});
    quad(out);
}

// A mesh of that many vertices and triangles over them.
xfile::Mesh bigMesh(unsigned vertices, unsigned triangles)
{
    xfile::Mesh mesh;
    // Positions spread over a 256-wide grid with a third coordinate of i % 7.
    for (unsigned i = 0; i < vertices; ++i)
        mesh.positions.push_back({float(i % 256), float(i / 256), float(i % 7)});
    for (unsigned i = 0; i < triangles; ++i)
        mesh.faces.push_back({i % vertices, (i + 1) % vertices, (i + 2) % vertices});
    return mesh;
}

void largeMesh(XTokenWriter& out, unsigned vertices, unsigned triangles)
{
    xfile::detail::writeMesh(out, bigMesh(vertices, triangles));
}

// Three meshes under moved frames, the first of that many triangles over 11 vertices.
void joinedThree(XTokenWriter& out, unsigned triangles, unsigned)
{
    // Frames A, B and C are moved by one unit along each axis in turn, each holding one mesh; only
    // A's size varies.
    const std::vector<xfile::Node> nodes = {
        xfile::Node::translated("A", 1.0f, 0.0f, 0.0f, {xfile::Node::meshNode(bigMesh(11, triangles))}),
        xfile::Node::translated("B", 0.0f, 1.0f, 0.0f, {xfile::Node::meshNode(xfile::quad("", 0.0f, 0.0f))}),
        xfile::Node::translated("C", 0.0f, 0.0f, 1.0f, {xfile::Node::meshNode(xfile::quad("", 0.0f, 0.0f))})};
    for (const xfile::Node& node : nodes)
        xfile::detail::writeNode(out, node);
}

// --- the load's cost, each class at its bound and past it

void writeNodes(XTokenWriter& out, const std::vector<xfile::Node>& nodes)
{
    for (const xfile::Node& node : nodes)
        xfile::detail::writeNode(out, node);
}

void costCrowded(XTokenWriter& out, unsigned n, unsigned)
{
    // costshape::crowded(n) is written as one mesh; makeCases passes the edge and one past it.
    xfile::detail::writeMesh(out, costshape::crowded(n));
}

void costJoined(XTokenWriter& out, unsigned n, unsigned)
{
    // The frames from costshape::crowdedJoined(n) are written in order.
    writeNodes(out, costshape::crowdedJoined(n));
}

void costFan(XTokenWriter& out, unsigned n, unsigned)
{
    xfile::detail::writeMesh(out, costshape::fan(n));
}

void costEqualKeys(XTokenWriter& out, unsigned cells, unsigned)
{
    xfile::detail::writeMesh(out, costshape::grid(cells, true));
}

void costFaces(XTokenWriter& out, unsigned faces, unsigned)
{
    xfile::detail::writeMesh(out, costshape::spread(faces));
}

void costMaterials(XTokenWriter& out, unsigned count, unsigned)
{
    writeNodes(out, costshape::materials(count));
}

// A grid with one value that is not finite: a position, a normal, a texture
// coordinate, a material's power, or its frame's matrix.
void notFinite(XTokenWriter& out, unsigned where, unsigned)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The grid gets normals, coordinates, one material and a material index per face, so each
    // place to spoil exists.
    xfile::Mesh mesh = costshape::grid(4);
    mesh.normals.assign(mesh.positions.size(), {0.0f, 0.0f, 1.0f});
    mesh.uvs.assign(mesh.positions.size(), {0.0f, 0.0f});
    mesh.materials.resize(1);
    mesh.faceMaterials.assign(mesh.faces.size(), 0);
    xfile::Node frame = xfile::Node::translated("F", 1.0f, 0.0f, 0.0f, {});
    // 0 makes a position's x NaN, 1 a normal's y infinite, 2 a coordinate's v NaN, and 3 the
    // material power NaN. Any other value sets the last of the frame's 16 matrix values to 0.
    switch (where) {
    case 0: mesh.positions[3].x = nan; break;
    case 1: mesh.normals[3].y = std::numeric_limits<float>::infinity(); break;
    case 2: mesh.uvs[3].v = nan; break;
    case 3: mesh.materials[0].power = nan; break;
    default: frame.matrix[15] = 0.0f; break;
    }
    // The mesh goes under F only after the switch, so all five variants are written the same way.
    frame.children = {xfile::Node::meshNode(mesh)};
    xfile::detail::writeNode(out, frame);
}

// The largest n whose n * n + extra stays within limit.
unsigned rootWithin(uint64_t limit, uint64_t extra = 0)
{
    uint64_t n = uint64_t(std::sqrt(double(limit)));
    while (n * n + extra * n > limit)
        --n;
    while ((n + 1) * (n + 1) + extra * (n + 1) <= limit)
        ++n;
    return unsigned(n);
}

unsigned equalKeyCellsWithin(uint64_t limit)
{
    uint64_t c = 1;
    // Gives the largest c ≥ 1 with 6·c²·(c+1)² ≤ limit, or 1 when even 2 fails. For a limit of
    // 1,000: 2 gives 216 and 3 gives 864, both within, but 4 gives 2,400, so the result is 3.
    while (6 * (c + 1) * (c + 1) * (c + 2) * (c + 2) <= limit)
        ++c;
    return unsigned(c);
}

// --- references

// An object that refers to itself: a Header, a frame, a mesh.
void selfReference(XTokenWriter& out, unsigned variant, unsigned)
{
    // Variant 0 is a Header of three DWORDs referring to itself with the quad at the top. Variant
    // 1 is a frame referring to itself and then holding the quad. Variant 2 is a mesh with its
    // data referring to itself.
    if (variant == 0) {
        out.open("Header", "Header");
        for (unsigned v : {1, 2, 3})
            dword(out, v);
        out.reference("Header");
        out.close();
        return quad(out);
    }
    const xfile::Mesh mesh = xfile::quad("", 0.0f, 0.0f);
    out.open(variant == 1 ? "Frame" : "Mesh", "Self");
    if (variant == 2) {
        xfile::detail::writeVectors(out, mesh.positions);
        xfile::detail::writeFaces(out, mesh.faces);
    }
    out.reference("Self");
    if (variant == 1)
        quad(out);
    out.close();
}

// Frames each referring to the next, the last to the first.
void referenceCycle(XTokenWriter& out, unsigned length, unsigned)
{
    for (unsigned i = 0; i < length; ++i) {
        out.open("Frame", "C" + std::to_string(i));
        // Each Ci refers to C((i+1) % length), so with length 1, C0 refers to itself. Only C0
        // holds the quad, after its reference.
        out.reference("C" + std::to_string((i + 1) % length));
        if (i == 0)
            quad(out);
        out.close();
    }
}

// Frames each referring twice to the one before: 2^steps paths to the mesh.
void referenceLadder(XTokenWriter& out, unsigned steps, unsigned)
{
    out.open("Frame", "L0");
    quad(out);
    out.close();
    // Each Li refers twice to L(i-1); with 30 steps that is 2^30, or 1,073,741,824 paths to L0's
    // quad.
    for (unsigned i = 1; i <= steps; ++i) {
        out.open("Frame", "L" + std::to_string(i));
        out.reference("L" + std::to_string(i - 1));
        out.reference("L" + std::to_string(i - 1));
        out.close();
    }
}

// A mesh referred to before, after, from outside its frames, never defined, or at the top.
void referenceOrder(XTokenWriter& out, unsigned variant, unsigned)
{
    // Variant 0 refers before M is defined, 1 after it, 2 to an M nested in frames A and B, 3 to a
    // name never defined, and 4 from the top level.
    if (variant == 1 || variant == 4)
        quad(out, "M");
    if (variant == 2) {
        out.open("Frame", "A");
        out.open("Frame", "B");
        quad(out, "M");
        out.close();
        out.close();
    }
    if (variant == 4)
        return out.reference("M");
    out.open("Frame", "");
    out.reference(variant == 3 ? "Nowhere" : "M");
    out.close();
    // For variant 3, M is still written, but the frame refers to Nowhere.
    if (variant == 0 || variant == 3)
        quad(out, "M");
}

// --- an empty binary integer list, then more tokens in the same object

void emptyList(XTokenWriter& out, unsigned hidden, unsigned)
{
    // Q is defined first so the hidden reference has a target. Each variant puts one token right
    // after an empty integer list inside a Header, then three DWORDs.
    quad(out, "Q");
    out.open("Header", "");
    out.emptyIntegerList();
    switch (hidden) {
    case 0: out.string("hidden"); break;
    case 1: out.reference("Q"); break;
    case 2: out.name("Q"); break;
    case 3: floats(out, xfile::Material().diffuse, 2); break;
    case 4: return; // the file ends just after the list
    // Any other value writes a second empty list.
    default: out.emptyIntegerList();
    }
    for (unsigned v : {1, 2, 3})
        dword(out, v);
    out.close();
}

// --- deep and wide bodies

// Frames nested that deep, each moved a little (moved: nested transforms), the
// mesh at the bottom; written frame by frame, so the work grows with the depth.
void frameChain(XTokenWriter& out, unsigned depth, unsigned moved)
{
    const xfile::Node step = xfile::Node::translated("", 0.001f, 0.0f, 0.0f, {});
    // depth - 1 frames are opened, each with a FrameTransformMatrix of the step's 16 values when
    // moved. writeNode adds the last frame holding the quad, giving depth frames in all.
    for (unsigned i = 1; i < depth; ++i) {
        out.open("Frame", "");
        if (moved) {
            out.open("FrameTransformMatrix", "");
            xfile::detail::array(out, std::vector<float>(step.matrix, step.matrix + 16), [&](float v) { out.real(v); });
            // The matrix's values end with ';' after the array.
            out.separator(';');
            out.close();
        }
    }
    xfile::detail::writeNode(out, xfile::Node::frame("", {xfile::Node::meshNode(xfile::quad("", 0.0f, 0.0f))}));
    for (unsigned i = 1; i < depth; ++i)
        out.close();
}

// Objects of an open template nested that deep, a mesh at the bottom and one at the top.
void openChain(XTokenWriter& out, unsigned depth, unsigned)
{
    // Box has no members and an open restriction, so each Box may hold the next. The innermost
    // holds a quad, and a second quad follows at the top.
    declare(out, "Box", guidOf(7), {}, "...");
    for (unsigned i = 0; i < depth; ++i)
        out.open("Box", "");
    quad(out);
    for (unsigned i = 0; i < depth; ++i)
        out.close();
    quad(out);
}

// One frame holding that many empty frames, then the mesh.
void wideFrame(XTokenWriter& out, unsigned children, unsigned)
{
    out.open("Frame", "");
    // The children are opened and closed empty, and the quad comes last.
    for (unsigned i = 0; i < children; ++i) {
        out.open("Frame", "");
        out.close();
    }
    quad(out);
    out.close();
}

// That many top-level Headers, empty frames or meshes.
void topLevel(XTokenWriter& out, unsigned count, unsigned kind)
{
    // Kind 0 writes Headers of 1, 0, 1; kind 1 writes empty frames; any other kind writes quads.
    // One more quad always follows, so kind 2 with 100 gives 101 meshes.
    for (unsigned i = 0; i < count; ++i) {
        if (kind == 0)
            dwords(out, "Header", "", {1, 0, 1});
        else if (kind == 1)
            dwords(out, "Frame", "", {});
        else
            quad(out);
    }
    quad(out);
}

std::vector<XBodyCase> makeCases()
{
    std::vector<XBodyCase> cases;
    // The loop over b is the outer one, so every a for the first b comes before the second b.
    // binaryOnly marks cases written only as binary.
    auto add = [&](const char* kind, const char* what, std::vector<unsigned> as, std::vector<unsigned> bs,
                   void (*write)(XTokenWriter&, unsigned, unsigned), bool binaryOnly = false) {
        for (unsigned b : bs)
            for (unsigned a : as)
                cases.push_back({kind, what, a, b, write, binaryOnly});
    };
    add("names", "frame-name", {72, 73, 74, 87, 88, 89}, {0}, frameNames);
    add("names", "template-name", {66, 67, 68, 100}, {0}, templateName);
    add("names", "member-name", {42, 43, 44, 100}, {0}, memberName);
    add("names", "restriction-name", {199, 200, 201}, {0}, restrictionName);
    add("names", "object-name", {79, 80, 81}, {0}, objectName);
    add("names", "before-reference", {510, 511, 512, 513}, {0, 1}, beforeReference);
    add("names", "name-place", {255, 256, 1024, 4096}, {0, 1, 2, 3, 4, 5, 6}, namePlace);
    add("templates", "many-templates", {144, 145, 146, 147, 400}, {0}, manyTemplates);
    add("templates", "wide-template", {50, 51, 52, 200}, {0, 1}, wideTemplate);
    add("guids", "texture-guid", {0, 5, 0xFFFFFFFFu}, {0}, textureGuid);
    add("guids", "mesh-guid-loose", {0, 1}, {0}, meshGuidLoose);
    add("guids", "mesh-guid-renamed", {0, 1, 2}, {0}, meshGuidRenamed);
    // Counted as vectors of three 4-byte floats, 357,913,941 make 4,294,967,292 bytes, under 2^32,
    // and 357,913,942 make 4,294,967,304, past it. 715,827,882 and 715,827,883 sit the same way
    // around 2^32 / 6.
    add("counts", "wrapped-count", {357913941, 357913942, 357913943, 715827882, 715827883, 715827884},
        {kVertices, kNormals, kUvs}, wrappedCount);
    // 59,652,323 and 59,652,324 sit on either side of 2^32 / 72, which is 59,652,323.5.
    add("counts", "wrapped-count", {59652323, 59652324, 59652325, 0xFFFFFFFFu}, {kMaterials, kFaceIndexes},
        wrappedCount);
    // 1,073,741,824 is 2^30, so four times it is exactly 2^32.
    add("counts", "wrapped-faces", {357913942, 1073741824, 0xFFFFFFFFu}, {0}, wrappedFaces);
    add("work", "empty-array", {99999999, 100000000, 4294967295u}, {0}, emptyArray);
    add("work", "large-mesh", {69999, 70000, 70001}, {65535, 65536}, largeMesh);
    add("work", "joined-three", {19999, 20000, 20001}, {0}, joinedThree);
    // crowdedAt is the largest n with n² ≤ kMaxCornerPairs / 3, and fanAt the largest with n² + 2n
    // ≤ kMaxCornerPairs.
    const unsigned crowdedAt = rootWithin(LoadCost::kMaxCornerPairs / 3);
    const unsigned fanAt = rootWithin(LoadCost::kMaxCornerPairs, 2);
    // cellsAt is the largest c with 6·c²·(c+1)² ≤ kMaxKeyScan; each cost case takes its edge and
    // one past it.
    const unsigned cellsAt = equalKeyCellsWithin(LoadCost::kMaxKeyScan);
    const unsigned facesAt = unsigned(LoadCost::kMaxFaces);
    const unsigned materialsAt = unsigned(LoadCost::kMaxMaterials);
    add("cost", "crowded", {crowdedAt, crowdedAt + 1}, {0}, costCrowded);
    add("cost", "crowded-joined", {crowdedAt, crowdedAt + 1}, {0}, costJoined);
    add("cost", "fan", {fanAt, fanAt + 1}, {0}, costFan);
    add("cost", "equal-keys", {cellsAt, cellsAt + 1}, {0}, costEqualKeys);
    add("cost", "faces", {facesAt, facesAt + 1}, {0}, costFaces);
    add("cost", "materials", {materialsAt, materialsAt + 1}, {0}, costMaterials);
    add("cost", "not-finite", {0, 1, 2, 3, 4}, {0}, notFinite, true);
    add("refs", "self", {0, 1, 2}, {0}, selfReference);
    add("refs", "cycle", {1, 2, 3, 10}, {0}, referenceCycle);
    add("refs", "ladder", {10, 20, 30}, {0}, referenceLadder);
    add("refs", "order", {0, 1, 2, 3, 4}, {0}, referenceOrder);
    add("emptylist", "hidden-after-empty-list", {0, 1, 2, 3, 4, 5}, {0}, emptyList, true);
    // Chain depths cluster around 2,000, with and without nested transforms.
    add("deep", "frame-chain", {100, 1000, 1998, 1999, 2000, 2001}, {0, 1}, frameChain);
    add("deep", "open-chain", {1999, 2000, 2001, 10000}, {0}, openChain);
    add("deep", "wide-frame", {1000, 100000}, {0}, wideFrame);
    add("deep", "top-level", {1000, 100000}, {0, 1}, topLevel);
    add("deep", "top-level", {100, 1000}, {2}, topLevel);
    return cases;
}

}

const std::vector<XBodyCase>& xBodyCases()
{
    // Built on the first call and returned by reference, so every caller shares one table.
    static const std::vector<XBodyCase> cases = makeCases();
    return cases;
}
