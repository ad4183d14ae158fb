#pragma once
// The hit of the last successful triangle pick: the landscape pick reads it back for the sun's glare. A miss
// leaves it as it was.

#include <cstdint>

class CStaticObject;

struct PickResult {
    static inline CStaticObject* object = nullptr;
    static inline std::int32_t classCode = -1;
    static inline std::int32_t typeCode = -1;

    static int Reset();
    // Null clears the record like Reset.
    static void Fill(CStaticObject* hit);
};
