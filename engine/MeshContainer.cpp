/*
 * Reads binary mesh files into reference-counted records and turns some of their groups into
 * collision data. CMeshContainer::LoadMesh looks up a name and vertex type in a linked list; on a
 * miss it appends a record, has ReadMeshFile check the counts against the file length and fill it,
 * copies overall bounds and builds the triangle collision models. Occluder normals and Bullet
 * shapes are made when their Build method is called, from meshes or boxes the record already
 * holds. MeshRecord::Free, which the destructor also runs, gives back what a record owns. Each
 * LoadMesh that returned a record needs one ReleaseMesh; Release deletes whatever is left.
 */
#include "engine/MeshContainer.h"

#include "engine/D3DRender.h"
#include "engine/DebugLog.h"
#include "engine/FileManager.h"
#include "platform/coldet/ColDet.h"

#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

CMeshContainer g_MeshContainer;

// Indexed by vertex type. The size of each format must equal the bytes ConvertStoredVertex writes
// for that type: 32, 36, 24, 20, 24, 48 and 56 for types 0 to 6. Type 7 is copied unconverted and
// takes 44. In every layout the position comes first, which the mesh readers below rely on.
const DWORD g_VertexFVF[kMeshVertexTypeCount] = {0x112, 0x152, 0x142, 0x102, 0x12, 0x140342, 0x140312, 0x252};

