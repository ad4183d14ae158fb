#include "platform/d3dx9/D3DX9Mesh.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

namespace {

constexpr DWORD kMaxVertices16 = 65536;
constexpr DWORD kMaxFaces = 0x7FFFFFFF / (3 * sizeof(std::uint16_t));
constexpr std::uint32_t kWhite = 0xFFFFFFFF;

// Where each element of an FVF vertex sits; -1 for an element the layout lacks.
struct FvfLayout {
    UINT size = 0;
    UINT positionBytes = 0;
    int normal = -1, pointSize = -1, diffuse = -1, specular = -1;
    int texCount = 0;
    int tex[8] = {};
    int texFloats[8] = {};
};

bool ParseFvf(DWORD fvf, FvfLayout* out)
{
    FvfLayout l;
    switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ: l.positionBytes = 12; break;
    case D3DFVF_XYZRHW:
    case D3DFVF_XYZW: l.positionBytes = 16; break;
    case D3DFVF_XYZB1: l.positionBytes = 16; break;
    case D3DFVF_XYZB2: l.positionBytes = 20; break;
    case D3DFVF_XYZB3: l.positionBytes = 24; break;
    case D3DFVF_XYZB4: l.positionBytes = 28; break;
    case D3DFVF_XYZB5: l.positionBytes = 32; break;
    default: return false;
    }
    UINT at = l.positionBytes;
    if (fvf & D3DFVF_NORMAL) {
        l.normal = static_cast<int>(at);
        at += 12;
    }
    if (fvf & D3DFVF_PSIZE) {
        l.pointSize = static_cast<int>(at);
        at += 4;
    }
    if (fvf & D3DFVF_DIFFUSE) {
        l.diffuse = static_cast<int>(at);
        at += 4;
    }
    if (fvf & D3DFVF_SPECULAR) {
        l.specular = static_cast<int>(at);
        at += 4;
    }
    l.texCount = static_cast<int>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    if (l.texCount > 8)
        return false;
    for (int set = 0; set < l.texCount; ++set) {
        static constexpr int kFloats[4] = {2, 3, 4, 1}; // by the two format bits of the set
        l.tex[set] = static_cast<int>(at);
        l.texFloats[set] = kFloats[(fvf >> (set * 2 + 16)) & 3];
        at += static_cast<UINT>(l.texFloats[set]) * 4;
    }
    l.size = at;
    *out = l;
    return true;
}

D3DPOOL VertexPool(DWORD options)
{
    if (options & D3DXMESH_VB_SYSTEMMEM)
        return D3DPOOL_SYSTEMMEM;
    return (options & D3DXMESH_VB_MANAGED) ? D3DPOOL_MANAGED : D3DPOOL_DEFAULT;
}

D3DPOOL IndexPool(DWORD options)
{
    if (options & D3DXMESH_IB_SYSTEMMEM)
        return D3DPOOL_SYSTEMMEM;
    return (options & D3DXMESH_IB_MANAGED) ? D3DPOOL_MANAGED : D3DPOOL_DEFAULT;
}

void ConvertVertex(const std::uint8_t* src, const FvfLayout& from, std::uint8_t* dst, const FvfLayout& to)
{
    std::memset(dst, 0, to.size);
    std::memcpy(dst, src, std::min(from.positionBytes, to.positionBytes));
    const auto field = [&](int srcAt, int dstAt, std::size_t bytes) {
        if (dstAt >= 0 && srcAt >= 0)
            std::memcpy(dst + dstAt, src + srcAt, bytes);
    };
    field(from.normal, to.normal, 12);
    field(from.pointSize, to.pointSize, 4);
    field(from.specular, to.specular, 4);
    if (to.diffuse >= 0) {
        if (from.diffuse >= 0)
            std::memcpy(dst + to.diffuse, src + from.diffuse, 4);
        else
            std::memcpy(dst + to.diffuse, &kWhite, 4);
    }
    for (int set = 0; set < to.texCount && set < from.texCount; ++set)
        std::memcpy(dst + to.tex[set], src + from.tex[set],
                    static_cast<std::size_t>(std::min(from.texFloats[set], to.texFloats[set])) * 4);
}

