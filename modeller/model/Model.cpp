/*
 * Loads one mesh into an editable model: the bytes come from a plug-in archive, an executable
 * resource or a plain file, tried in that order, then the mesh is optimised, bounded by a sphere,
 * given its materials and split into parts. Each part is one group of faces that
 * collectConnectedFaces reaches from a face not yet visited. When the opened path is a serialize
 * archive, it names the mesh, and its per-part records are read back after the parts exist. load
 * runs these steps in a fixed order and starts with release, which every failure path also reaches
 * through closeFailed. Drawing hands every part the shared material and draw options, picking
 * casts a screen ray to toggle one face's solid state, and saving writes a temporary file beside
 * the target before replacing it.
 */
#include "Model.h"

#include "BufferLock.h"
#include "ComRef.h"
#include "FaceWalk.h"
#include "FileBytes.h"
#include "IPartsList.h"
#include "MeshCheck.h"
#include "MeshJoin.h"
#include "xfile/XFileBytes.h"
#include "archive/PlugInData.h"
#include "archive/PlugInReader.h"
#include "archive/SerializeReader.h"
#include "archive/SerializeWriter.h"
#include "gfl/Logger.h"
#include "gfl/Path.h"

#include <algorithm>
#include <new>

namespace {

// Attribute sorting is what leaves the faces grouped by material; compaction drops unreferenced
// vertices.
constexpr DWORD kOptimizeFlags = D3DXMESHOPT_COMPACT | D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_STRIPREORDER;
// Camera radius used before anything is loaded and again after a failed open.
constexpr float kDefaultRadius = 10.0f;
// Custom resource type under which loadMeshFromResource looks for the mesh, named by meshPath_.
const char kXFileResourceType[] = "XFILE";

// The list's fill, ended however it ends (running out of memory included).
class FillScope {
public:
    explicit FillScope(IPartsList& list) : list_(list) { list_.beginFill(); }
    ~FillScope() { list_.endFill(); }
    FillScope(const FillScope&) = delete;
    FillScope& operator=(const FillScope&) = delete;

private:
    IPartsList& list_;
};

// Orders hits nearest first for std::sort in the two face-toggling methods.
bool byDistance(const FaceHit& a, const FaceHit& b)
{
    return a.distance < b.distance;
}

}

Model::Model() = default;

Model::~Model()
{
    release();
}

// Must run before open, since every load step and every part creation uses device_; the camera
// starts at the origin with the default radius.
int Model::create(IDirect3DDevice9* device)
{
    device_ = device;
    if (!localWorld_.create(device))
        return 0;
    localWorld_.init(D3DXVECTOR3(0.0f, 0.0f, 0.0f), kDefaultRadius, kDefaultFieldOfView);
    return 1;
}

// For a serialize archive the mesh path is read from it, and the archive becomes savePath, so
// loadSaveData later reapplies its part records. Any other path is taken as the mesh itself, with
// no save data.
int Model::open(const std::string& path, float fov)
{
    std::string meshPath = path;
    std::string savePath;
    if (isSerializeFile(path)) {
        SerializeReader reader;
        if (!reader.open(path) || !reader.readMainMeshFile(meshPath))
            return 0;
        resolvePlugInPath(meshPath);
        savePath = path;
    }
    // Running out of memory anywhere on the way fails the open as any failed load does.
    try {
        if (!load(meshPath, savePath))
            return closeFailed(fov);
        // Only a complete load sets loaded_, which gates picking, counting, drawing and part
        // selection.
        loaded_ = 1;
        localWorld_.init(center_, radius_, fov);
        // Part 0 is current after every open, whatever the records said.
        currentParts_ = 0;
        for (unsigned i = 0; i < partsCount_; ++i)
            parts_[i].setCurrent(i == 0 ? 1 : 0);
        // Runs after part 0 is made current, so the list's selection of item 0 matches the model.
        fillPartsList();
    } catch (const std::bad_alloc&) {
        Logger::getInstance().print(1, "メモリが足りません。%s", path.c_str());
        // A bad_alloc inside fillPartsList can leave the list half filled, so it is emptied before
        // the model is released.
        if (partsList_)
            partsList_->clear();
        return closeFailed(fov);
    }
    return 1;
}

