#pragma once
// What a car asks of the world around it: the ground under a point, the road and traffic at a point, the
// water, the nearest road cell for the return to the road, the camera and whether it may leave the physics
// world. The ground and the water come from the landscape (flat and dry at height 0 while it is empty), the
// nearest road cell from the route grid; the grip, traffic, chase and race answers join with the route grid
// and the vehicle manager; the eye is the game's current camera.

#include "platform/d3dx9/D3DX9Math.h"

class CGameSound;
class CVehicle;

class CVehicleSurroundings {
public:
    virtual ~CVehicleSurroundings() = default;

    virtual float GetExactAltitude(float x, float z) const;
    // 0..1, 1 on a road lane.
    virtual float GetRoadFactor(const D3DXVECTOR3& point) const;
    virtual float GetTrafficDensity(const D3DXVECTOR3& point) const;
    virtual float GetWaterLevel() const;
    // The nearest road-lane cell within rings of cells: 1 with its waypoint and the waypoints of its linked
    // cells (at most linkCapacity), else 0.
    virtual int FindNearestRoadCell(const D3DXVECTOR3& point, int rings, D3DXVECTOR3* waypoint,
                                    D3DXVECTOR3* links, int linkCapacity, int* linkCount) const;
    // 1 with the current camera's eye, 0 without a camera.
    virtual int GetCameraEye(D3DXVECTOR3* eye) const;
    // Another car, a bridge or the director's attention keeps the car simulated.
    virtual int KeepsPhysics(const CVehicle& car) const;
    // A street race is on: cars return to their race route rather than to the nearest lane.
    virtual int RaceRunning() const;
    // Return to the road is refused while a chasing police car is this near a wanted player.
    virtual int IsChasedNear(const CVehicle& car, float radius) const;

    // Routes over the road lanes into out (at most capacity points): a route between two random road
    // points on a circle of radius around centre; a route that starts at start and heads toward toward;
    // a path over every passable kind from one point to another. 1 with at least one point, else 0.
    virtual int MakeRouteAround(const D3DXVECTOR3& centre, float radius, D3DXVECTOR3* out, int capacity,
                                int* count) const;
    virtual int MakeCarRoute(const D3DXVECTOR3& start, const D3DXVECTOR3& toward, D3DXVECTOR3* out, int capacity,
                             int* count) const;
    virtual int FindChasePath(const D3DXVECTOR3& from, const D3DXVECTOR3& to, D3DXVECTOR3* out, int capacity,
                              int* count) const;
    virtual float GetLaneWidth(const D3DXVECTOR3& point) const;
    virtual int IsBridgeNear(const D3DXVECTOR3& point, float radius) const;
    // The director: 1 while the new-game intro runs its first steps (no traffic then); 1 while any
    // sequence runs; the intro drive of the player's car; the arrest sequence.
    virtual int HoldsTraffic() const;
    virtual int IsSequenceRunning() const;
    virtual int IsIntroDrive() const;
    virtual void StartArrest(CVehicle& car) const;
    // The interface (a HudMessage id; the police messages take their own time and look) and the sound pools.
    virtual void ShowMessage(int message) const;
    virtual CGameSound* PlayHorn(CVehicle& car) const;
    virtual void PlayPoliceRadio() const;
    virtual void RaiseSirenPitch(CVehicle& car) const;
    // The work shop's smoke and paint bursts and the repair they end with.
    virtual void AddFlame(const D3DXVECTOR3& position, const D3DXVECTOR3& velocity, const float colour[4]) const;
    virtual void RepairCar(CVehicle& car, float fraction) const;
};


// Never null: the defaults until a world installs itself.
extern CVehicleSurroundings* g_VehicleSurroundings;