// Groups corners whose positions are within epsilon in every axis; returns a representative per vertex.
std::vector<std::uint32_t> WeldPositions(const std::uint8_t* vertices, UINT stride, DWORD count, float epsilon)
{
    std::vector<std::uint32_t> parent(count);
    std::iota(parent.begin(), parent.end(), 0u);
    const auto find = [&](std::uint32_t v) {
        while (parent[v] != v)
            v = parent[v] = parent[parent[v]];
        return v;
    };
    const auto join = [&](std::uint32_t a, std::uint32_t b) {
        const std::uint32_t ra = find(a), rb = find(b);
        if (ra != rb)
            parent[std::max(ra, rb)] = std::min(ra, rb);
    };
    // The meshes hold each corner once per face that uses it. The copies of one point are joined first,
    // through a table of exact positions, so that the sort and the scan below see each point once.
    std::vector<std::array<float, 3>> p(count);
    std::vector<std::uint32_t> points; // the first corner of each point
    points.reserve(count);
    constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
    std::size_t tableSize = 16;
    while (tableSize < 2 * static_cast<std::size_t>(count))
        tableSize *= 2;
    std::vector<std::uint32_t> table(tableSize, kEmpty); // entries of points
    for (std::uint32_t v = 0; v < count; ++v) {
        std::memcpy(p[v].data(), vertices + static_cast<std::size_t>(v) * stride, sizeof(float) * 3);
        if (!std::isfinite(p[v][0]) || !std::isfinite(p[v][1]) || !std::isfinite(p[v][2]))
            continue; // a corner without a position (or one at infinity) welds to nothing
        std::uint32_t hash = 2166136261u;
        for (float c : p[v]) {
            std::uint32_t bits = 0;
            if (c != 0.0f) // -0 and +0 are one point
                std::memcpy(&bits, &c, sizeof bits);
            hash = (hash ^ bits) * 16777619u;
            hash ^= hash >> 15;
        }
        for (std::size_t slot = hash & (tableSize - 1);; slot = (slot + 1) & (tableSize - 1)) {
            if (table[slot] == kEmpty) {
                table[slot] = static_cast<std::uint32_t>(points.size());
                points.push_back(v);
                break;
            }
            if (p[points[table[slot]]] == p[v]) {
                join(points[table[slot]], v);
                break;
            }
        }
    }
    // By x, then y, then z. Road meshes lie on a grid, so many points share an x, and some a y as well: the
    // scan from a point skips a run of one x once y is too far, and within a run of one x and one y it looks
    // only at the points whose z lies near.
    std::sort(points.begin(), points.end(), [&](std::uint32_t a, std::uint32_t b) { return p[a] < p[b]; });
    const std::size_t n = points.size();
    std::vector<std::size_t> runEnd(n), groupEnd(n); // ends of the runs of one x, and of one x and y
    for (std::size_t i = n; i-- > 0;) {
        const bool sameX = i + 1 < n && p[points[i + 1]][0] == p[points[i]][0];
        runEnd[i] = sameX ? runEnd[i + 1] : i + 1;
        groupEnd[i] = sameX && p[points[i + 1]][1] == p[points[i]][1] ? groupEnd[i + 1] : i + 1;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const auto& a = p[points[i]];
        for (std::size_t j = i + 1; j < n && p[points[j]][0] - a[0] <= epsilon;) {
            const auto& b = p[points[j]];
            if (b[1] - a[1] > epsilon) {
                j = runEnd[j]; // the rest of this x lies higher still
                continue;
            }
            const std::size_t end = groupEnd[j];
            if (!(std::fabs(a[1] - b[1]) <= epsilon)) {
                j = end; // every point of this y is as far
                continue;
            }
            // This group is sorted by z: start a little below the reach (the test below is the exact one)
            // and stop past it.
            const float low = a[2] - 2.0f * epsilon;
            j = static_cast<std::size_t>(
                std::partition_point(points.begin() + static_cast<std::ptrdiff_t>(j),
                                     points.begin() + static_cast<std::ptrdiff_t>(end),
                                     [&](std::uint32_t v) { return p[v][2] < low; }) -
                points.begin());
            for (; j < end && p[points[j]][2] - a[2] <= epsilon; ++j)
                if (std::fabs(a[2] - p[points[j]][2]) <= epsilon)
                    join(points[i], points[j]);
            j = end;
        }
    }
    for (std::uint32_t v = 0; v < count; ++v)
        parent[v] = find(v);
    return parent;
}

class Mesh final : public RefCounted<ID3DXMesh> {
public:
    Mesh(IDirect3DDevice9* device, DWORD options, DWORD fvf, const FvfLayout& layout, DWORD faces, DWORD vertices,
         IDirect3DVertexBuffer9* vb, IDirect3DIndexBuffer9* ib)
        : device_(device), options_(options), fvf_(fvf), layout_(layout), faces_(faces), vertices_(vertices),
          vb_(vb), ib_(ib)
    {
        device_->AddRef();
    }