int Model::closeFailed(float fov)
{
    release();
    // The view returns to the default sphere but keeps the caller's field of view.
    localWorld_.init(D3DXVECTOR3(0.0f, 0.0f, 0.0f), kDefaultRadius, fov);
    return 0;
}

int Model::load(const std::string& meshPath, std::string savePath)
{
    // Frees any previous model first; meshPath_ must be set before loading, since every source
    // reads it.
    release();
    meshPath_ = meshPath;
    savePath_ = std::move(savePath);

    ComRef<ID3DXBuffer> adjacency;
    ComRef<ID3DXBuffer> materials;
    if (!loadMesh(adjacency.out(), materials.out()))
        return 0;
    Logger& log = Logger::getInstance();
    log.print(3, "メッシュを読み込みました。%s", meshPath_.c_str());

    // loadMesh has set mesh_ and materialCount_; the adjacency it returned is only needed by the
    // optimisation.
    if (!optimizeMesh(adjacency.get()))
        return 0;
    // Sets faceCount_, which createParts sizes its buffers by, so it must come before createParts.
    computeBoundingSphere();
    // The material buffer is never null here, because loadMeshFromBytes rejects a load without
    // one.
    if (!material_.create(meshPath_, static_cast<const D3DXMATERIAL*>(materials->GetBufferPointer()), materialCount_,
                          device_))
        return 0;
    if (!createParts(mesh_))
        return 0;
    // Save records are applied per part, so they can only be read once createParts has built every
    // part.
    if (!savePath_.empty() && !loadSaveData())
        return 0;
    return 1;
}

// The optimisation leaves faces sorted by material and unused vertices gone;
// where the platform cannot do it, the compaction reaches the same state.
int Model::optimizeMesh(ID3DXBuffer* adjacency)
{
    const HRESULT optimized = mesh_->OptimizeInplace(
        kOptimizeFlags, static_cast<const DWORD*>(adjacency->GetBufferPointer()), nullptr, nullptr, nullptr);
    if (SUCCEEDED(optimized))
        return 1;
    ID3DXMesh* compacted = nullptr;
    // mesh_ is replaced only when compaction succeeds; otherwise the old mesh stays for release to
    // free and the load fails.
    if (!compactMesh(mesh_, device_, &compacted))
        return 0;
    releaseInterface(mesh_);
    mesh_ = compacted;
    return 1;
}

int Model::loadMesh(ID3DXBuffer** adjacency, ID3DXBuffer** materials)
{
    Logger& log = Logger::getInstance();
    // The first source that yields a usable mesh wins; a source that fails falls through to the
    // next.
    if (loadMeshFromPlugIn(adjacency, materials)) {
        log.print(3, "プラグインからメッシュをロードしました。");
        return 1;
    }
    if (loadMeshFromResource(adjacency, materials)) {
        log.print(3, "リソースからメッシュをロードしました。");
        return 1;
    }
    if (loadMeshFromFile(adjacency, materials)) {
        log.print(3, "ファイルからメッシュをロードしました。");
        return 1;
    }
    log.print(1, "Xファイルの読み込みに失敗しました。");
    return 0;
}

// The source's bytes, checked and made into what the parser gets; 0 (logged)
// when they cannot be read or hold no mesh.
int Model::prepareMeshBytes(const void* data, size_t size, const char* source, XFileBytes& bytes)
{
    Logger& log = Logger::getInstance();
    const XFileBytes::Result prepared = bytes.prepare(data, size);
    if (prepared == XFileBytes::kDamagedCompression) {
        log.print(1, "%sの圧縮されたメッシュが壊れています（%s）。%s", source, bytes.getFailure(), meshPath_.c_str());
        return 0;
    }
    if (prepared != XFileBytes::kReady) {
        log.print(1, "%sのXファイルが読めません（%s）。%s", source, bytes.getFailure(), meshPath_.c_str());
        return 0;
    }
    // Bytes that parse but hold no mesh are refused here rather than left to the mesh loader.
    if (bytes.getMeshCount() == 0) {
        log.print(1, "%sのメッシュが読めません。%s", source, meshPath_.c_str());
        return 0;
    }
    // Only a note; the repaired bytes are still loaded.
    if (bytes.getRepairedLists())
        log.print(3, "%sの一つだけの面マテリアルを全ての面に当てます。%s", source, meshPath_.c_str());
    return 1;
}

