#pragma once
// The marks cars leave on surfaces: skid tracks (dark strips behind skidding wheels) and ripples where a
// wheel touches the water.

#include "world/EffectSections.h"

#include <cstdint>

struct SkidTrack {
    static constexpr int kMaxSegments = 64;

    std::int32_t active = 0;
    float age = 0.0f;
    GroundVertex vertices[2 * kMaxSegments] = {}; // per segment its left edge, then its right edge
    float intensities[kMaxSegments] = {};
    std::int32_t segmentCount = 0;

    // The point's height becomes the ground height + 0.1 (the caller's point changes). A full track ignores it.
    void AddSegment(float* point, float intensity);
};

struct WaterCircle {
    std::int32_t active = 0;
    float position[3] = {};
    float age = 0.0f;
    float radius = 0.0f;
    GroundVertex vertices[4] = {};
};

class CSurfaceMarkManager {
public:
    static constexpr int kMaxTracks = 64, kMaxCircles = 64;

    SkidTrack tracks[kMaxTracks];
    WaterCircle circles[kMaxCircles];
    std::int32_t circleTexture = -1;

    int Init();
    // Null when every track is in use.
    SkidTrack* NewSkidTrack();
    // Null when every circle is in use.
    WaterCircle* AddWaterCircle(const float* point);
    void Update();
    void DrawSkidMarks();
    void DrawWaterCircles();
    void Clear();
    void Release();
};

extern CSurfaceMarkManager g_SurfaceMarkManager;
