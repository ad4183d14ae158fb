/*
 * Runs the pedestrian crowd in the sample city, frame by frame, and checks its size, its walking,
 * its falls, its taxi passengers and the loading of its models. The city fixture sets the shared
 * globals, starts physics, camera and crowd in that order, and undoes them after each test. A
 * crowd subclass answers the questions the real one would ask of traffic and race, so a test
 * steers it by setting fields. A second fixture needs no city: it writes its own archives and
 * loads sound and damaged descriptions from them.
 */
#include "actors/HumanManager.h"
#include "actors/Vehicle.h"
#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "engine/MeshContainer.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "game/CollisionClass.h"
#include "game/PlayerStats.h"
#include "interface/HUD.h"
#include "tests/SampleData.h"
#include "tests/TestDevice.h"
#include "tests/TestSupport.h"
#include "tests/world/RouteFixture.h"
#include "tools/writers/DataDirectoryWriter.h"
#include "tools/writers/HumanModelWriter.h"
#include "world/BloodManager.h"

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// The crowd's neighbours under the test's control: the density, the traffic centre, one car, the race.
class TestCrowd : public CHumanManager {
public:
    // Returned for whatever point the crowd asks about. At 0 the crowd's target is 0, which is how
    // a test keeps other pedestrians away from the one it placed.
    float density = 1.0f;
    D3DXVECTOR3 centre{0, 0, 0};
    CVehicle* car = nullptr;
    int race = 0;
    int cries = 0;
    // Pointers in the order they were forgotten. The tests count and compare them but do not read
    // through them, since the pedestrian has left the crowd by then.
    std::vector<CHuman*> forgotten;

    float TrafficDensity(const D3DXVECTOR3&) override { return density; }
    D3DXVECTOR3 TrafficCentre() override { return centre; }
    CVehicle* FindNearestCar(const D3DXVECTOR3& point, float radius) override
    {
        if (!car)
            return nullptr;
        const D3DXVECTOR3 d = point - car->bodyPosition;
        // The radius is widened by 2 because the distance is taken to the car's body position:
        // asked for radius 3, a car 4.9 away is found and one 5 away is not.
        return D3DXVec3Length(&d) < radius + 2.0f ? car : nullptr;
    }
    int RaceRunning() override { return race; }
    int NewGameIntroRunning() override { return 0; }
    void PlayCry(int, CHuman*) override { ++cries; }
    void ReleaseCrySounds(int, CHuman*) override {}
    void OfferRide(CHuman*) override {}
    // Records the pedestrian, then still calls the real manager, so watching the call does not
    // take away the work it does.
    void ForgetHuman(CHuman* human) override
    {
        forgotten.push_back(human);
        CHumanManager::ForgetHuman(human);
    }
};

// Recounts the waiting pedestrians from their actions, as an independent check on the
// passengerCount the crowd keeps itself.
int Waiting(const CHumanManager& m)
{
    int n = 0;
    for (int i = 0; i < m.count; ++i)
        n += m.humans[i]->action == ACTION_WAITCAR;
    return n;
}

// Counts the active splashes and, when asked, how many of those have landed. An inactive slot is
// not counted even if its landed flag is still set, so landed never exceeds the returned count.
int ActiveSplashes(int* landed = nullptr)
{
    int n = 0, l = 0;
    for (const BloodSplash& s : g_BloodManager.splashes) {
        n += s.active;
        l += s.active && s.landed;
    }
    if (landed)
        *landed = l;
    return n;
}