// One mesh is loaded by the whole-file call; two or more, or one under a chain
// of transforming frames, are joined here, since the platform's join and its
// order of frame matrices cannot be relied on. Every mesh is validated.
int Model::loadMeshFromBytes(const void* data, size_t size, const char* source, ID3DXBuffer** adjacency,
                             ID3DXBuffer** materials)
{
    XFileBytes bytes;
    if (!prepareMeshBytes(data, size, source, bytes))
        return 0;
    Logger& log = Logger::getInstance();
    // The message only reports the choice; loadPreparedMesh makes it again from the same bytes.
    log.print(3,
              joinsHierarchy(bytes) ? "%sのメッシュを階層から結合します。%s" : "%sのメッシュを一括で読み込みます。%s",
              source, meshPath_.c_str());
    ComRef<ID3DXMesh> mesh;
    ComRef<ID3DXBuffer> adjacencyBuffer;
    ComRef<ID3DXBuffer> materialBuffer;
    DWORD materialCount = 0;
    const int loaded =
        loadPreparedMesh(bytes, device_, mesh.out(), adjacencyBuffer.out(), materialBuffer.out(), &materialCount);
    // Any missing output or a failed validation rejects the load, and the ComRefs release whatever
    // was produced.
    if (!loaded || !mesh || !adjacencyBuffer || !materialBuffer || !validateMesh(mesh.get(), materialCount)) {
        log.print(1, "%sのメッシュが使えません。%s", source, meshPath_.c_str());
        return 0;
    }
    // Ownership passes to the model and the caller only after every check, so on failure mesh_ is
    // left untouched.
    mesh_ = mesh.detach();
    materialCount_ = materialCount;
    *adjacency = adjacencyBuffer.detach();
    *materials = materialBuffer.detach();
    return 1;
}

int Model::loadMeshFromPlugIn(ID3DXBuffer** adjacency, ID3DXBuffer** materials)
{
    std::vector<char> bytes;
    {
        // The reader is scoped so it closes before parsing starts; the bytes vector outlives it.
        PlugInReader reader;
        if (!reader.open(meshPath_.c_str()) || !reader.readMainMeshFile(bytes))
            return 0;
    }
    return loadMeshFromBytes(bytes.data(), bytes.size(), "プラグイン", adjacency, materials);
}

int Model::loadMeshFromResource(ID3DXBuffer** adjacency, ID3DXBuffer** materials)
{
    // A null module searches the running executable's own resources.
    HRSRC resource = FindResourceA(nullptr, meshPath_.c_str(), kXFileResourceType);
    HGLOBAL loaded = resource ? LoadResource(nullptr, resource) : nullptr;
    const void* data = loaded ? LockResource(loaded) : nullptr;
    // A failure at any of the three steps yields 0, so loadMesh goes on to the file.
    if (!data)
        return 0;
    return loadMeshFromBytes(data, SizeofResource(nullptr, resource), "リソース", adjacency, materials);
}

int Model::loadMeshFromFile(ID3DXBuffer** adjacency, ID3DXBuffer** materials)
{
    std::vector<char> bytes;
    // A file over kMaxEntrySize is logged; a missing or unreadable one fails here silently and is
    // reported only by loadMesh.
    const FileBytes read = readFileBytes(meshPath_, kMaxEntrySize, bytes);
    if (read == FileBytes::kTooLarge)
        Logger::getInstance().print(1, "ファイルのメッシュが大きすぎます。%s", meshPath_.c_str());
    if (read != FileBytes::kRead)
        return 0;
    return loadMeshFromBytes(bytes.data(), bytes.size(), "ファイル", adjacency, materials);
}