namespace {

static_assert(sizeof(btScalar) == sizeof(float), "the triangle shape reads float vertices");

// One table is 16 four-byte counts, so it must grow together with kMeshGroupCount and
// kMeshPointListCount. Three of them make the 192-byte header.
constexpr std::size_t kCountTableBytes = 64;
constexpr std::size_t kHeaderBytes = 3 * kCountTableBytes;
// Box minimum and maximum take 24 bytes, the centre 12 and the radius 4.
constexpr std::size_t kBoundsBytesPerPart = 24 + 12 + 4;
constexpr std::size_t kStoredVertexBytes = 32; // x y z nx ny nz u v
constexpr std::size_t kType7VertexBytes = 44;  // stored in the type-7 layout as it is
constexpr std::size_t kPointBytes = 12;
// Indices are 16 bits wide: 65535 vertices use indices 0 to 65534, so each vertex can be
// addressed.
constexpr std::int32_t kMaxVertexCount = 65535;
constexpr MeshVertexType kType7 = 7;
constexpr DWORD kWhite = 0xFFFFFFFF;
constexpr float kAdjacencyEpsilon = 0.01f;
constexpr DWORD kOptimiseFlags = D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_DEVICEINDEPENDENT;

constexpr const char* kOpenError = "Open mesh file '%s' error!";
constexpr const char* kMeshErrorCaption = "Mesh error!";

// The vertex type and options a group is loaded with: some groups force theirs.
void GroupRule(int group, MeshVertexType asked, DWORD askedOptions, MeshVertexType* type, DWORD* options)
{
    // A forced group ignores both the type and the options of the caller. Because groups 12 to 15
    // are fixed to type 4, the collision data has the same layout whatever type the mesh was
    // requested with.
    switch (group) {
    case 2:
    case 5: *type = 3, *options = D3DXMESH_MANAGED; return;
    case 3: *type = 0, *options = D3DXMESH_MANAGED; return;
    case 4:
    case 10:
    case 11: *type = 4, *options = D3DXMESH_MANAGED; return;
    case 12:
    case 13:
    case 14:
    case 15: *type = 4, *options = D3DXMESH_SYSTEMMEM; return;
    default: *type = asked, *options = askedOptions; return;
    }
}

// Advances out past the bytes written, so consecutive calls lay the fields down without gaps. The
// order of the calls is therefore the vertex layout.
void Put(std::uint8_t*& out, const void* data, std::size_t bytes)
{
    std::memcpy(out, data, bytes);
    out += bytes;
}

// One stored vertex {x y z nx ny nz u v} into the layout of a type 0..6.
void ConvertStoredVertex(const float* in, MeshVertexType type, std::uint8_t* out)
{
    // Types 5 and 6 end in 24 bytes for which the stored vertex has no source; they are written as
    // zeros. Colour fields are likewise filled with opaque white.
    static constexpr float kZero[6] = {};
    const float* position = in;
    const float* normal = in + 3;
    const float* uv = in + 6;
    switch (type) {
    case 0: Put(out, in, 32); break;
    case 1: Put(out, position, 12), Put(out, normal, 12), Put(out, &kWhite, 4), Put(out, uv, 8); break;
    case 2: Put(out, position, 12), Put(out, &kWhite, 4), Put(out, uv, 8); break;
    case 3: Put(out, position, 12), Put(out, uv, 8); break;
    case 4: Put(out, position, 12), Put(out, normal, 12); break;
    case 5: Put(out, position, 12), Put(out, &kWhite, 4), Put(out, uv, 8), Put(out, kZero, 24); break;
    case 6: Put(out, position, 12), Put(out, normal, 12), Put(out, uv, 8), Put(out, kZero, 24); break;
    default: break;
    }
}

// Copied rather than cast, since a byte buffer promises no alignment for a 32-bit read.
std::int32_t ReadInt(const std::uint8_t* p)
{
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Copies a triangle list and a part's vertices into a new mesh and clones it into its final pool.
ID3DXMesh* BuildPartMesh(IDirect3DDevice9* device, DWORD fvf, DWORD options, const std::uint8_t* vertices,
                         DWORD vertexCount, const std::uint16_t* indices, DWORD faceCount, int optimise)
{
    // The mesh is filled in system memory first and only the clone gets the caller's options. No
    // 32-bit index flag is passed here, so the index buffer holds the same 16-bit values as the
    // file and can be copied in one block.
    ID3DXMesh* temp = nullptr;
    if (FAILED(D3DXCreateMeshFVF(faceCount, vertexCount, D3DXMESH_SYSTEMMEM, fvf, device, &temp)))
        return nullptr;
    void* data = nullptr;
    bool filled = false;
    if (SUCCEEDED(temp->LockVertexBuffer(D3DLOCK_DISCARD, &data))) {
        std::memcpy(data, vertices, static_cast<std::size_t>(vertexCount) * D3DXGetFVFVertexSize(fvf));
        temp->UnlockVertexBuffer();
        if (SUCCEEDED(temp->LockIndexBuffer(D3DLOCK_DISCARD, &data))) {
            std::memcpy(data, indices, static_cast<std::size_t>(faceCount) * 3 * sizeof(std::uint16_t));
            temp->UnlockIndexBuffer();
            filled = true;
        }
    }
    // Optimising is best effort: if adjacency or the optimisation fails, the mesh is still cloned
    // and used. It may reorder faces, so per-triangle data has to be computed from the finished
    // mesh, not from the file's index order.
    if (filled && optimise) {
        std::vector<DWORD> adjacency(static_cast<std::size_t>(faceCount) * 3);
        if (SUCCEEDED(temp->GenerateAdjacency(kAdjacencyEpsilon, adjacency.data())))
            temp->OptimizeInplace(kOptimiseFlags, adjacency.data(), nullptr, nullptr, nullptr);
    }
    // Stays null when a lock or the clone fails, which the caller takes as failure of the whole
    // group.
    ID3DXMesh* mesh = nullptr;
    if (filled)
        temp->CloneMeshFVF(options, fvf, device, &mesh);
    temp->Release();
    return mesh;
}

// One unit normal per triangle: normalize((C - A) x (B - A)), corners in index order.
std::vector<MeshPoint> FaceNormals(ID3DXMesh* mesh)
{
    // Returned empty when a buffer cannot be locked. Otherwise entry f belongs to face f of the
    // mesh as it is now, after any optimisation.
    std::vector<MeshPoint> normals;
    void* vb = nullptr;
    void* ib = nullptr;
    if (FAILED(mesh->LockVertexBuffer(D3DLOCK_READONLY, &vb)))
        return normals;
    if (FAILED(mesh->LockIndexBuffer(D3DLOCK_READONLY, &ib))) {
        mesh->UnlockVertexBuffer();
        return normals;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(vb);
    const auto* indices = static_cast<const std::uint16_t*>(ib);
    const DWORD stride = mesh->GetNumBytesPerVertex();
    const DWORD faces = mesh->GetNumFaces();
    normals.resize(faces);
    for (DWORD f = 0; f < faces; ++f) {
        D3DXVECTOR3 c[3];
        for (int k = 0; k < 3; ++k)
            std::memcpy(&c[k], bytes + static_cast<std::size_t>(indices[f * 3 + k]) * stride, 12);
        // With A (0,0,0), B (1,0,0) and C (0,1,0), ca is (0,1,0) and ba is (1,0,0), so the normal
        // is (0,0,-1). Swapping the operands would flip each normal. A triangle without area
        // yields a zero vector.
        const D3DXVECTOR3 ca = c[2] - c[0], ba = c[1] - c[0];
        D3DXVECTOR3 n;
        D3DXVec3Cross(&n, &ca, &ba);
        D3DXVec3Normalize(&n, &n);
        normals[f] = {n.x, n.y, n.z};
    }
    mesh->UnlockIndexBuffer();
    mesh->UnlockVertexBuffer();
    return normals;
}

void ShowOpenError(const char* path)
{
    char text[512];
    std::snprintf(text, sizeof text, kOpenError, path);
    ShowMessageBox(text, kMeshErrorCaption, MB_OK);
}

// The format must take the id, then the reference count if references is given, then the name; the
// arguments are packed in that order.
void LogIdName(const char* format, std::int32_t id, const std::int32_t* references, const char* name)
{
    LogArg args[3];
    int n = 0;
    args[n++] = {LogArg::Int, id, nullptr};
    if (references)
        args[n++] = {LogArg::Int, *references, nullptr};
    args[n++] = {LogArg::Text, 0, name};
    char line[kDebugLineSize];
    FormatLogLine(line, sizeof line, format, args, n);
    WriteDebugLog(line);
}

// Reads the whole file into the record; false on a damaged file (the record is then emptied again).
bool ReadMeshFile(MeshRecord* r, FileHandle file, std::uint32_t fileSize, DWORD askedOptions, int optimise)
{
    // Layout of the file: part, vertex and triangle counts of the 16 groups; the boxes, centres
    // and radii of each group; the vertices and indices of each group; the 16 point counts; the
    // points. A false return may leave the record partly filled, so the caller has to free it.
    std::uint8_t header[kHeaderBytes];
    if (g_Files.Read(header, 1, kHeaderBytes, file) != kHeaderBytes)
        return false;
    std::int32_t parts[kMeshGroupCount], vertexCount[kMeshGroupCount], triangleCount[kMeshGroupCount];
    MeshVertexType types[kMeshGroupCount];
    DWORD options[kMeshGroupCount];
    // The length the counts give, in 64 bits: no product of checked counts can overflow it.
    std::uint64_t expected = kHeaderBytes + kCountTableBytes;
    for (int g = 0; g < kMeshGroupCount; ++g) {
        parts[g] = ReadInt(header + 4 * g);
        vertexCount[g] = ReadInt(header + kCountTableBytes + 4 * g);
        triangleCount[g] = ReadInt(header + 2 * kCountTableBytes + 4 * g);
        if (parts[g] < 0 || vertexCount[g] < 0 || vertexCount[g] > kMaxVertexCount || triangleCount[g] < 0)
            return false;
        GroupRule(g, r->type, askedOptions, &types[g], &options[g]);
        // A group without parts has no bytes in the file, whatever its other two counts say. The
        // later loops skip it on the same condition, which keeps the read position in step.
        if (parts[g] == 0)
            continue;
        // Type 7 vertices are stored once and not per part, so the bytes could not serve a second
        // part.
        if (types[g] == kType7 && parts[g] > 1)
            return false;
        // Each part has its own vertices, while one index list serves all parts of the group. A
        // file with a single group of 1 part, 3 vertices and 1 triangle, not type 7, gives 192 +
        // 64 + 40 + 96 + 6 = 398 bytes.
        const auto p = static_cast<std::uint64_t>(parts[g]);
        const auto v = static_cast<std::uint64_t>(vertexCount[g]);
        expected += p * kBoundsBytesPerPart;
        expected += types[g] == kType7 ? v * kType7VertexBytes : p * v * kStoredVertexBytes;
        expected += static_cast<std::uint64_t>(triangleCount[g]) * 3 * sizeof(std::uint16_t);
    }
    // The point counts follow the groups; the groups' bytes are read first, then the points they announce,
    // so nothing larger than what the counts and the file's own length allow is ever allocated.
    if (expected > fileSize)
        return false;
    std::vector<std::uint8_t> body(static_cast<std::size_t>(expected - kHeaderBytes));
    if (g_Files.Read(body.data(), 1, body.size(), file) != body.size())
        return false;
    // The point counts are the last 64 bytes of the body, because expected included them after the
    // groups.
    const std::size_t pointTable = body.size() - kCountTableBytes;
    std::uint64_t pointBytes = 0;
    for (int l = 0; l < kMeshPointListCount; ++l) {
        const std::int32_t n = ReadInt(body.data() + pointTable + 4 * l);
        if (n < 0)
            return false;
        r->pointCount[l] = n;
        pointBytes += static_cast<std::uint64_t>(n) * kPointBytes;
    }
    // Bytes after the last point list are not the mesh's: they are left unread.
    if (expected + pointBytes > fileSize)
        return false;
    std::vector<std::uint8_t> pointData(static_cast<std::size_t>(pointBytes));
    if (pointBytes && g_Files.Read(pointData.data(), 1, pointData.size(), file) != pointData.size())
        return false;

    // Walks the body once from front to back: first the bounds of all groups, then their geometry.
    // Each step has to consume exactly the bytes counted into expected.
    const std::uint8_t* at = body.data();
    for (int g = 0; g < kMeshGroupCount; ++g) {
        const std::size_t n = static_cast<std::size_t>(parts[g]);
        if (!n)
            continue;
        r->boxes[g].resize(n);
        r->sizes[g].resize(n);
        r->centres[g].resize(n);
        r->radii[g].resize(n);
        // The arrays follow one another: all boxes of the group, then all centres, then all radii.
        // The size is derived, not stored: minimum (-1,0,0) and maximum (1,2,3) give (2,2,3).
        for (std::size_t p = 0; p < n; ++p, at += 24) {
            std::memcpy(r->boxes[g][p].data(), at, 24);
            for (int k = 0; k < 3; ++k)
                r->sizes[g][p][k] = r->boxes[g][p][k + 3] - r->boxes[g][p][k];
        }
        for (std::size_t p = 0; p < n; ++p, at += 12)
            std::memcpy(r->centres[g][p].data(), at, 12);
        for (std::size_t p = 0; p < n; ++p, at += 4)
            std::memcpy(&r->radii[g][p], at, 4);
    }

    IDirect3DDevice9* device = g_Render.device;
    for (int g = 0; g < kMeshGroupCount; ++g) {
        if (!parts[g])
            continue;
        const MeshVertexType type = types[g];
        const DWORD fvf = g_VertexFVF[type];
        const UINT stride = D3DXGetFVFVertexSize(fvf);
        const std::size_t verts = static_cast<std::size_t>(vertexCount[g]);
        const std::size_t n = static_cast<std::size_t>(parts[g]);
        // Holds the vertices of all parts back to back, so part p starts at p * verts * stride.
        std::vector<std::uint8_t> converted(n * verts * stride);
        if (type == kType7) {
            if (verts)
                std::memcpy(converted.data(), at, verts * kType7VertexBytes);
            at += verts * kType7VertexBytes;
        } else {
            for (std::size_t i = 0; i < n * verts; ++i, at += kStoredVertexBytes) {
                float stored[8];
                std::memcpy(stored, at, sizeof stored);
                ConvertStoredVertex(stored, type, converted.data() + i * stride);
            }
        }
        const std::size_t indexCount = static_cast<std::size_t>(triangleCount[g]) * 3;
        std::vector<std::uint16_t> indices(indexCount);
        if (indexCount)
            std::memcpy(indices.data(), at, indexCount * sizeof(std::uint16_t));
        // Must happen before any of the skips below; otherwise the next group would be read from
        // this group's indices.
        at += indexCount * sizeof(std::uint16_t);
        // Later code uses these values as offsets into locked vertex buffers without checking
        // again. With 3 vertices, index 3 rejects the file.
        for (std::uint16_t i : indices)
            if (verts && i >= verts)
                return false;
        r->fvf[g] = fvf;

        // A group without faces or vertices has nothing to draw or test: it is left without parts. The
        // compound's solids are read from their boxes alone, so they keep their parts, with no meshes.
        if (!verts || !indexCount) {
            if (g >= kMeshGroupCylinders) {
                r->meshes[g].assign(n, nullptr);
                r->partCount[g] = parts[g];
            }
            continue;
        }
        // All or nothing: partCount is set only once every part has a mesh, so code that loops up
        // to partCount can index meshes. Its bounds stay in the record even when the group ends up
        // without parts.
        std::vector<ID3DXMesh*> meshes;
        for (std::size_t p = 0; p < n; ++p) {
            ID3DXMesh* mesh = BuildPartMesh(device, fvf, options[g], converted.data() + p * verts * stride,
                                            static_cast<DWORD>(verts), indices.data(),
                                            static_cast<DWORD>(triangleCount[g]), optimise);
            if (!mesh)
                break;
            meshes.push_back(mesh);
        }
        if (meshes.size() != n) { // no device, or it refused the buffers: the group stays empty
            for (ID3DXMesh* m : meshes)
                m->Release();
            continue;
        }
        r->meshes[g] = std::move(meshes);
        r->partCount[g] = parts[g];
    }

    at = pointData.data();
    for (int l = 0; l < kMeshPointListCount; ++l) {
        r->points[l].resize(static_cast<std::size_t>(r->pointCount[l]));
        for (MeshPoint& p : r->points[l]) {
            std::memcpy(p.data(), at, kPointBytes);
            at += kPointBytes;
        }
    }
    return true;
}

} // namespace

// The cache key is path and type only. On a hit, options and optimise have no effect and the mesh
// keeps those of the first load.
MeshRecord* CMeshContainer::LoadMesh(const char* path, MeshVertexType type, DWORD options, int optimise)
{
    if (!path)
        return nullptr;
    // Trails the search, so after a miss it refers to the null next field of the last record, or
    // to head when the list is empty. The new record is appended there.
    MeshRecord** link = &head;
    for (MeshRecord* r = head; r; r = r->next) {
        if (r->type == type && std::strcmp(r->name, path) == 0) {
            ++r->references;
            return r;
        }
        link = &r->next;
    }
    // Linked in before the file is opened, with a reference count of 1. A failed load therefore
    // stays in the list, and a later request for the same path and type gets this empty record
    // without reading the disk.
    auto* r = new MeshRecord;
    r->type = type;
    std::snprintf(r->name, sizeof r->name, "%s", path);
    r->id = nextId++;
    *link = r;

    if (type < 0 || type >= kMeshVertexTypeCount) {
        ShowOpenError(path);
        return nullptr;
    }
    std::uint32_t size = 0;
    const FileHandle file = g_Files.Open(path, kFileKindWorld, &size);
    if (file == -1) {
        ShowOpenError(path);
        return nullptr;
    }
    const bool ok = ReadMeshFile(r, file, size, options, optimise);
    g_Files.Close(file);
    if (!ok) {
        // A damaged file loads as a missing one: an empty record.
        r->Free();
        ShowOpenError(path);
        return nullptr;
    }

    // The overall bounds are those of part 0 in the lowest-numbered group that has parts, not a
    // union of all groups. Without such a group they remain zero.
    for (int g = 0; g < kMeshGroupCount; ++g) {
        if (r->partCount[g] <= 0)
            continue;
        const auto& box = r->boxes[g][0];
        for (int k = 0; k < 3; ++k) {
            r->boundMin[k] = box[k];
            r->boundMax[k] = box[k + 3];
            r->boundSize[k] = r->sizes[g][0][k];
            r->boundCentre[k] = r->centres[g][0][k];
        }
        r->boundRadius = r->radii[g][0];
        break;
    }
    r->BuildCollisionModels();
    return r;
}

// Searches by address alone, so the record is not dereferenced until it is known to be in the
// list. The destructor frees its contents when the last reference goes.
void CMeshContainer::ReleaseMesh(MeshRecord* record)
{
    if (!record)
        return;
    MeshRecord** link = &head;
    while (*link && *link != record)
        link = &(*link)->next;
    if (!*link) {
        // Most likely a second release of a record already freed: it must not be touched.
        WriteDebugLog("Release of a mesh the cache does not hold ignored!");
        return;
    }
    if (record->references == 0) {
        LogIdName("Mesh reference counter in use! (ID: %d; Name: %s", record->id, nullptr, record->name);
        return;
    }
    if (--record->references > 0)
        return;
    *link = record->next;
    delete record;
}

// Deletes records whatever their reference count, so no mesh pointer handed out earlier may be
// used afterwards.
void CMeshContainer::Release()
{
    WriteDebugLog("\tCMeshContainer::Release() start...");
    while (head) {
        MeshRecord* r = head;
        head = r->next;
        LogIdName("\t\tMesh lost! (ID: %d; REF: %d; Name: %s", r->id, &r->references, r->name);
        delete r;
    }
    WriteDebugLog("\tCMeshContainer::Release() done!");
}

// Pointers are nulled and lists cleared, so a second call, such as the destructor's after a failed
// load, finds nothing left to free. Name, type, references and the link to the next record are
// kept, and the record stays in its list.
void MeshRecord::Free()
{
    for (int g = 0; g < kMeshGroupCount; ++g) {
        for (ID3DXMesh* m : meshes[g])
            if (m)
                m->Release();
        meshes[g].clear();
        partCount[g] = 0;
        boxes[g].clear();
        sizes[g].clear();
        centres[g].clear();
        radii[g].clear();
    }
    for (CollisionModel3D* m : collisionModels)
        delete m;
    collisionModels.clear();
    collisionNormals.clear();
    occluderNormals.clear();
    for (int l = 0; l < kMeshPointListCount; ++l) {
        points[l].clear();
        pointCount[l] = 0;
    }
    if (compoundShape) {
        // The compound does not own its children.
        for (int i = compoundShape->getNumChildShapes(); i-- > 0;)
            delete compoundShape->getChildShape(i);
        delete compoundShape;
        compoundShape = nullptr;
    }
    // Order matters: the shape refers to the array, and the array to the two vectors, so they go
    // in that order.
    delete triangleShape;
    triangleShape = nullptr;
    delete triangleArray;
    triangleArray = nullptr;
    triangleVertices.clear();
    triangleIndices.clear();
    delete hullShape;
    hullShape = nullptr;
}

// Makes one model and one normal list for each part, at the same index. Group 12 never holds null
// meshes, since only groups from 13 up may keep parts without them. A second call does nothing.
void MeshRecord::BuildCollisionModels()
{
    if (partCount[kMeshGroupCollision] <= 0 || !collisionModels.empty())
        return;
    for (ID3DXMesh* mesh : meshes[kMeshGroupCollision]) {
        CollisionModel3D* model = newCollisionModel3D(false);
        // Taken from the same mesh as the triangles below, so normal f and triangle f of the model
        // match.
        const std::vector<MeshPoint> normals = FaceNormals(mesh);
        void* vb = nullptr;
        void* ib = nullptr;
        if (SUCCEEDED(mesh->LockVertexBuffer(D3DLOCK_READONLY, &vb))) {
            if (SUCCEEDED(mesh->LockIndexBuffer(D3DLOCK_READONLY, &ib))) {
                const auto* bytes = static_cast<const std::uint8_t*>(vb);
                const auto* indices = static_cast<const std::uint16_t*>(ib);
                const DWORD stride = mesh->GetNumBytesPerVertex();
                model->setTriangleNumber(static_cast<int>(mesh->GetNumFaces()));
                for (DWORD f = 0; f < mesh->GetNumFaces(); ++f) {
                    float c[3][3];
                    for (int k = 0; k < 3; ++k)
                        std::memcpy(c[k], bytes + static_cast<std::size_t>(indices[f * 3 + k]) * stride, 12);
                    model->addTriangle(c[0], c[1], c[2]);
                }
                mesh->UnlockIndexBuffer();
            }
            mesh->UnlockVertexBuffer();
        }
        // Finalised and stored even if a lock failed, leaving an empty model, so that the model
        // index remains the part index. ColDet needs this call before the model is tested, and
        // takes no triangles after it.
        model->finalize();
        collisionModels.push_back(model);
        collisionNormals.push_back(normals);
    }
}

void MeshRecord::BuildOccluderNormals()
{
    if (partCount[kMeshGroupOccluders] <= 0 || !occluderNormals.empty())
        return;
    for (ID3DXMesh* mesh : meshes[kMeshGroupOccluders])
        occluderNormals.push_back(FaceNormals(mesh));
}

// Uses part 0 of the collision group only. After a failed lock the shape is still null, so a later
// call tries again.
void MeshRecord::BuildTriangleMeshShape()
{
    if (triangleShape || partCount[kMeshGroupCollision] <= 0)
        return;
    ID3DXMesh* mesh = meshes[kMeshGroupCollision][0];
    void* vb = nullptr;
    void* ib = nullptr;
    if (FAILED(mesh->LockVertexBuffer(D3DLOCK_READONLY, &vb)))
        return;
    if (FAILED(mesh->LockIndexBuffer(D3DLOCK_READONLY, &ib))) {
        mesh->UnlockVertexBuffer();
        return;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(vb);
    const auto* indices = static_cast<const std::uint16_t*>(ib);
    const DWORD stride = mesh->GetNumBytesPerVertex();
    const DWORD vertices = mesh->GetNumVertices(), faces = mesh->GetNumFaces();
    // Four floats per vertex, the last one zero, which gives the 16-byte stride passed to Bullet.
    triangleVertices.assign(static_cast<std::size_t>(vertices) * 4, 0.0f);
    for (DWORD v = 0; v < vertices; ++v)
        std::memcpy(&triangleVertices[v * 4], bytes + static_cast<std::size_t>(v) * stride, 12);
    triangleIndices.resize(static_cast<std::size_t>(faces) * 3);
    // Reverses the winding: indices 4, 5, 6 become 6, 5, 4. Bullet's normal, (second - first) x
    // (third - first), then points the same way as the one from FaceNormals.
    for (DWORD f = 0; f < faces; ++f)
        for (int k = 0; k < 3; ++k)
            triangleIndices[f * 3 + k] = indices[f * 3 + 2 - k];
    mesh->UnlockIndexBuffer();
    mesh->UnlockVertexBuffer();

    // Bullet keeps the two data pointers and copies nothing, so triangleVertices and
    // triangleIndices must not be resized or cleared while the shape exists. They also have to be
    // complete here, as the shape builds its tree in the constructor.
    triangleArray = new btTriangleIndexVertexArray(static_cast<int>(faces), triangleIndices.data(),
                                                   3 * sizeof(std::int32_t), static_cast<int>(vertices),
                                                   triangleVertices.data(), 4 * sizeof(float));
    triangleShape = new btBvhTriangleMeshShape(triangleArray, true, true);
    triangleShape->setMargin(kMeshShapeMargin);
}

void MeshRecord::BuildConvexHullShape()
{
    if (hullShape || partCount[kMeshGroupCollision] <= 0)
        return;
    ID3DXMesh* mesh = meshes[kMeshGroupCollision][0];
    void* vb = nullptr;
    if (FAILED(mesh->LockVertexBuffer(D3DLOCK_READONLY, &vb)))
        return;
    hullShape = new btConvexHullShape();
    const auto* bytes = static_cast<const std::uint8_t*>(vb);
    const DWORD stride = mesh->GetNumBytesPerVertex();
    // Passing false postpones the bounding box, which is then computed once by recalcLocalAabb
    // instead of after each point. Without that call the hull would keep a box that does not fit
    // its points.
    for (DWORD v = 0; v < mesh->GetNumVertices(); ++v) {
        float p[3];
        std::memcpy(p, bytes + static_cast<std::size_t>(v) * stride, 12);
        hullShape->addPoint(btVector3(p[0], p[1], p[2]), false);
    }
    mesh->UnlockVertexBuffer();
    hullShape->recalcLocalAabb();
    hullShape->setMargin(kMeshShapeMargin);
}

// Works from the boxes, so groups whose meshes are null still give solids. The children are placed
// relative to centroid, which makes the centroid the origin of the shape; whoever positions it has
// to allow for that offset.
void MeshRecord::BuildCompoundShape()
{
    if (compoundShape)
        return;
    const int solids[] = {kMeshGroupBoxes, kMeshGroupCentroidBoxes, kMeshGroupCylinders};
    int total = 0;
    for (int g : solids)
        total += std::max(partCount[g], 0);
    if (total == 0)
        return;
    // A stored centroid point wins. Otherwise it is the plain average of the box centres, not
    // weighted by size: boxes from 0 to 2 and 4 to 6 on x have centres 1 and 5, so the centroid is
    // 3 and the children sit at -2 and 2.
    if (pointCount[kMeshPointsCentroid] > 0) {
        for (int k = 0; k < 3; ++k)
            centroid[k] = points[kMeshPointsCentroid][0][k];
    } else {
        float sum[3] = {};
        for (int g : solids)
            for (int p = 0; p < partCount[g]; ++p)
                for (int k = 0; k < 3; ++k)
                    sum[k] += (boxes[g][p][k] + boxes[g][p][k + 3]) * 0.5f;
        for (int k = 0; k < 3; ++k)
            centroid[k] = sum[k] / static_cast<float>(total);
    }
    compoundShape = new btCompoundShape();
    // Half extents below the margin would turn the solid inside out.
    const auto half = [&](int g, int p) {
        const MeshPoint& s = sizes[g][p];
        return btVector3(std::max(s[0] * 0.5f, btScalar(CONVEX_DISTANCE_MARGIN)),
                         std::max(s[1] * 0.5f, btScalar(CONVEX_DISTANCE_MARGIN)),
                         std::max(s[2] * 0.5f, btScalar(CONVEX_DISTANCE_MARGIN)));
    };
    const auto place = [&](int g, int p) {
        const auto& b = boxes[g][p];
        btTransform t;
        t.setIdentity();
        t.setOrigin(btVector3((b[0] + b[3]) * 0.5f - centroid[0], (b[1] + b[4]) * 0.5f - centroid[1],
                              (b[2] + b[5]) * 0.5f - centroid[2]));
        return t;
    };
    // Group 14 gets no child, so a mesh with that group alone ends up with an empty compound. The
    // cylinder is the one inscribed in its box, standing along the y axis.
    for (int p = 0; p < partCount[kMeshGroupBoxes]; ++p)
        compoundShape->addChildShape(place(kMeshGroupBoxes, p), new btBoxShape(half(kMeshGroupBoxes, p)));
    for (int p = 0; p < partCount[kMeshGroupCylinders]; ++p)
        compoundShape->addChildShape(place(kMeshGroupCylinders, p),
                                     new btCylinderShape(half(kMeshGroupCylinders, p)));
}