class HumanCity : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp skips the test's body, but TearDown still runs.
        ASSERT_TRUE(routes.loaded());
        // A fixed seed gives each test the same sequence of random draws, whatever ran before it.
        std::srand(1234);
        g_EditorMode = 0;
        g_Traffic = 2;
        g_Render.perStageConstant = 1;
        g_PlayerStats = {};
        g_TaxiJob = {};
        // The world must exist before the crowd does, since pedestrians put their bodies into it.
        ASSERT_EQ(g_Game.InitPhysics(), 1);
        // A sidewalk near the start view is the traffic centre.
        const RouteCell* cell = CRouteGrid::FindNearestCell(kRouteSidewalk, D3DXVECTOR3(226.0f, 0.0f, -730.0f), 20);
        ASSERT_NE(cell, nullptr);
        crowd.centre = D3DXVECTOR3(cell->waypoint);
        // The eye is 8 above the crowd's centre and 20 back along z: a centre at z -730 puts it at
        // z -750.
        const D3DXVECTOR3 eye = crowd.centre + D3DXVECTOR3(0.0f, 8.0f, -20.0f);
        CWorldCamera& camera = g_Game.cameras[CGame::kMainCamera];
        camera.Init(&eye, &crowd.centre, 1.5707963f, 4.0f / 3.0f, 0.5f, 1000.0f, 0);
        g_Game.currentCamera = &camera;
        ASSERT_EQ(crowd.Init(), 1);
        g_BloodManager.Clear();
    }
    void TearDown() override
    {
        // The crowd goes first, while the physics world and the mesh container its pedestrians use
        // still exist; both are released after it.
        crowd.Release();
        g_BloodManager.Clear();
        g_Game.cameras[CGame::kMainCamera].ReleaseFont();
        g_Game.currentCamera = nullptr;
        g_Game.ReleasePhysics();
        g_MeshContainer.Release();
        g_TaxiJob = {};
    }

    // Plays the given time in steps of 1/30 s, so 10 seconds are about 300 frames. The callback
    // runs after the crowd and the blood have been updated; a test that needs bodies to move steps
    // the physics there.
    void Frames(float seconds, const std::function<void()>& each = {})
    {
        g_GameTimer.frameTime = g_GameTimer.realFrameTime = 1.0f / 30.0f;
        for (float t = 0.0f; t < seconds; t += 1.0f / 30.0f) {
            crowd.Update();
            g_BloodManager.Update();
            if (each)
                each();
        }
    }

    // A walking pedestrian standing at the traffic centre with the given route.
    CHuman* Walker(std::vector<D3DXVECTOR3> route)
    {
        CHuman* h = crowd.AddHuman(g_HumanModelPaths[0], 0);
        const D3DXVECTOR3 at = crowd.centre, ahead = at + D3DXVECTOR3(0, 0, 5);
        h->PlaceAt(&at, &ahead);
        h->SetAction(ACTION_WALK);
        // The points are written after SetAction, so the walker holds the test's route whatever
        // the action did to it. The caller must not pass more points than the route array has room
        // for.
        for (std::size_t i = 0; i < route.size(); ++i)
            h->route[i] = route[i];
        h->routeCount = static_cast<std::int32_t>(route.size());
        return h;
    }

    // Built in this order and destroyed in reverse: the archives are open and the device is
    // installed before the route grid and the crowd are made, and both outlast them.
    ScopedSampleDataOnNullDevice data;
    ScopedSampleRouteGrid routes;
    TestCrowd crowd;
};

// The crowd keeps the pedestrians' meshes and textures from its start to its release: a pedestrian it spawns is
// the one its file read alone gives, from the same draws, and one spawned after the street emptied finds the
// same mesh record instead of reading the file again. Released, the crowd leaves no reference behind.
TEST_F(HumanCity, PedestriansFindTheirLooksKeptAndEqualOnesReadAlone)
{
    // A negative id means no texture and gives an empty name, so it is not used as an index.
    const auto textureName = [](std::int32_t id) { return id >= 0 ? std::string(g_Render.textures.names[id]) : ""; };
    // Puts textures, tints, action frames, part ranges, speed and mass into one string, so a
    // single comparison covers them and a failure prints both sides. Textures go in by name, which
    // does not depend on the slot they were loaded into.
    const auto looks = [&](const CHuman& h) {
        std::string s = textureName(h.textureIds[0]);
        for (const std::int32_t id : {h.baseTexture, h.shirtTexture, h.pantsTexture, h.bootsTexture})
            s += "|" + textureName(id);
        for (const float* tint : {h.shirtTint, h.pantsTint, h.bootsTint})
            for (int c = 0; c < 4; ++c)
                s += " " + std::to_string(tint[c]);
        for (int a = 0; a < kHumanActionCount; ++a)
            s += " " + std::to_string(h.actionFrames[a].first) + "-" + std::to_string(h.actionFrames[a].last);
        for (int i = 0; i < kRagDollBodies; ++i)
            s += " " + std::to_string(h.partVertices[i].first) + "+" + std::to_string(h.partTriangles[i].count);
        return s + " " + std::to_string(h.walkSpeed) + " " + std::to_string(h.mass);
    };
    std::string meshNames[2];
    for (int sex = 0; sex < 2; ++sex) {
        SCOPED_TRACE(sex);
        std::srand(55);
        CHuman alone;
        ASSERT_EQ(alone.Load(g_HumanModelPaths[sex], sex), 1);
        // The next draw after loading shows how far the random sequence has advanced. If the
        // crowd's way of loading took one draw more or less, its next number would come from
        // another place in the sequence.
        const int aloneNext = std::rand();
        const std::string aloneLooks = looks(alone);
        ASSERT_NE(alone.mesh, nullptr);
        // The id and name are copied now because the record may no longer be reached through this
        // pedestrian once it is released.
        const std::int32_t meshId = alone.mesh->id;
        meshNames[sex] = alone.mesh->name;
        EXPECT_NE(textureName(alone.baseTexture), "");
        alone.Release();
        // The first round finds the mesh with no other pedestrian alive, the second after
        // RemoveAll has emptied the crowd. The same id both times shows that the crowd itself
        // keeps the record.
        for (int round = 0; round < 2; ++round) {
            std::srand(55);
            CHuman* h = crowd.AddHuman(g_HumanModelPaths[sex], sex);
            ASSERT_NE(h, nullptr);
            EXPECT_EQ(std::rand(), aloneNext) << "the same draws in the same order";
            EXPECT_EQ(looks(*h), aloneLooks);
            ASSERT_NE(h->mesh, nullptr);
            EXPECT_EQ(h->mesh->id, meshId) << "round " << round << ": the mesh was read again";
            crowd.RemoveAll();
        }
    }
    // TearDown releases the crowd once more, so Release has to accept a crowd already released.
    crowd.Release();
    for (const MeshRecord* r = g_MeshContainer.head; r; r = r->next)
        for (const std::string& name : meshNames)
            EXPECT_NE(r->name, name) << "a reference left after the release";
}