int Model::computeBoundingSphere()
{
    Logger& log = Logger::getInstance();
    faceCount_ = mesh_->GetNumFaces();
    log.print(3, "メッシュの総面数：%d", int(faceCount_));
    center_ = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    // These defaults remain when the vertex lock fails.
    radius_ = 1.0f;

    HRESULT computed = E_FAIL;
    {
        // The lock is scoped so the vertices are unlocked before logging; positions are read at
        // the start of each vertex, stepped by the FVF's vertex size.
        BufferLock vertices(mesh_, BufferLock::kVertices, 0);
        if (!vertices.data())
            return 0;
        computed = D3DXComputeBoundingSphere(vertices.as<const D3DXVECTOR3>(), mesh_->GetNumVertices(),
                                             D3DXGetFVFVertexSize(mesh_->GetFVF()), &center_, &radius_);
    }
    log.print(3, "メッシュの境界球 c:%f %f %f r:%f", center_.x, center_.y, center_.z, radius_);
    return SUCCEEDED(computed) ? 1 : 0;
}

int Model::createParts(ID3DXMesh* mesh)
{
    Logger& log = Logger::getInstance();
    // Three neighbour entries per face; an epsilon of 0 matches only identical vertex positions.
    std::vector<DWORD> adjacency(size_t(faceCount_) * 3, 0);
    if (FAILED(mesh->GenerateAdjacency(0.0f, adjacency.data()))) {
        log.print(1, "隣接性バッファ作成に失敗しました。");
        return 0;
    }
    // Two passes: the first only counts the groups so the array can be allocated, the second fills
    // each part. For example, faces 0 and 1 sharing an edge plus a lone face 2 give two parts: {0,
    // 1} and {2}.
    std::vector<unsigned char> visited(faceCount_, 0);
    partsCount_ = 0;
    for (DWORD f = 0; f < faceCount_; ++f) {
        if (visited[f] == 0) {
            collectConnectedFaces(nullptr, adjacency.data(), visited.data(), f);
            ++partsCount_;
        }
    }
    log.print(3, "パーツ数。%d", int(partsCount_));
    if (partsCount_ == 0) {
        log.print(1, "パーツがない。");
        return 0;
    }
    parts_.reset(new Parts[partsCount_]);

    // The visited marks must be cleared, or the second pass would find every face already taken.
    std::fill(visited.begin(), visited.end(), 0);
    std::vector<DWORD> faces;
    faces.reserve(faceCount_);
    unsigned k = 0;
    for (DWORD f = 0; f < faceCount_; ++f) {
        if (visited[f] != 0)
            continue;
        faces.clear();
        collectConnectedFaces(&faces, adjacency.data(), visited.data(), f);
        // The index check refuses a second pass that finds more groups than the first counted.
        if (k >= partsCount_ || !parts_[k].create(k, device_, faces, mesh))
            return 0;
        ++k;
    }
    return 1;
}

void Model::setCurrentParts(unsigned index, int focus)
{
    if (!loaded_)
        return;
    if (index >= partsCount_) {
        Logger::getInstance().print(1, "インデックス範囲外 %d Model::setCurrentParts", int(index));
        return;
    }
    currentParts_ = index;
    // Focusing moves the camera onto the part's own bounding sphere.
    if (focus)
        localWorld_.setCenter(parts_[index].getCenter(), parts_[index].getRadius());
    // Exactly one part is flagged current afterwards.
    for (unsigned i = 0; i < partsCount_; ++i)
        parts_[i].setCurrent(i == index ? 1 : 0);
}

void Model::resetView(int toPart)
{
    // Refocuses on the current part through the same bounds and index checks.
    if (toPart)
        setCurrentParts(currentParts_, 1);
    else
        localWorld_.setCenter(center_, radius_);
}

void Model::setPartsVisible(unsigned index, int visible)
{
    if (index < partsCount_)
        parts_[index].setVisible(visible);
}

void Model::setPartsName(unsigned index, const char* text)
{
    if (index < partsCount_)
        parts_[index].setName(text);
}

int Model::getSolidFaceCount(int& out) const
{
    if (!loaded_)
        return 0;
    unsigned sum = 0;
    for (unsigned i = 0; i < partsCount_; ++i)
        sum += parts_[i].getSolidFaceCount();
    out = int(sum);
    return 1;
}

int Model::getCurrentPartsFaceCounts(int& solid, int& total) const
{
    if (!loaded_)
        return 0;
    // Relies on currentParts_ being below partsCount_, which open and setCurrentParts both keep.
    solid = int(parts_[currentParts_].getSolidFaceCount());
    total = int(parts_[currentParts_].getFaceCount());
    return 1;
}

