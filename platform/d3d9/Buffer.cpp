/*
 * Keeps the contents of vertex and index buffers in system memory and passes each locked range to
 * an optional GPU side on Unlock. Both buffer classes forward Lock and Unlock to their
 * BufferStore, which checks the range and allows one lock at a time. When a buffer dies, its
 * ticket tells the device to drop the pointer it may still have bound.
 */
#include "platform/d3d9/Buffer.h"

BufferStore::BufferStore(std::shared_ptr<DeviceLink> link, UINT length, D3DPOOL pool,
                         std::unique_ptr<BufferGpu> gpu)
    : ticket_(std::move(link), pool), bytes_(length, 0), gpu_(std::move(gpu))
{
}

// Any lock flags are accepted (DISCARD on a managed buffer included); the contents are kept either way.
HRESULT BufferStore::Lock(UINT offset, UINT size, void** data)
{
    if (!data || locked_ || offset > bytes_.size())
        return D3DERR_INVALIDCALL;
    if (size == 0)
        size = static_cast<UINT>(bytes_.size()) - offset;
    // Compared by subtraction because offset + size could wrap. In a buffer of 100 bytes, offset
    // 96 leaves 4, so a size of 8 is refused.
    if (size > bytes_.size() - offset)
        return D3DERR_INVALIDCALL;
    locked_ = true;
    lockOffset_ = offset;
    lockSize_ = size;
    *data = bytes_.data() + offset;
    return D3D_OK;
}

HRESULT BufferStore::Unlock()
{
    if (!locked_)
        return D3DERR_INVALIDCALL;
    locked_ = false;
    // A lock at the very end of the buffer covers no bytes and has nothing to upload.
    if (gpu_ && lockSize_)
        gpu_->Upload(lockOffset_, lockSize_, bytes_.data() + lockOffset_);
    return D3D_OK;
}

VertexBuffer::VertexBuffer(std::shared_ptr<DeviceLink> link, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                           std::unique_ptr<BufferGpu> gpu)
    : store_(std::move(link), length, pool, std::move(gpu))
{
    desc_.Format = D3DFMT_UNKNOWN;
    desc_.Type = D3DRTYPE_VERTEXBUFFER;
    desc_.Usage = usage;
    desc_.Pool = pool;
    desc_.Size = length;
    desc_.FVF = fvf;
}

// The device compares plain addresses, so the pointer must be cast to the interface type that
// SetStreamSource stored. store_ and its ticket are still alive in the destructor body.
VertexBuffer::~VertexBuffer() { store_.Ticket().Forget(static_cast<IDirect3DVertexBuffer9*>(this)); }

HRESULT VertexBuffer::Lock(UINT offset, UINT size, void** data, DWORD) { return store_.Lock(offset, size, data); }
HRESULT VertexBuffer::Unlock() { return store_.Unlock(); }

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    *desc = desc_;
    return D3D_OK;
}

IndexBuffer::IndexBuffer(std::shared_ptr<DeviceLink> link, UINT length, DWORD usage, D3DFORMAT format,
                         D3DPOOL pool, std::unique_ptr<BufferGpu> gpu)
    : store_(std::move(link), length, pool, std::move(gpu))
{
    desc_.Format = format;
    desc_.Type = D3DRTYPE_INDEXBUFFER;
    desc_.Usage = usage;
    desc_.Pool = pool;
    desc_.Size = length;
}

IndexBuffer::~IndexBuffer() { store_.Ticket().Forget(static_cast<IDirect3DIndexBuffer9*>(this)); }

HRESULT IndexBuffer::Lock(UINT offset, UINT size, void** data, DWORD) { return store_.Lock(offset, size, data); }
HRESULT IndexBuffer::Unlock() { return store_.Unlock(); }

HRESULT IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    *desc = desc_;
    return D3D_OK;
}

VertexBuffer* AsVertexBuffer(IDirect3DVertexBuffer9* buffer)
{
    // Null also comes back for a buffer that is not this implementation's own class.
    return buffer ? dynamic_cast<VertexBuffer*>(buffer) : nullptr;
}

IndexBuffer* AsIndexBuffer(IDirect3DIndexBuffer9* buffer)
{
    return buffer ? dynamic_cast<IndexBuffer*>(buffer) : nullptr;
}
