/*
 * Turns .x bytes into one system-memory mesh with adjacency and a material buffer. A file with one
 * mesh and no nested transforms goes straight to D3DXLoadMeshFromXInMemory and keeps the layout
 * the loader gives it. Any other file is loaded as a frame hierarchy through an allocator that
 * copies names and materials, and is flattened into containers placed by their combined frame
 * matrices in file order. These are copied into one kJoinedMeshFVF mesh whose indices and
 * attribute ids are shifted by the counts before them, with a material buffer built in the same
 * container order. On failure every output is null or zero.
 */
#include "MeshJoin.h"

#include "BufferLock.h"
#include "ComRef.h"
#include "MeshCheck.h"
#include "xfile/XFileBytes.h"
#include "gfl/Logger.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

struct JoinedVertex {
    D3DXVECTOR3 position;
    D3DXVECTOR3 normal;
    float u, v;
};
// appendContainer reads the clone's vertices through this struct, so its three floats of position,
// three of normal and two of texture coordinate must match kJoinedMeshFVF exactly.
static_assert(sizeof(JoinedVertex) == 32, "vertex layout of kJoinedMeshFVF");

// Makes a new[] copy for the D3DX structures, freed with delete[] by the Destroy methods. It
// returns null both for null text and for a failed allocation, so callers test the input before
// treating null as out of memory.
char* copyText(const char* text)
{
    if (!text)
        return nullptr;
    const size_t size = std::strlen(text) + 1;
    char* copy = new (std::nothrow) char[size];
    if (copy)
        std::memcpy(copy, text, size);
    return copy;
}

struct Container : D3DXMESHCONTAINER {
    // Creation order, which is the order of the Mesh objects in the file
    // whatever the order in which the loader links siblings.
    DWORD order;
};

// D3DX calls these while it loads and destroys the hierarchy. Every allocation is nothrow and
// turns into E_OUTOFMEMORY, so failures reach the loader as HRESULTs.
class Allocator : public ID3DXAllocateHierarchy {
public:
    HRESULT STDMETHODCALLTYPE CreateFrame(const char* name, D3DXFRAME** newFrame) override
    {
        *newFrame = nullptr;
        // Value-initialisation zeroes the name and links, so DestroyFrame can run on any frame
        // made here.
        D3DXFRAME* frame = new (std::nothrow) D3DXFRAME();
        if (!frame)
            return E_OUTOFMEMORY;
        D3DXMatrixIdentity(&frame->TransformationMatrix);
        if (name && !(frame->Name = copyText(name))) {
            delete frame;
            return E_OUTOFMEMORY;
        }
        *newFrame = frame;
        return S_OK;
    }

