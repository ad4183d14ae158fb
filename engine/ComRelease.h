#pragma once
// Releases a COM-style object the caller holds and forgets it; null is left alone.

template <typename T>
void ReleaseCom(T*& p)
{
    if (p) {
        p->Release();
        p = nullptr;
    }
}
