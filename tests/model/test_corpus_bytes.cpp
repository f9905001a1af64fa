// What the loader makes of every corpus file, pinned byte for byte: the
// vertices, indices, attributes and materials the editor builds its model from.
#include "modeller/model/ComRef.h"
#include "modeller/model/MeshJoin.h"
#include "modeller/model/xfile/XFileBytes.h"
#include "CorpusFiles.h"
#include "TestDevice.h"
#include "gfl/Logger.h"

#include <doctest/doctest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// One recorded expectation per corpus file. The test compares what loadedHash returns for the file
// with hash, so an empty hash stands for any path where loadedHash gives up: preparation not
// ready, no mesh, or a failed load.
struct LoadedBytes {
    const char* file; // below the corpus folder
    const char* hash; // of the loaded mesh and materials; empty when it does not load
};

// Recorded from the loader before the body was rebuilt by the editor.
const LoadedBytes kLoaded[] = {
    {"assimp-anim-cylinder\\anim_test.x", "ve1c30b8f i5faa1d41 ae2c4d99a me6398a48"},
    {"assimp-cube-3formats\\test_cube_binary.x", "va3b03aa5 i082c5833 aa09d945a me7fd4d6a"},
    {"assimp-cube-3formats\\test_cube_compressed.x", "va3b03aa5 i082c5833 aa09d945a me7fd4d6a"},
    {"assimp-cube-3formats\\test_cube_text.x", "va3b03aa5 i082c5833 aa09d945a m5992f126"},
    {"assimp-malformed\\OV_GetNextToken.x", ""},
    {"assimp-malformed\\malformed_skinweights_oob.x", "va3b03aa5 i082c5833 aa09d945a m5992f126"},
    {"assimp-maya-cube\\test.x", "v68d57f09 ie8f3bb9d aa09d945a md2d42145"},
    {"assimp-truespace-bin\\fromtruespace_bin32.x", "ve84f5130 i4090173c a001cff0e mda35f869"},
    {"dx-airplane\\airplane 2.x", "v5943ab01 i1b6d735e a8fa7f6d9 mcb362bc8"},
    {"dx-ball-bin\\ball.x", "v5681a429 i1bd6917d a3676a5a2 m4ec3c20c"},
    {"dx-bigship1-bin\\bigship1.x", "v6b0a92d6 i19558554 a5f8e32df m97a45843"},
    {"dx-cell\\cell.x", "v452809dd i7a2d9f8a a0a546ec9 mbe9b9b1d"},
    {"dx-knot\\knot.x", "vf4e3293e ie83f0f21 a70189b47 maa9854d7"},
    {"dx-lobby-skybox\\lobby_skybox.x", "v8ff11b0e id779135e a18e0e0cd m73e5b7ae"},
    {"dx-mslogo-bin\\mslogo.x", "vfc4bf94e ifcb8016e a89afc487 mdd5f016c"},
    {"dx-room\\room.x", "va86f3216 if89e87fc a88a97e9e m0ac88d8e"},
    {"dx-tiger\\tiger.x", "vd83b2fd1 if52baba1 a2cd77817 m5d1a97b9"},
    {"dx-tiger\\tiger_crlf.x", "vd83b2fd1 if52baba1 a2cd77817 m5d1a97b9"},
    {"dx-vinestart-bin\\vinestart.x", "v577074e2 i93371592 a0408c320 maa9854d7"},
    {"kwxport-vcolor-cube\\kwxport_test_cubewithvcolors.x", "vbcc9b7d5 ibd91768b af0bbf81a m3f6a24f4"},
    {"minetest-character\\character.x", "v412a7317 i497b69e9 ac86ec345 m02e14c3d"},
    {"wine-tzip-vectors\\compressed_object.x", ""},
    {"wine-tzip-vectors\\compressed_template.x", ""},
    {"wine-tzip-vectors\\empty_tzip_file.x", ""},
};

// A 64-bit FNV-1a hash: each byte is XORed into the state, which is then multiplied by the FNV
// prime. text() keeps only the upper 32 bits, so every term in kLoaded is eight hex digits after
// its letter.
class Fnv {
public:
    void add(const void* data, size_t size)
    {
        const unsigned char* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i)
            hash_ = (hash_ ^ bytes[i]) * 0x100000001B3ull;
    }
    // Hashes the four bytes of value as they lie in memory, so counts and flags enter the hash as
    // raw words, not as text.
    void addWord(uint32_t value) { add(&value, sizeof value); }
    std::string text() const
    {
        char out[9];
        // out holds the eight digits and the terminating zero; only the high half of the state is
        // printed.
        std::snprintf(out, sizeof out, "%08x", unsigned(hash_ >> 32));
        return out;
    }

private:
    // The FNV 64-bit offset basis, so an object that is given no bytes still prints a fixed value.
    uint64_t hash_ = 0xCBF29CE484222325ull;
};