TEST_F(HumanCity, CrowdTargetFollowsDensityAndTrafficSetting)
{
    struct Case {
        float density;
        int traffic;
        int target;
    };
    // At full density the target grows by 4 with each traffic step: 7, 11, 15. Half density at
    // traffic 2 gives 7.5, of which the fraction is dropped, so 7.
    const Case cases[] = {{0.0f, 2, 0}, {1.0f, 0, 7}, {1.0f, 1, 11}, {1.0f, 2, 15}, {0.5f, 2, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.density << " " << c.traffic);
        // Each case fills from an empty street; otherwise the pedestrians of a larger case before
        // it would spoil the count.
        crowd.RemoveAll();
        crowd.density = c.density;
        g_Traffic = c.traffic;
        Frames(6.0f);
        EXPECT_EQ(crowd.crowdTarget, c.target);
        EXPECT_EQ(crowd.count, c.target) << "the crowd fills up to its target and no further";
        EXPECT_EQ(crowd.passengerCount, Waiting(crowd));
        EXPECT_LE(crowd.passengerCount, 1);
    }
}

TEST_F(HumanCity, WalkersStayOnTheSidewalks)
{
    Frames(2.0f);
    ASSERT_GT(crowd.count, 5);
    int checked = 0;
    Frames(10.0f, [&] {
        for (int i = 0; i < crowd.count; ++i) {
            const CHuman* h = crowd.humans[i];
            if (h->action != ACTION_WALK)
                continue;
            // A walker may stand just off a sidewalk cell, as when it cuts a corner, so a sidewalk
            // found by a search of size 1 around it also counts.
            const bool onSidewalk = CRouteGrid::GetCellKind(h->placedPosition) == kRouteSidewalk ||
                                    CRouteGrid::FindNearestCell(kRouteSidewalk, h->placedPosition, 1);
            // A failure here leaves only the callback, not the test: the remaining frames are
            // still played.
            ASSERT_TRUE(onSidewalk) << "at " << h->placedPosition.x << ", " << h->placedPosition.z;
            ++checked;
        }
    });
    // Guards against passing with nothing looked at. Six walkers over about 300 frames could give
    // some 1800 checks, so 100 is a low bar.
    EXPECT_GT(checked, 100);
}