    DWORD GetNumFaces() override { return faces_; }
    DWORD GetNumVertices() override { return vertices_; }
    DWORD GetFVF() override { return fvf_; }
    DWORD GetOptions() override { return options_; }
    DWORD GetNumBytesPerVertex() override { return layout_.size; }

    HRESULT GetDevice(IDirect3DDevice9** device) override { return Hand(device_, device); }
    HRESULT GetVertexBuffer(IDirect3DVertexBuffer9** buffer) override { return Hand(vb_, buffer); }
    HRESULT GetIndexBuffer(IDirect3DIndexBuffer9** buffer) override { return Hand(ib_, buffer); }

    HRESULT LockVertexBuffer(DWORD flags, void** data) override { return vb_->Lock(0, 0, data, flags); }
    HRESULT UnlockVertexBuffer() override { return vb_->Unlock(); }
    HRESULT LockIndexBuffer(DWORD flags, void** data) override { return ib_->Lock(0, 0, data, flags); }
    HRESULT UnlockIndexBuffer() override { return ib_->Unlock(); }

    HRESULT CloneMeshFVF(DWORD options, DWORD fvf, IDirect3DDevice9* device, ID3DXMesh** clone) override;
    HRESULT GenerateAdjacency(float epsilon, DWORD* adjacency) override;
    HRESULT OptimizeInplace(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                            DWORD* vertexRemap) override;
    HRESULT DrawSubset(DWORD attributeId) override;

private:
    ~Mesh() override
    {
        vb_->Release();
        ib_->Release();
        device_->Release();
    }

    template <class T>
    static HRESULT Hand(T* held, T** out)
    {
        if (!out)
            return D3DERR_INVALIDCALL;
        held->AddRef();
        *out = held;
        return D3D_OK;
    }

    // Copies of the buffers' contents (the lock is held only while copying).
    bool ReadIndices(std::vector<std::uint16_t>* out);
    bool ReadVertices(std::vector<std::uint8_t>* out);

    IDirect3DDevice9* device_;
    DWORD options_, fvf_;
    FvfLayout layout_;
    DWORD faces_, vertices_;
    IDirect3DVertexBuffer9* vb_;
    IDirect3DIndexBuffer9* ib_;
};

bool Mesh::ReadIndices(std::vector<std::uint16_t>* out)
{
    void* data = nullptr;
    if (FAILED(ib_->Lock(0, 0, &data, D3DLOCK_READONLY)))
        return false;
    const auto* p = static_cast<const std::uint16_t*>(data);
    out->assign(p, p + static_cast<std::size_t>(faces_) * 3);
    ib_->Unlock();
    return true;
}

bool Mesh::ReadVertices(std::vector<std::uint8_t>* out)
{
    void* data = nullptr;
    if (FAILED(vb_->Lock(0, 0, &data, D3DLOCK_READONLY)))
        return false;
    const auto* p = static_cast<const std::uint8_t*>(data);
    out->assign(p, p + static_cast<std::size_t>(vertices_) * layout_.size);
    vb_->Unlock();
    return true;
}

HRESULT Mesh::CloneMeshFVF(DWORD options, DWORD fvf, IDirect3DDevice9* device, ID3DXMesh** clone)
{
    if (!clone)
        return D3DERR_INVALIDCALL;
    *clone = nullptr;
    std::vector<std::uint16_t> indices;
    std::vector<std::uint8_t> vertices;
    if (!ReadIndices(&indices) || !ReadVertices(&vertices))
        return D3DERR_INVALIDCALL;
    ID3DXMesh* made = nullptr;
    HRESULT hr = D3DXCreateMeshFVF(faces_, vertices_, options, fvf, device, &made);
    if (FAILED(hr))
        return hr;
    FvfLayout to;
    ParseFvf(fvf, &to);
    void* data = nullptr;
    if (FAILED(made->LockVertexBuffer(D3DLOCK_DISCARD, &data))) {
        made->Release();
        return D3DERR_INVALIDCALL;
    }
    auto* dst = static_cast<std::uint8_t*>(data);
    for (DWORD v = 0; v < vertices_; ++v)
        ConvertVertex(vertices.data() + static_cast<std::size_t>(v) * layout_.size, layout_,
                      dst + static_cast<std::size_t>(v) * to.size, to);
    made->UnlockVertexBuffer();
    if (FAILED(made->LockIndexBuffer(D3DLOCK_DISCARD, &data))) {
        made->Release();
        return D3DERR_INVALIDCALL;
    }
    std::memcpy(data, indices.data(), indices.size() * sizeof(std::uint16_t));
    made->UnlockIndexBuffer();
    *clone = made;
    return D3D_OK;
}