// Locks the whole buffer read-only, hashes size bytes from its start, then unlocks it and releases
// the reference handed out by GetVertexBuffer or GetIndexBuffer. Each buffer must therefore be
// passed here once and not touched after.
template <typename Buffer>
void addBuffer(Fnv& hash, Buffer* buffer, size_t size)
{
    void* data = nullptr;
    REQUIRE(SUCCEEDED(buffer->Lock(0, 0, &data, D3DLOCK_READONLY)));
    hash.add(data, size);
    buffer->Unlock();
    buffer->Release();
}

// The mesh's layout and vertices, its indices, its attributes, then each
// material with its texture's name: a hash of each, so a change says which.
std::string hashOf(ID3DXMesh* mesh, ID3DXBuffer* materials, DWORD materialCount)
{
    // Four separate hashes, one for each letter of the result, so a mismatch in the test shows
    // which part changed.
    Fnv vertices, indices, attributes, material;
    // The vertex format, vertex count and options go into the vertex hash before the buffer. A
    // change of layout therefore changes the v term even when the buffer bytes happen to match.
    vertices.addWord(mesh->GetFVF());
    vertices.addWord(mesh->GetNumVertices());
    vertices.addWord(mesh->GetOptions());
    indices.addWord(mesh->GetNumFaces());
    IDirect3DVertexBuffer9* vertexBuffer = nullptr;
    IDirect3DIndexBuffer9* indexBuffer = nullptr;
    REQUIRE(SUCCEEDED(mesh->GetVertexBuffer(&vertexBuffer)));
    REQUIRE(SUCCEEDED(mesh->GetIndexBuffer(&indexBuffer)));
    addBuffer(vertices, vertexBuffer, size_t(mesh->GetNumVertices()) * mesh->GetNumBytesPerVertex());
    // Counts three 2-byte indices per face, so the index buffer is read as 16-bit indices.
    addBuffer(indices, indexBuffer, size_t(mesh->GetNumFaces()) * 3 * 2);
    DWORD* attribute = nullptr;
    REQUIRE(SUCCEEDED(mesh->LockAttributeBuffer(D3DLOCK_READONLY, &attribute)));
    // One 4-byte attribute per face.
    attributes.add(attribute, size_t(mesh->GetNumFaces()) * 4);
    mesh->UnlockAttributeBuffer();
    material.addWord(materialCount);
    const D3DXMATERIAL* each = static_cast<const D3DXMATERIAL*>(materials->GetBufferPointer());
    for (DWORD m = 0; m < materialCount; ++m) {
        // The material's colours and power are hashed as the raw bytes of the structure.
        material.add(&each[m].MatD3D, sizeof each[m].MatD3D);
        const char* texture = each[m].pTextureFilename;
        // A name is hashed with its terminating zero, so names that run together across materials
        // cannot collide. A null name adds nothing, while an empty name adds one zero byte, so the
        // two hash differently.
        material.add(texture ? texture : "", texture ? std::strlen(texture) + 1 : 0);
    }
    // Gives strings such as "va3b03aa5 i082c5833 aa09d945a me7fd4d6a", the same layout as kLoaded.
    return "v" + vertices.text() + " i" + indices.text() + " a" + attributes.text() + " m" + material.text();
}

// Loaded as the editor loads it: one mesh by the whole-file call, several joined from the hierarchy.
std::string loadedHash(const std::string& file)
{
    // Loading is tried only when preparation reports kReady and finds at least one mesh; otherwise
    // the file counts as not loading.
    XFileBytes bytes;
    if (bytes.prepare(file.data(), file.size()) != XFileBytes::kReady || bytes.getMeshCount() == 0)
        return "";
    ComRef<ID3DXMesh> mesh;
    ComRef<ID3DXBuffer> adjacency;
    ComRef<ID3DXBuffer> materials;
    DWORD materialCount = 0;
    // Only a return of exactly 1 counts as a load.
    const bool loaded =
        loadPreparedMesh(bytes, TestDevice::get(), mesh.out(), adjacency.out(), materials.out(), &materialCount) == 1;
    // A successful return that still leaves the mesh or the materials null also yields the empty
    // hash.
    return loaded && mesh && materials ? hashOf(mesh.get(), materials.get(), materialCount) : "";
}

}

TEST_CASE("every corpus file loads into the same vertices indices attributes and materials as recorded")
{
    const std::string corpus = corpusFolder();
    REQUIRE(!corpus.empty());
    REQUIRE(TestDevice::get());
    Logger::getInstance().setLevel(0);
    for (const LoadedBytes& entry : kLoaded) {
        const std::string file = entry.file;
        CAPTURE(file);
        // A missing or empty file fails here, rather than being mistaken for a file recorded as
        // not loading.
        const std::string bytes = readBytes(corpus + "\\" + file);
        REQUIRE(!bytes.empty());
        const std::string hash = loadedHash(bytes);
        // Thanks to CAPTURE, a mismatch reports the corpus path with both hash strings.
        CHECK(hash == entry.hash);
    }
}