TEST_F(HumanCity, KnockedDownBleedsAndIsRemovedFarAway)
{
    crowd.density = 0.0f; // this one alone
    CHuman* h = Walker({crowd.centre + D3DXVECTOR3(0, 0, 8)});
    ASSERT_NE(h->body, nullptr);
    // This count includes the walker's own single body. The fall takes that one out and adds one
    // for each rag doll part, hence objects - 1 + kRagDollBodies below.
    const int objects = g_Game.dynamicsWorld->getNumCollisionObjects();
    h->SetRagDoll(1);
    EXPECT_EQ(h->action, ACTION_DEAD);
    EXPECT_EQ(crowd.cries, 1);
    EXPECT_EQ(g_Game.dynamicsWorld->getNumCollisionObjects(), objects - 1 + kRagDollBodies);
    for (btRigidBody* b : h->ragDoll->bodies)
        b->setLinearVelocity(btVector3(2.0f, 2.0f, 0.0f));
    // Two substeps of 1/60 s make up exactly one frame of 1/30 s, so the physics keeps pace with
    // the crowd.
    Frames(3.0f, [] { g_Game.dynamicsWorld->stepSimulation(1.0f / 30.0f, 2, 1.0f / 60.0f); });
    EXPECT_GT(ActiveSplashes(), 0) << "blood while it lies in the world";

    crowd.density = 0.0f; // no new crowd where the centre goes
    // Moving the centre leaves the body 100 away from it, which is far enough for the crowd to
    // remove it within a few frames.
    crowd.centre += D3DXVECTOR3(100.0f, 0.0f, 0.0f);
    Frames(0.1f);
    EXPECT_EQ(crowd.count, 0);
    ASSERT_EQ(crowd.forgotten.size(), 1u);
    EXPECT_EQ(crowd.forgotten[0], h);
    EXPECT_EQ(g_Game.dynamicsWorld->getNumCollisionObjects(), objects - 1);
    EXPECT_EQ(g_Game.dynamicsWorld->getNumConstraints(), 0);
}

TEST_F(HumanCity, CarDrivenIntoAWalkerKnocksItDown)
{
    CHuman* h = Walker({crowd.centre + D3DXVECTOR3(0, 0, 30)});
    ASSERT_NE(h->body, nullptr);
    // A car-sized box owned by a car, driving at 36 km/h into the pedestrian's back.
    CStaticObject owner;
    owner.typeCode = GTYPE_VEHICLE;
    owner.classCode = GCLASS_VEHICLE;
    btBoxShape shape(btVector3(0.9f, 0.7f, 2.0f));
    btVector3 inertia;
    shape.calculateLocalInertia(1200.0f, inertia);
    btTransform start;
    start.setIdentity();
    start.setOrigin(btVector3(crowd.centre.x, h->placedPosition.y + 0.8f, crowd.centre.z - 8.0f));
    btDefaultMotionState motion(start);
    // The body, its shape, its motion state and its owner all live on this test's stack, while the
    // world keeps only pointers to them.
    btRigidBody car(1200.0f, &motion, &shape, inertia);
    car.setUserPointer(&owner);
    g_Game.dynamicsWorld->addRigidBody(&car);
    // Set after the body is added, because Bullet gives a body the world's gravity when it joins.
    // Without gravity the box keeps its height on the way to the walker.
    car.setGravity(btVector3(0, 0, 0));
    car.setActivationState(DISABLE_DEACTIVATION);

    bool fell = false;
    Frames(3.0f, [&] {
        // Set again each frame so that contacts cannot slow the car. It starts 8 behind the
        // walker, so at 10 a second it arrives in well under the 3 seconds played.
        car.setLinearVelocity(btVector3(0.0f, 0.0f, 10.0f));
        g_Game.StepPhysics();
        fell = fell || h->ragDoll != nullptr;
    });
    // Taken out before the assertion, since a failure there returns at once and would leave the
    // world pointing at a dead stack object.
    g_Game.dynamicsWorld->removeRigidBody(&car);
    ASSERT_TRUE(fell);
    EXPECT_EQ(h->action, ACTION_DEAD);
    EXPECT_EQ(GetCollisionClass(h), COLLIDE_RAGDOLL);
    // Every manifold the contact pass reads is emptied: none holds stale points after the pass.
    btDispatcher* dispatcher = g_Game.dynamicsWorld->getDispatcher();
    g_Game.StepPhysics();
    for (int i = 0; i < dispatcher->getNumManifolds(); ++i) {
        const btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
        // Only pairs with an owner on both sides are checked; a contact with a body that has no
        // user pointer is passed over.
        if (m->getBody0()->getUserPointer() && m->getBody1()->getUserPointer()) {
            EXPECT_EQ(m->getNumContacts(), 0);
        }
    }
    int landed = 0;
    Frames(6.0f, [] { g_Game.StepPhysics(); });
    EXPECT_GT(ActiveSplashes(&landed), 0);
    EXPECT_GT(landed, 0) << "blood lands on the ground";
}