HRESULT Mesh::GenerateAdjacency(float epsilon, DWORD* adjacency)
{
    if (!adjacency || !(epsilon >= 0.0f))
        return D3DERR_INVALIDCALL;
    std::vector<std::uint16_t> indices;
    std::vector<std::uint8_t> vertices;
    if (!ReadIndices(&indices) || !ReadVertices(&vertices))
        return D3DERR_INVALIDCALL;
    const std::vector<std::uint32_t> weld = WeldPositions(vertices.data(), layout_.size, vertices_, epsilon);
    const auto corner = [&](DWORD face, int k) -> std::uint32_t {
        const std::uint16_t index = indices[face * 3 + static_cast<DWORD>(k)];
        return index < vertices_ ? weld[index] : index; // an index past the end matches nothing welded
    };

    std::fill(adjacency, adjacency + static_cast<std::size_t>(faces_) * 3, D3DX_NO_NEIGHBOUR);
    // Edges by their unordered corner pair; the edges of one pair are matched two by two, opposite
    // directions first, so the table stays symmetric even where more than two faces meet.
    // One sorted array rather than a list per pair: a sector's road mesh has thousands of edges.
    struct EdgeRef {
        std::uint64_t key;
        DWORD face;
        int edge;
        bool forward; // first corner < second
    };
    std::vector<EdgeRef> edges;
    edges.reserve(static_cast<std::size_t>(faces_) * 3);
    for (DWORD f = 0; f < faces_; ++f)
        for (int e = 0; e < 3; ++e) {
            const std::uint32_t a = corner(f, e), b = corner(f, (e + 1) % 3);
            if (a == b)
                continue;
            const std::uint64_t key = (static_cast<std::uint64_t>(std::min(a, b)) << 32) | std::max(a, b);
            edges.push_back({key, f, e, a < b});
        }
    // Stable: each pair's edges keep the faces' order, which decides who matches whom.
    std::stable_sort(edges.begin(), edges.end(), [](const EdgeRef& x, const EdgeRef& y) { return x.key < y.key; });
    std::vector<bool> used;
    for (std::size_t first = 0; first < edges.size();) {
        std::size_t end = first + 1;
        while (end < edges.size() && edges[end].key == edges[first].key)
            ++end;
        const EdgeRef* list = edges.data() + first;
        const std::size_t n = end - first;
        used.assign(n, false);
        for (int pass = 0; pass < 2; ++pass)
            for (std::size_t i = 0; i < n; ++i) {
                if (used[i])
                    continue;
                for (std::size_t j = i + 1; j < n; ++j) {
                    if (used[j] || list[j].face == list[i].face)
                        continue;
                    if (pass == 0 && list[j].forward == list[i].forward)
                        continue;
                    used[i] = used[j] = true;
                    adjacency[list[i].face * 3 + static_cast<DWORD>(list[i].edge)] = list[j].face;
                    adjacency[list[j].face * 3 + static_cast<DWORD>(list[j].edge)] = list[i].face;
                    break;
                }
            }
        first = end;
    }
    return D3D_OK;
}