    // Effect instances, adjacency and skin info are not kept.
    HRESULT STDMETHODCALLTYPE CreateMeshContainer(const char* name, const D3DXMESHDATA* meshData,
                                                  const D3DXMATERIAL* materials, const D3DXEFFECTINSTANCE*,
                                                  DWORD materialCount, const DWORD*, ID3DXSkinInfo*,
                                                  D3DXMESHCONTAINER** newContainer) override
    {
        *newContainer = nullptr;
        // Only a plain mesh is taken; any other mesh type is refused with E_NOTIMPL.
        if (meshData->Type != D3DXMESHTYPE_MESH || !meshData->pMesh)
            return E_NOTIMPL;
        Container* container = new (std::nothrow) Container();
        if (!container)
            return E_OUTOFMEMORY;
        // The number is taken even when the container is destroyed on a later failure, since only
        // the relative order matters to the sort.
        container->order = created_++;
        container->MeshData.Type = D3DXMESHTYPE_MESH;
        container->MeshData.pMesh = meshData->pMesh;
        // The container keeps its own reference, released in DestroyMeshContainer.
        container->MeshData.pMesh->AddRef();
        if (name && !(container->Name = copyText(name))) {
            DestroyMeshContainer(container);
            return E_OUTOFMEMORY;
        }
        if (materials && materialCount) {
            // The array is zeroed and NumMaterials is set before the copy loop. If a name copy
            // fails partway, DestroyMeshContainer then walks every record and deletes null names
            // for those not yet reached.
            container->pMaterials = new (std::nothrow) D3DXMATERIAL[materialCount]();
            if (!container->pMaterials) {
                DestroyMeshContainer(container);
                return E_OUTOFMEMORY;
            }
            container->NumMaterials = materialCount;
            for (DWORD i = 0; i < materialCount; ++i) {
                container->pMaterials[i].MatD3D = materials[i].MatD3D;
                if (materials[i].pTextureFilename
                    && !(container->pMaterials[i].pTextureFilename = copyText(materials[i].pTextureFilename))) {
                    DestroyMeshContainer(container);
                    return E_OUTOFMEMORY;
                }
            }
        }
        *newContainer = container;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE DestroyFrame(D3DXFRAME* frame) override
    {
        // Frees Name with delete[] to match copyText. Children, siblings and containers come
        // through separate calls made by D3DXFrameDestroy.
        delete[] frame->Name;
        delete frame;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE DestroyMeshContainer(D3DXMESHCONTAINER* base) override
    {
        // Every container reaching here was made by CreateMeshContainer, so the downcast holds.
        // Because a new container starts zeroed, this also works on one that is only partly built.
        Container* container = static_cast<Container*>(base);
        delete[] container->Name;
        releaseInterface(container->MeshData.pMesh);
        for (DWORD i = 0; i < container->NumMaterials; ++i)
            delete[] container->pMaterials[i].pTextureFilename;
        delete[] container->pMaterials;
        delete container;
        return S_OK;
    }

private:
    DWORD created_ = 0;
};

// One container with the world matrix of its frame. A frame holding several containers gives each
// of them an entry with the same matrix.
struct PlacedContainer {
    const Container* container;
    D3DXMATRIX combined;
};

// The frame hierarchy of .x bytes, destroyed with the object.
class Hierarchy {
public:
    Hierarchy() = default;
    ~Hierarchy() { release(); }
    Hierarchy(const Hierarchy&) = delete;
    Hierarchy& operator=(const Hierarchy&) = delete;

    int load(const void* data, DWORD size, IDirect3DDevice9* device)
    {
        // Frees any earlier hierarchy, so load can be called again.
        release();
        if (FAILED(D3DXLoadMeshHierarchyFromXInMemory(data, size, D3DXMESH_SYSTEMMEM, device, &allocator_, nullptr,
                                                      &root_, nullptr))
            || !root_) {
            // Reset so that release never destroys a root from a failed load.
            root_ = nullptr;
            Logger::getInstance().print(1, "メッシュ階層の読み込みに失敗しました。");
            return 0;
        }
        return 1;
    }

    void release()
    {
        if (root_) {
            // Destruction goes through allocator_, which must outlive root_. The destructor calls
            // release, and allocator_ is declared before root_, so it is destroyed after it.
            D3DXFrameDestroy(root_, &allocator_);
            root_ = nullptr;
        }
    }

    // Every mesh container with its frame's combined matrix, in file order.
    std::vector<PlacedContainer> containers() const
    {
        std::vector<PlacedContainer> out;
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        collect(root_, identity, out);
        // collect walks depth first, child before sibling, so its order follows the tree links;
        // the sort restores creation order.
        std::stable_sort(out.begin(), out.end(), [](const PlacedContainer& a, const PlacedContainer& b) {
            return a.container->order < b.container->order;
        });
        return out;
    }

private:
    // A frame's matrix applies before its parent's: world = local x parent x grandparent ...
    static void collect(const D3DXFRAME* frame, const D3DXMATRIX& parent, std::vector<PlacedContainer>& out)
    {
        for (; frame; frame = frame->pFrameSibling) {
            PlacedContainer placed;
            // Each sibling combines with the same parent matrix, and its children get the result.
            // For example, a frame translated by (1,0,0) under one translated by (0,2,0) places a
            // vertex at its origin at (1,2,0).
            D3DXMatrixMultiply(&placed.combined, &frame->TransformationMatrix, &parent);
            for (const D3DXMESHCONTAINER* c = frame->pMeshContainer; c; c = c->pNextMeshContainer) {
                placed.container = static_cast<const Container*>(c);
                // push_back copies placed, so the entry keeps its values when placed is reused for
                // the next container.
                out.push_back(placed);
            }
            collect(frame->pFrameFirstChild, placed.combined, out);
        }
    }

    Allocator allocator_;
    D3DXFRAME* root_ = nullptr;
};

// A container without materials draws with one default material, the grey
// one the mesh loader gives a mesh without a material list.
DWORD containerMaterialCount(const Container* container)
{
    // The same count drives validation, attribute offsets and material records, which keeps the
    // three in step.
    return container->NumMaterials ? container->NumMaterials : 1;
}

D3DMATERIAL9 defaultMaterial()
{
    // Grey diffuse and specular, with zero ambient, emissive and power, for the single record that
    // a container without materials gets.
    D3DMATERIAL9 material = {};
    material.Diffuse.r = material.Diffuse.g = material.Diffuse.b = 0.5f;
    material.Specular.r = material.Specular.g = material.Specular.b = 0.5f;
    return material;
}

bool hasElement(const D3DVERTEXELEMENT9* declaration, BYTE usage)
{
    // Walks up to D3DDECL_END, whose Stream is 0xFF; only usage index 0 counts.
    for (; declaration->Stream != 0xFF; ++declaration) {
        if (declaration->Usage == usage && declaration->UsageIndex == 0)
            return true;
    }
    return false;
}

// Appends one container's vertices (placed by its matrix), faces and attributes.
int appendContainer(const PlacedContainer& placed, IDirect3DDevice9* device, JoinedVertex* vertices, WORD* indices,
                    DWORD* attributes, DWORD vertexBase, DWORD materialBase)
{
    ID3DXMesh* source = placed.container->MeshData.pMesh;
    // validateMesh gets the material count the container will be numbered with, which is 1 when it
    // has no materials.
    if (!validateMesh(source, containerMaterialCount(placed.container)))
        return 0;
    D3DVERTEXELEMENT9 declaration[MAX_FVF_DECL_SIZE];
    if (FAILED(source->GetDeclaration(declaration)))
        return 0;
    // Checked on the source, not the clone. Where the source lacks normals or texture coordinates,
    // the clone's values are not read and zeros are written instead.
    const bool hasNormal = hasElement(declaration, D3DDECLUSAGE_NORMAL);
    const bool hasTexture = hasElement(declaration, D3DDECLUSAGE_TEXCOORD);

    ComRef<ID3DXMesh> clone;
    // Cloning converts the source's layout to JoinedVertex, so the copy below reads fields
    // directly.
    if (FAILED(source->CloneMeshFVF(D3DXMESH_SYSTEMMEM, kJoinedMeshFVF, device, clone.out())))
        return 0;
    BufferLock cloneVertices(clone.get(), BufferLock::kVertices, D3DLOCK_READONLY);
    BufferLock cloneIndices(clone.get(), BufferLock::kIndices, D3DLOCK_READONLY);
    BufferLock cloneAttributes(clone.get(), BufferLock::kAttributes, D3DLOCK_READONLY);
    // Each lock's data is null when locking fails, and any null ends the append with 0.
    if (!cloneVertices.data() || !cloneIndices.data() || !cloneAttributes.data())
        return 0;
    const JoinedVertex* in = cloneVertices.as<const JoinedVertex>();
    const DWORD vertexCount = clone->GetNumVertices();
    for (DWORD v = 0; v < vertexCount; ++v) {
        JoinedVertex& out = vertices[vertexBase + v];
        // Positions take the full matrix. Normals use TransformNormal, which ignores translation,
        // and are then normalised because scaling changes their length; zero normals are skipped,
        // since normalising them would divide by zero.
        D3DXVec3TransformCoord(&out.position, &in[v].position, &placed.combined);
        out.normal = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
        if (hasNormal) {
            D3DXVec3TransformNormal(&out.normal, &in[v].normal, &placed.combined);
            if (D3DXVec3LengthSq(&out.normal) > 0.0f)
                D3DXVec3Normalize(&out.normal, &out.normal);
        }
        out.u = hasTexture ? in[v].u : 0.0f;
        out.v = hasTexture ? in[v].v : 0.0f;
    }
    // Indices are read as 16-bit because the clone was made without D3DXMESH_32BIT. Each index
    // gains vertexBase, so in a second container that follows one of 100 vertices, index 5 becomes
    // 105.
    const WORD* index = cloneIndices.as<const WORD>();
    const DWORD* id = cloneAttributes.as<const DWORD>();
    const DWORD faceCount = clone->GetNumFaces();
    for (DWORD i = 0; i < faceCount * 3; ++i)
        indices[i] = static_cast<WORD>(index[i] + vertexBase);
    // Attribute ids shift by the materials of earlier containers: after containers with 3
    // materials and with none (counted as 1), id 0 becomes 4.
    for (DWORD f = 0; f < faceCount; ++f)
        attributes[f] = id[f] + materialBase;
    return 1;
}

// D3DXMATERIAL records followed by their texture names, in one buffer.
int createMaterialBuffer(const std::vector<PlacedContainer>& placed, DWORD materialCount, ID3DXBuffer** buffer)
{
    // A first pass sizes the names so that records and text fit in one buffer. The second pass
    // writes records in container order, copies names after the last record and points each record
    // at its name. For example, two records and the one name a.bmp need 2 × sizeof(D3DXMATERIAL) +
    // 6 bytes.
    size_t textSize = 0;
    for (const PlacedContainer& p : placed) {
        for (DWORD i = 0; i < p.container->NumMaterials; ++i) {
            if (const char* name = p.container->pMaterials[i].pTextureFilename)
                textSize += std::strlen(name) + 1;
        }
    }
    if (FAILED(D3DXCreateBuffer(DWORD(sizeof(D3DXMATERIAL) * materialCount + textSize), buffer)))
        return 0;
    D3DXMATERIAL* records = static_cast<D3DXMATERIAL*>((*buffer)->GetBufferPointer());
    char* text = reinterpret_cast<char*>(records + materialCount);
    for (const PlacedContainer& p : placed) {
        // A container without materials gets one default record, matching the 1 that
        // containerMaterialCount gives it.
        if (!p.container->NumMaterials) {
            records->MatD3D = defaultMaterial();
            records->pTextureFilename = nullptr;
            ++records;
            continue;
        }
        for (DWORD i = 0; i < p.container->NumMaterials; ++i, ++records) {
            records->MatD3D = p.container->pMaterials[i].MatD3D;
            records->pTextureFilename = nullptr;
            if (const char* name = p.container->pMaterials[i].pTextureFilename) {
                const size_t size = std::strlen(name) + 1;
                std::memcpy(text, name, size);
                // The pointer targets the same buffer, so each name lives exactly as long as the
                // buffer does.
                records->pTextureFilename = text;
                text += size;
            }
        }
    }
    return 1;
}

// The joined mesh of the containers, which are known to fit.
int createJoinedMesh(const std::vector<PlacedContainer>& placed, DWORD faceCount, DWORD vertexCount,
                     IDirect3DDevice9* device, ID3DXMesh** mesh)
{
    ComRef<ID3DXMesh> joined;
    // D3DXCreateMeshFVF without D3DXMESH_32BIT gives 16-bit indices, the form appendContainer
    // writes.
    if (FAILED(D3DXCreateMeshFVF(faceCount, vertexCount, D3DXMESH_SYSTEMMEM, kJoinedMeshFVF, device, joined.out())))
        return 0;
    {
        // The block ends the three BufferLock objects before the mesh is detached. On an early
        // return, joined still owns the mesh and releases it.
        BufferLock vertices(joined.get(), BufferLock::kVertices, 0);
        BufferLock indices(joined.get(), BufferLock::kIndices, 0);
        BufferLock attributes(joined.get(), BufferLock::kAttributes, 0);
        if (!vertices.data() || !indices.data() || !attributes.data())
            return 0;
        DWORD vertexBase = 0, faceBase = 0, materialBase = 0;
        for (const PlacedContainer& p : placed) {
            ID3DXMesh* source = p.container->MeshData.pMesh;
            // Each container writes its faces after those already written, its indices at faceBase
            // × 3 and its attributes at faceBase. Its vertices are offset by vertexBase inside
            // appendContainer.
            if (!appendContainer(p, device, vertices.as<JoinedVertex>(), indices.as<WORD>() + size_t(faceBase) * 3,
                                 attributes.as<DWORD>() + faceBase, vertexBase, materialBase))
                return 0;
            // The bases advance by the source's counts, which the clone shares, so container k
            // starts where containers 0 to k−1 end.
            vertexBase += source->GetNumVertices();
            faceBase += source->GetNumFaces();
            materialBase += containerMaterialCount(p.container);
        }
    }
    *mesh = joined.detach();
    return 1;
}

}

// Outputs are cleared first, so the caller sees nulls and a zero count on every failure.
int joinMeshHierarchy(const void* data, DWORD size, IDirect3DDevice9* device, ID3DXMesh** mesh, ID3DXBuffer** adjacency,
                      ID3DXBuffer** materials, DWORD* materialCount)
{
    *mesh = nullptr;
    *adjacency = nullptr;
    *materials = nullptr;
    *materialCount = 0;
    Hierarchy hierarchy;
    if (!hierarchy.load(data, size, device)) {
        Logger::getInstance().print(1, "メッシュの結合に失敗しました。");
        return 0;
    }
    const std::vector<PlacedContainer> placed = hierarchy.containers();
    // The vertex sum is kept in 64 bits, so adding many meshes cannot wrap before the
    // kMaxMeshVertices check.
    unsigned long long vertexTotal = 0;
    DWORD faceCount = 0, materialTotal = 0;
    for (const PlacedContainer& p : placed) {
        vertexTotal += p.container->MeshData.pMesh->GetNumVertices();
        faceCount += p.container->MeshData.pMesh->GetNumFaces();
        materialTotal += containerMaterialCount(p.container);
    }
    // Too many vertices fail before any mesh is made, and both log lines are written.
    if (vertexTotal > kMaxMeshVertices) {
        Logger::getInstance().print(1, "結合する頂点が多すぎます。%llu", vertexTotal);
        Logger::getInstance().print(1, "メッシュの結合に失敗しました。");
        return 0;
    }
    const DWORD vertexCount = DWORD(vertexTotal);

    ComRef<ID3DXMesh> joined;
    ComRef<ID3DXBuffer> adjacencyBuffer;
    ComRef<ID3DXBuffer> materialBuffer;
    // The steps run in order and stop at the first failure; an empty hierarchy fails too. The
    // adjacency buffer holds three DWORDs per face, one per edge, and is filled for the joined
    // mesh. The ComRefs release whatever was made, and outputs are set only once every step has
    // succeeded.
    if (placed.empty() || !createJoinedMesh(placed, faceCount, vertexCount, device, joined.out())
        || !createMaterialBuffer(placed, materialTotal, materialBuffer.out())
        || FAILED(D3DXCreateBuffer(faceCount * 3 * sizeof(DWORD), adjacencyBuffer.out()))
        || FAILED(joined->GenerateAdjacency(0.0f, static_cast<DWORD*>(adjacencyBuffer->GetBufferPointer())))) {
        Logger::getInstance().print(1, "メッシュの結合に失敗しました。");
        return 0;
    }
    *mesh = joined.detach();
    *adjacency = adjacencyBuffer.detach();
    *materials = materialBuffer.detach();
    *materialCount = materialTotal;
    return 1;
}

bool joinsHierarchy(const XFileBytes& bytes)
{
    // More than one mesh, or transforms nested in the file, take the hierarchy join; anything else
    // is loaded directly.
    return bytes.getMeshCount() > 1 || bytes.hasNestedTransforms();
}

int loadPreparedMesh(const XFileBytes& bytes, IDirect3DDevice9* device, ID3DXMesh** mesh, ID3DXBuffer** adjacency,
                     ID3DXBuffer** materials, DWORD* materialCount)
{
    const DWORD size = DWORD(bytes.size());
    if (joinsHierarchy(bytes))
        return joinMeshHierarchy(bytes.data(), size, device, mesh, adjacency, materials, materialCount);
    // The direct load fills the caller's outputs itself without asking for effect instances, and
    // SUCCEEDED turns its HRESULT into 1 or 0.
    return SUCCEEDED(D3DXLoadMeshFromXInMemory(bytes.data(), size, D3DXMESH_SYSTEMMEM, device, adjacency, materials,
                                               nullptr, materialCount, mesh));
}