TEST_F(HumanCity, WalkerWithoutAUsableRouteNeverHoldsTheFrame)
{
    struct Case {
        const char* what;
        std::vector<D3DXVECTOR3> route; // relative to the walker
    };
    const Case cases[] = {
        {"no points", {}},
        {"one point within reach", {{0.1f, 0, 0.1f}}},
        {"two points, both within reach", {{0.1f, 0, 0}, {0.2f, 0, 0}}},
        {"two equal points within reach", {{0, 0, 0}, {0, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        crowd.RemoveAll();
        std::vector<D3DXVECTOR3> route;
        for (const D3DXVECTOR3& p : c.route)
            route.push_back(crowd.centre + p);
        CHuman* h = Walker(route);
        g_GameTimer.frameTime = 1.0f / 30.0f;
        // Called on the walker directly, not through Frames, so exactly one step runs and the
        // crowd adds nobody.
        h->Update(); // returns: the test would hang otherwise
        EXPECT_TRUE(h->action == ACTION_IDLE || h->action == ACTION_WALK);
    }
    // Far from every sidewalk an extension cannot be found: the step ends there.
    crowd.RemoveAll();
    crowd.centre = D3DXVECTOR3(-1150.0f, 0.0f, 1150.0f);
    CHuman* h = Walker({crowd.centre, crowd.centre + D3DXVECTOR3(0.2f, 0, 0)});
    h->Update();
    EXPECT_EQ(h->routeCount, 2);
}

TEST_F(HumanCity, RemovedPedestrianIsForgottenEverywhere)
{
    CHuman* h = Walker({crowd.centre + D3DXVECTOR3(0, 0, 8)});
    // Both pointers are planted by hand, so the test shows that removal clears them without having
    // to stage a ride or a dialog.
    g_TaxiJob.passenger = h;
    g_HUD.dialogSpeaker = h;
    crowd.RemoveHuman(h);
    EXPECT_EQ(crowd.count, 0);
    EXPECT_EQ(g_TaxiJob.passenger, nullptr);
    EXPECT_EQ(g_HUD.dialogSpeaker, nullptr);
}

TEST_F(HumanCity, PassengerWaitsAtTheKerbAndWalksOffInARace)
{
    CHuman* h = Walker({crowd.centre + D3DXVECTOR3(0, 0, 8)});
    // A destination is drawn at random; a few draws find one the path search reaches.
    for (int attempt = 0; attempt < 20 && h->action != ACTION_WAITCAR; ++attempt)
        h->SetAction(ACTION_WAITCAR);
    ASSERT_EQ(h->action, ACTION_WAITCAR);
    EXPECT_EQ(crowd.passengerCount, 1);
    EXPECT_EQ(g_TaxiJob.passenger, h);
    EXPECT_GT(g_TaxiJob.routeLength, 0.0f);
    // The fare is 1.5 for each unit of route: a route of 200 offers 300.
    EXPECT_FLOAT_EQ(g_TaxiJob.offeredFare, g_TaxiJob.routeLength * 1.5f);
    crowd.race = 1;
    Frames(0.1f);
    EXPECT_EQ(h->action, ACTION_WALK);
    EXPECT_EQ(crowd.passengerCount, 0);
}

// The physics' links: a pedestrian counts as fallen once the fall is sent, and only once.
TEST_F(HumanCity, PhysicsSendsTheFallOnce)
{
    CHuman* h = Walker({crowd.centre + D3DXVECTOR3(0, 0, 8)});
    EXPECT_FALSE(HasRagDoll(*h));
    g_Game.KnockDown(*h);
    ASSERT_NE(h->ragDoll, nullptr);
    EXPECT_TRUE(HasRagDoll(*h));
    // The same pointer after the second call, and a cry count still at 1, show that a repeated
    // knock neither rebuilds the rag doll nor cries again.
    CRagDoll* first = h->ragDoll;
    g_Game.KnockDown(*h); // its parts touching the car again
    EXPECT_EQ(h->ragDoll, first);
    EXPECT_EQ(crowd.cries, 1);
}

// Description files of a pedestrian, each damaged in one way, over the sample model's mesh.
class HumanLoad : public testing::Test {
protected:
    void SetUp() override
    {
        g_Render.device = device.get();
        model = datagen::BuildHumanModel(0);
        files = datagen::SampleHumanFiles(0);
        std::vector<std::uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(datagen::WriteMesh(model.mesh, &bytes, &error)) << error;
        ASSERT_TRUE(data.Add(datagen::Archive::World, files.mesh, std::move(bytes)));
    }
    void TearDown() override
    {
        // The archives are closed here, before the members go, because the temporary folder that
        // holds them is deleted with dir.
        g_Files.Shutdown();
        g_MeshContainer.Release();
        g_Render.device = nullptr;
    }
    std::string Text() const { return datagen::HumanDescription(files, model).Text(); }

    ScopedNullDevice device;
    ScopedTempDir dir;
    // Must stay below dir, whose path it is built from.
    datagen::DataDirectoryWriter data{dir.path()};
    datagen::HumanModel model;
    datagen::HumanFiles files;
};

TEST_F(HumanLoad, DamagedDescriptionsAreRefusedWithAMessage)
{
    struct Case {
        const char* what;
        std::function<std::string(std::string)> damage;
        int result;
    };
    // Changes the first match only. If the text is not found the description stays sound, loads
    // with 1 and fails its case, so a change in the written format does not go unnoticed.
    const auto replace = [](std::string text, const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    const auto cut = [](std::string text, const std::string& from) {
        const std::size_t at = text.find(from);
        return at == std::string::npos ? text : text.substr(0, at);
    };
    // Each case damages a fresh copy of the same text. In the vertex case the part starts at 997:
    // with 113 vertices it ends at 1110, with 999 it would end at 1996, beyond the mesh.
    const Case cases[] = {
        {"sound", [](std::string t) { return t; }, 1},
        {"variant count 0", [&](std::string t) { return replace(t, "Body%3", "Body%0"); }, -1},
        {"variant count missing", [&](std::string t) { return replace(t, "Shirt%2", "Shirt%x"); }, -1},
        {"action table without its end", [&](std::string t) { return cut(t, "//--\r\n// parts"); }, -1},
        {"part past the vertices", [&](std::string t) { return replace(t, "997  113", "997  999"); }, -1},
        {"part past the triangles", [&](std::string t) { return replace(t, "1160 132", "1160 900"); }, -1},
        {"negative part start", [&](std::string t) { return replace(t, "Pelvis:                         0 ", "Pelvis:                         -5"); }, -1},
        {"part table cut short", [&](std::string t) { return cut(t, "Right lower arm"); }, -1},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string name = "Data/Humans/Case" + std::to_string(i) + "/Main.obj";
        ASSERT_TRUE(data.AddText(datagen::Archive::Objects, name, cases[i].damage(Text())));
    }
    // The archives have to be finished before Init opens them, so all cases are added first and
    // loaded in a second loop.
    ASSERT_TRUE(data.Finish()) << data.Error();
    g_FileManager = 1;
    g_Files.Init();
    g_Render.device = device.get();
    ASSERT_NE(g_Render.device, nullptr);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        const std::string name = "Data/Humans/Case" + std::to_string(i) + "/Main.obj";
        CHuman h;
        testing::internal::CaptureStderr();
        const int result = h.Load(name.c_str(), 0);
        const std::string messages = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, cases[i].result) << messages;
        if (result == -1) {
            EXPECT_NE(messages.find("Case" + std::to_string(i)), std::string::npos) << "the message names the file";
            // A refused load must not leave the pedestrian holding a mesh, even when the fault
            // lies late in the description.
            EXPECT_EQ(h.mesh, nullptr);
        } else {
            ASSERT_NE(h.mesh, nullptr);
            EXPECT_EQ(h.actionFrames[ACTION_WALK].first, 2);
            EXPECT_EQ(h.actionFrames[ACTION_WALK].last, 9);
            EXPECT_FLOAT_EQ(h.actionSpeeds[ACTION_RUN], 1.5f);
            EXPECT_FLOAT_EQ(h.mass, 70.0f);
            EXPECT_EQ(h.partVertices[10].first, model.vertices[10].first);
            EXPECT_EQ(h.partTriangles[10].count, model.triangles[10].count);
            EXPECT_FLOAT_EQ(h.boundRadius, 1.0f);
        }
        // Runs for refused descriptions too, so Release must cope with a pedestrian that has no
        // mesh.
        h.Release();
    }
}

} // namespace