int Model::getDistanceAndRadius(float& distance, float& radius) const
{
    if (!loaded_)
        return 0;
    localWorld_.getDistanceAndRadius(distance, radius);
    return 1;
}

int Model::draw(int pickingEnabled)
{
    // The axis is drawn even when nothing is loaded.
    localWorld_.drawAxis();
    if (!loaded_ || !mesh_)
        return 0;
    ComRef<IDirect3DVertexBuffer9> vertices;
    if (FAILED(mesh_->GetVertexBuffer(vertices.out())))
        return 0;
    // One world matrix and vertex stream serve every part; pick later reads this world transform
    // back from the device.
    device_->SetTransform(D3DTS_WORLD, &localWorld_.getWorldMatrix());
    device_->SetStreamSource(0, vertices.get(), 0, mesh_->GetNumBytesPerVertex());
    device_->SetFVF(mesh_->GetFVF());
    // The browse flag is the inverse of picking.
    drawOptions_.browse = pickingEnabled ? 0 : 1;
    for (unsigned i = 0; i < partsCount_; ++i)
        parts_[i].draw(material_, drawOptions_);
    return 1;
}

int Model::save(const std::string& path)
{
    Logger& log = Logger::getInstance();
    // The temporary file and the replaced file are both named by the resolved path.
    const gfl::Path resolved(path);
    // The temporary file is created in the target's parent folder, so the final move stays within
    // that folder. With a unique number of 0, GetTempFileNameA also creates the empty file, which
    // is why each failure path deletes it.
    gfl::Path folder(resolved);
    char temporary[MAX_PATH];
    if (FAILED(folder.toParent()) || !GetTempFileNameA(folder.c_str(), "tbm", 0, temporary)) {
        log.print(1, "一時ファイルを作れません。%s", path.c_str());
        return 0;
    }
    if (!writeWorkFile(temporary)) {
        DeleteFileA(temporary);
        return 0;
    }
    // The existing save file is replaced only here, after a complete write; on any earlier failure
    // it is left as it was.
    if (!MoveFileExA(temporary, resolved.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        log.print(1, "セーブファイルを置き換えられません。%s", path.c_str());
        DeleteFileA(temporary);
        return 0;
    }
    return 1;
}

int Model::writeWorkFile(const std::string& path)
{
    SerializeWriter writer;
    if (!writer.create(path))
        return 0;
    // The mesh path comes first, then one record per part in index order, which is the order
    // loadSaveData reads them back. Writing stops at the first failure, but the writer is still
    // closed.
    int written = writer.writeMainMeshFile(meshPath_);
    for (unsigned i = 0; written && i < partsCount_; ++i)
        written = parts_[i].save(writer);
    // Closing writes the archive's end; a failed close is a failed save.
    return writer.close() && written ? 1 : 0;
}

int Model::loadSaveData()
{
    SerializeReader reader;
    if (!reader.open(savePath_))
        return 0;
    for (unsigned i = 0; i < partsCount_; ++i) {
        // Each part reads its own record in index order; the first failing part fails the whole
        // load.
        if (!parts_[i].load(reader))
            return 0;
    }
    Logger::getInstance().print(3, "セーブデータをロードしました。");
    return 1;
}

void Model::fillPartsList()
{
    if (!partsList_)
        return;
    const FillScope fill(*partsList_);
    partsList_->clear();
    for (unsigned k = 0; k < partsCount_; ++k) {
        // List items use the part index as their id, so later index-based calls line up with the
        // list.
        partsList_->addParts(int(k), parts_[k].getName());
        partsList_->setPartsCheck(int(k), parts_[k].isVisible(), 0);
    }
    partsList_->selectItem(0);
}

// Safe to call repeatedly; the device, the camera, faceCount_, materialCount_ and the bounding
// sphere survive it.
int Model::release()
{
    if (mesh_) {
        releaseInterface(mesh_);
        Logger::getInstance().print(3, "メッシュ削除。");
    }
    if (parts_) {
        for (unsigned i = 0; i < partsCount_; ++i)
            parts_[i].release();
        parts_.reset();
        partsCount_ = 0;
    }
    material_.release();
    meshPath_.clear();
    savePath_.clear();
    loaded_ = 0;
    currentParts_ = 0;
    return 1;
}

void Model::destroy()
{
    release();
    // Unlike release, this also frees the camera's axis, so only destroy ends the model for good.
    localWorld_.releaseAxis();
}

int Model::pick(int x, int y, int pickMode)
{
    if (!loaded_)
        return 0;
    // Depths 0 and 1 unproject to points on the near and far planes, giving a ray through the
    // pixel.
    D3DXVECTOR3 nearPoint(float(x), float(y), 0.0f);
    D3DXVECTOR3 farPoint(float(x), float(y), 1.0f);
    D3DVIEWPORT9 viewport;
    D3DXMATRIX projection, view, world;
    device_->GetViewport(&viewport);
    device_->GetTransform(D3DTS_PROJECTION, &projection);
    device_->GetTransform(D3DTS_VIEW, &view);
    device_->GetTransform(D3DTS_WORLD, &world);
    D3DXVec3Unproject(&nearPoint, &nearPoint, &viewport, &projection, &view, &world);
    D3DXVec3Unproject(&farPoint, &farPoint, &viewport, &projection, &view, &world);
    return pickFace(Ray(nearPoint, farPoint), pickMode);
}

int Model::pickFace(const Ray& ray, int pickMode)
{
    // Kept across calls so its capacity is reused.
    static std::vector<FaceHit> hits = [] {
        std::vector<FaceHit> list;
        list.reserve(16);
        return list;
    }();
    hits.clear();
    collectHits(hits, ray);
    // The high bit of GetKeyState means the key is down; holding Shift turns a solid pick into an
    // unfilling one.
    const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    if (pickMode != 0 && !shift)
        makeFaceSolid(hits);
    else
        makeFaceNonSolid(hits);
    return 1;
}

int Model::collectHits(std::vector<FaceHit>& hits, const Ray& ray)
{
    BufferLock vertices(mesh_, BufferLock::kVertices, 0);
    // A failed lock yields no hits, and both toggle methods then return 0 on the empty list.
    if (!vertices.data())
        return 1;
    const unsigned stride = mesh_->GetNumBytesPerVertex();
    for (unsigned i = 0; i < partsCount_; ++i)
        parts_[i].pick(hits, ray, vertices.as<const BYTE>(), stride);
    return 1;
}

// Back faces are skipped. The first solid front face stops the scan, because it hides everything
// behind it. Among the unfilled front faces before it, the last one in the current part is kept.
// For example, unfilled hits at distances 1 and 2 and a solid one at 3 choose the face at 2.
int Model::makeFaceSolid(std::vector<FaceHit>& hits)
{
    if (hits.empty())
        return 0;
    std::sort(hits.begin(), hits.end(), byDistance);
    const FaceHit* candidate = nullptr;
    for (const FaceHit& hit : hits) {
        if (!hit.frontFacing)
            continue;
        if (hit.solid)
            break;
        if (hit.partCurrent)
            candidate = &hit;
    }
    if (!candidate || candidate->partId >= partsCount_)
        return 0;
    return parts_[candidate->partId].toggleFace(candidate->subsetId, candidate->face, 0);
}

// Only the nearest solid front face counts; if it belongs to a part that is not current, nothing
// changes.
int Model::makeFaceNonSolid(std::vector<FaceHit>& hits)
{
    if (hits.empty())
        return 0;
    std::sort(hits.begin(), hits.end(), byDistance);
    for (const FaceHit& hit : hits) {
        if (!hit.frontFacing || !hit.solid)
            continue;
        if (!hit.partCurrent || hit.partId >= partsCount_)
            return 0;
        return parts_[hit.partId].toggleFace(hit.subsetId, hit.face, 1);
    }
    return 0;
}

void resolvePlugInPath(std::string& path)
{
    const gfl::Path stored(path);
    if (stored.exists())
        return;
    std::string name;
    stored.getFileName(name);
    // Only the stored file name is kept; its original folder is dropped.
    path = gfl::Path::getModuleDirectoryCached() + "\\plugin\\" + name;
}