HRESULT Mesh::OptimizeInplace(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                              DWORD* vertexRemap)
{
    if (adjacencyOut && !adjacencyIn)
        return D3DERR_INVALIDCALL;
    std::vector<std::uint16_t> indices;
    if (!ReadIndices(&indices))
        return D3DERR_INVALIDCALL;
    for (std::uint16_t i : indices)
        if (i >= vertices_)
            return D3DERR_INVALIDCALL;

    std::vector<DWORD> order(faces_); // new face -> old face
    std::iota(order.begin(), order.end(), 0u);
    if (flags & D3DXMESHOPT_VERTEXCACHE) {
        const std::vector<unsigned> source(indices.begin(), indices.end());
        std::vector<unsigned> optimised(source.size());
        meshopt_optimizeVertexCache(optimised.data(), source.data(), source.size(), vertices_);
        // Find each emitted triangle among the old faces by its corners in any rotation; the old face is
        // then written as it was, so corners and winding never change.
        const auto key = [](unsigned a, unsigned b, unsigned c) {
            while (a > b || a > c) { // rotate the smallest corner first, keeping the winding
                const unsigned t = a;
                a = b;
                b = c;
                c = t;
            }
            return (static_cast<std::uint64_t>(a) << 32) | (static_cast<std::uint64_t>(b) << 16) | c;
        };
        // Faces sorted by corners, and by number among equal corners: equal triangles go in their order.
        std::vector<std::pair<std::uint64_t, DWORD>> facesByCorners(faces_);
        for (DWORD f = 0; f < faces_; ++f)
            facesByCorners[f] = {key(source[f * 3], source[f * 3 + 1], source[f * 3 + 2]), f};
        std::sort(facesByCorners.begin(), facesByCorners.end());
        std::vector<std::size_t> nextOf(faces_); // at each run's first entry: the run's next untaken entry
        std::iota(nextOf.begin(), nextOf.end(), std::size_t{0});
        std::vector<bool> taken(faces_, false);
        DWORD next = 0;
        for (std::size_t t = 0; t < optimised.size() / 3; ++t) {
            const std::uint64_t k = key(optimised[t * 3], optimised[t * 3 + 1], optimised[t * 3 + 2]);
            const auto run = std::lower_bound(facesByCorners.begin(), facesByCorners.end(),
                                              std::pair<std::uint64_t, DWORD>{k, 0});
            if (run == facesByCorners.end() || run->first != k)
                continue;
            std::size_t& at = nextOf[static_cast<std::size_t>(run - facesByCorners.begin())];
            if (at >= facesByCorners.size() || facesByCorners[at].first != k)
                continue;
            const DWORD f = facesByCorners[at++].second;
            taken[f] = true;
            order[next++] = f;
        }
        for (DWORD f = 0; f < faces_; ++f) // anything the optimiser did not return keeps its place at the end
            if (!taken[f])
                order[next++] = f;
    }

    void* data = nullptr;
    if (FAILED(ib_->Lock(0, 0, &data, 0)))
        return D3DERR_INVALIDCALL;
    auto* out = static_cast<std::uint16_t*>(data);
    for (DWORD f = 0; f < faces_; ++f)
        std::memcpy(out + f * 3, indices.data() + order[f] * 3, 3 * sizeof(std::uint16_t));
    ib_->Unlock();

    if (adjacencyOut) {
        std::vector<DWORD> newIndex(faces_);
        for (DWORD f = 0; f < faces_; ++f)
            newIndex[order[f]] = f;
        std::vector<DWORD> adjacency(static_cast<std::size_t>(faces_) * 3);
        for (DWORD f = 0; f < faces_; ++f)
            for (int e = 0; e < 3; ++e) {
                const DWORD old = adjacencyIn[order[f] * 3 + static_cast<DWORD>(e)];
                adjacency[f * 3 + static_cast<DWORD>(e)] = old < faces_ ? newIndex[old] : D3DX_NO_NEIGHBOUR;
            }
        std::copy(adjacency.begin(), adjacency.end(), adjacencyOut);
    }
    if (faceRemap)
        std::copy(order.begin(), order.end(), faceRemap);
    if (vertexRemap)
        std::iota(vertexRemap, vertexRemap + vertices_, 0u);
    return D3D_OK;
}

HRESULT Mesh::DrawSubset(DWORD attributeId)
{
    if (attributeId != 0)
        return D3D_OK;
    device_->SetFVF(fvf_);
    device_->SetStreamSource(0, vb_, 0, layout_.size);
    device_->SetIndices(ib_);
    return device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, vertices_, 0, faces_);
}

} // namespace

HRESULT D3DXCreateMeshFVF(DWORD numFaces, DWORD numVertices, DWORD options, DWORD fvf, IDirect3DDevice9* device,
                          ID3DXMesh** mesh)
{
    if (!mesh)
        return D3DERR_INVALIDCALL;
    *mesh = nullptr;
    FvfLayout layout;
    if (!device || !ParseFvf(fvf, &layout) || numFaces == 0 || numFaces > kMaxFaces || numVertices == 0 ||
        numVertices > kMaxVertices16 || (options & D3DXMESH_32BIT))
        return D3DERR_INVALIDCALL;
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    const DWORD vbUsage = (options & D3DXMESH_VB_WRITEONLY) ? D3DUSAGE_WRITEONLY : 0;
    const DWORD ibUsage = (options & D3DXMESH_IB_WRITEONLY) ? D3DUSAGE_WRITEONLY : 0;
    HRESULT hr = device->CreateVertexBuffer(numVertices * layout.size, vbUsage, fvf, VertexPool(options), &vb,
                                            nullptr);
    if (FAILED(hr))
        return hr;
    hr = device->CreateIndexBuffer(numFaces * 3 * static_cast<UINT>(sizeof(std::uint16_t)), ibUsage,
                                   D3DFMT_INDEX16, IndexPool(options), &ib, nullptr);
    if (FAILED(hr)) {
        vb->Release();
        return hr;
    }
    *mesh = new Mesh(device, options, fvf, layout, numFaces, numVertices, vb, ib);
    return D3D_OK;
}

UINT D3DXGetFVFVertexSize(DWORD fvf)
{
    FvfLayout layout;
    return ParseFvf(fvf, &layout) ? layout.size : 0;
}
