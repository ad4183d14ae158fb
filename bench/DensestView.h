#pragma once
// The densest street-level view of the sample city, the view the frame-time goals are about: an eye 2 m
// above the ground at a sector centre, looking along one of eight headings, that leaves the most scene
// objects visible after the frustum, distance and occlusion steps. Needs the landscape grid and altitudes,
// the physics world, the scene-object manager and the main camera as current camera.

#include "engine/Config.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "world/Landscape.h"
#include "world/LandscapeData.h"
#include "world/LandscapeSector.h"
#include "world/SceneObjectManager.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <utility>
#include <vector>

class SampleCityViews {
public:
    static constexpr int kHeadings = 8;

    // Every sector's objects, loaded (not yet listed).
    void LoadSectors()
    {
        const int side = g_Landscape.sectorsPerSide;
        sectors.resize(static_cast<std::size_t>(side * side));
        for (int row = 0; row < side; ++row)
            for (int column = 0; column < side; ++column) {
                char folder[kLandscapePathSize];
                MakeSectorFolder(folder, sizeof folder, kLandscapeFolder, column, row);
                sectors[static_cast<std::size_t>(column + row * side)].LoadObjects(folder, column + row * side, 1);
            }
    }
    void ReleaseSectors()
    {
        for (CLandscapeSector& s : sectors)
            s.ReleaseObjects();
        g_SceneObjectManager.DeleteAll();
        sectors.clear();
    }

    // Lists the objects of the sectors within the view distance of a point, as streaming would.
    void ListAround(const D3DXVECTOR3& point)
    {
        g_SceneObjectManager.count = 0;
        const int side = g_Landscape.sectorsPerSide;
        const float size = g_Landscape.cellsPerSector * g_Landscape.cellSize;
        const float radius = size * 0.7072f;
        for (int row = 0; row < side; ++row)
            for (int column = 0; column < side; ++column) {
                const float cx = (column + 0.5f) * size - g_Landscape.worldSize / 2;
                const float cz = g_Landscape.worldSize / 2 - (row + 0.5f) * size;
                if (std::hypot(cx - point.x, cz - point.z) - radius < static_cast<float>(g_Distance))
                    sectors[static_cast<std::size_t>(column + row * side)].RegisterObjects(1);
            }
    }

    // The visible objects from an eye towards a point.
    int Evaluate(const D3DXVECTOR3& from, const D3DXVECTOR3& towards)
    {
        CWorldCamera& camera = g_Game.cameras[CGame::kMainCamera];
        camera.SetEyeAtUp(from, towards, D3DXVECTOR3(0, 1, 0));
        camera.ApplyView();
        ListAround(from);
        g_GameTimer.frameTime = 0.0f;
        g_SceneObjectManager.sortTimer = CSceneObjectManager::kSortAtOnce;
        g_SceneObjectManager.Update();
        g_SceneObjectManager.UpdateVisibility();
        g_SceneObjectManager.CullOccluded();
        int n = 0;
        for (std::uint32_t i = 0; i < g_SceneObjectManager.count; ++i)
            n += g_SceneObjectManager.objects[i]->visible;
        return n;
    }

    // Tries the candidates: the eight headings at the centres of the sectors with the most objects within
    // the view distance (a full evaluation of every sector takes minutes). eye, at and visible hold the
    // best, which is left listed and evaluated.
    void FindDensest(std::size_t centres = 12)
    {
        const int side = g_Landscape.sectorsPerSide;
        const float size = g_Landscape.cellsPerSector * g_Landscape.cellSize;
        const auto centre = [&](int index) {
            return D3DXVECTOR3((index % side + 0.5f) * size - g_Landscape.worldSize / 2, 0.0f,
                               g_Landscape.worldSize / 2 - (index / side + 0.5f) * size);
        };
        std::vector<std::pair<std::size_t, int>> around; // objects within the view distance, sector
        for (int i = 0; i < side * side; ++i) {
            const D3DXVECTOR3 c = centre(i);
            std::size_t n = 0;
            for (int j = 0; j < side * side; ++j) {
                const D3DXVECTOR3 d = centre(j) - c;
                if (std::hypot(d.x, d.z) < static_cast<float>(g_Distance))
                    n += sectors[static_cast<std::size_t>(j)].objects.size();
            }
            around.emplace_back(n, i);
        }
        std::sort(around.begin(), around.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        around.resize(std::min(around.size(), centres));
        visible = -1;
        for (const auto& candidate : around)
            for (int h = 0; h < kHeadings; ++h) {
                D3DXVECTOR3 p = centre(candidate.second);
                p.y = g_Landscape.GetExactAltitude(p) + 2.0f;
                const float a = 6.2831853f * h / kHeadings;
                const D3DXVECTOR3 q = p + D3DXVECTOR3(std::sin(a), 0.0f, std::cos(a)) * 40.0f;
                const int n = Evaluate(p, q);
                if (n > visible) {
                    visible = n;
                    eye = p;
                    at = q;
                }
            }
        Evaluate(eye, at);
    }

    std::deque<CLandscapeSector> sectors; // sectors own device buffers: they stay where they are made
    D3DXVECTOR3 eye{0, 0, 0}, at{0, 0, 1};
    int visible = 0;
};
