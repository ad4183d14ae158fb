/*
 * Declares the buffer classes and the storage they share. The Direct3D interface calls land in
 * VertexBuffer or IndexBuffer, whose BufferStore owns the bytes, the lock state and the optional
 * GPU side. Store() gives read access to those bytes without a lock.
 */
#pragma once
// Vertex and index buffers of both backends: bytes in memory, handed to the backend's GPU side (none on the
// null backend) as each lock ends.

#include "platform/d3d9/DeviceBase.h"

#include <cstdint>
#include <memory>
#include <vector>

class BufferGpu {
public:
    virtual ~BufferGpu() = default;
    // offset counts from the start of the buffer, while bytes already points at the first byte of
    // the range.
    virtual void Upload(UINT offset, UINT size, const std::uint8_t* bytes) = 0;
};

class BufferStore {
public:
    BufferStore(std::shared_ptr<DeviceLink> link, UINT length, D3DPOOL pool, std::unique_ptr<BufferGpu> gpu);
    HRESULT Lock(UINT offset, UINT size, void** data);
    HRESULT Unlock();
    UINT Length() const { return static_cast<UINT>(bytes_.size()); }
    const std::uint8_t* Bytes() const { return bytes_.data(); }
    // Null when the buffer was made without a GPU side; the store keeps ownership.
    BufferGpu* Gpu() const { return gpu_.get(); }
    const ResourceTicket& Ticket() const { return ticket_; }

private:
    ResourceTicket ticket_;
    // Sized once by the constructor and not resized afterwards, so pointers from Lock and Bytes
    // hold for the store's life.
    std::vector<std::uint8_t> bytes_;
    std::unique_ptr<BufferGpu> gpu_;
    bool locked_ = false;
    // The range of the current lock, kept because Unlock receives no arguments and must know what
    // to upload.
    UINT lockOffset_ = 0, lockSize_ = 0;
};

class VertexBuffer final : public RefCounted<IDirect3DVertexBuffer9> {
public:
    VertexBuffer(std::shared_ptr<DeviceLink> link, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                 std::unique_ptr<BufferGpu> gpu);
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;
    const BufferStore& Store() const { return store_; }

private:
    // Private, so a buffer lives on the heap and goes through Release when its count reaches zero.
    ~VertexBuffer() override;
    BufferStore store_;
    D3DVERTEXBUFFER_DESC desc_{};
};

class IndexBuffer final : public RefCounted<IDirect3DIndexBuffer9> {
public:
    IndexBuffer(std::shared_ptr<DeviceLink> link, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                std::unique_ptr<BufferGpu> gpu);
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;
    const BufferStore& Store() const { return store_; }

private:
    ~IndexBuffer() override;
    BufferStore store_;
    D3DINDEXBUFFER_DESC desc_{};
};

VertexBuffer* AsVertexBuffer(IDirect3DVertexBuffer9* buffer);
IndexBuffer* AsIndexBuffer(IDirect3DIndexBuffer9* buffer);
