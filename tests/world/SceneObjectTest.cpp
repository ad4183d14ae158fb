// The scene-object manager's list, shop tables and shop check, and the objects' own lines and parts.

#include "tests/world/SceneFixture.h"

#include "actors/Vehicle.h"
#include "game/EventDirector.h"
#include "game/GameTimer.h"
#include "world/EffectSections.h"

#include <btBulletDynamicsCommon.h>

#include <deque>
#include <memory>

namespace {

class SceneObjectManagerTest : public SceneFixture {};

TEST_F(SceneObjectManagerTest, CreateListsAndPlacesTheObject)
{
    AddBuilding("House", 5, 10, false);
    Mount();
    CSceneObject* o = Create("House", 30, -40);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(g_SceneObjectManager.count, 1u);
    EXPECT_EQ(g_SceneObjectManager.objects[0], o);
    EXPECT_EQ(o->classCode, GCLASS_STATIC);
    EXPECT_EQ(o->typeCode, GTYPE_BUILDING);
    // A building's centre is its foot point and its radius the horizontal half diagonal.
    EXPECT_FLOAT_EQ(o->centre[0], 30.0f);
    EXPECT_FLOAT_EQ(o->centre[1], 0.0f);
    // Half width 5 gives a footprint of 10 by 10, whose diagonal is the root of 100 + 100, so the
    // radius is about 7.07. The height of 10 does not enter into it.
    EXPECT_FLOAT_EQ(o->boundRadius, 0.5f * std::sqrt(200.0f));
    ASSERT_NE(o->boxCorners, nullptr);
    EXPECT_NE(o->body, nullptr);
    // Creation makes the body but leaves it out of the dynamics world. It goes in later, through
    // SetPhysics or the object's own Update.
    EXPECT_EQ(o->inWorld, 0);
}

TEST_F(SceneObjectManagerTest, MissingDescriptionIsSkipped)
{
    Mount();
    EXPECT_EQ(Create("Nowhere", 0, 0), nullptr);
    EXPECT_EQ(g_SceneObjectManager.count, 0u);
}

TEST_F(SceneObjectManagerTest, FullListRefusesCreationAndRegistration)
{
    AddBuilding("House", 5, 10, false);
    Mount();
    // The manager stores plain pointers to these objects, so they must keep their addresses for as
    // long as they are listed.
    std::deque<CSceneObject> fillers(kMaxSceneObjects);
    for (CSceneObject& f : fillers)
        g_SceneObjectManager.Register(&f, 1);
    ASSERT_EQ(g_SceneObjectManager.count, static_cast<std::uint32_t>(kMaxSceneObjects));
    // The description and mesh of House are in the archive, so the null result comes from the full
    // list and not from a missing file.
    EXPECT_EQ(Create("House", 0, 0), nullptr);
    CSceneObject extra;
    g_SceneObjectManager.Register(&extra, 1);
    EXPECT_EQ(g_SceneObjectManager.count, static_cast<std::uint32_t>(kMaxSceneObjects));
    g_SceneObjectManager.Init(); // the fillers belong to the test
}

TEST_F(SceneObjectManagerTest, RegisterAndUnregisterKeepBridgesWhenAsked)
{
    CSceneObject a, b, bridge;
    bridge.typeCode = GTYPE_BRIDGE;
    CSceneObjectManager& m = g_SceneObjectManager;
    m.Register(&a, 1);
    m.Register(&b, 1);
    m.Register(&bridge, 1);
    EXPECT_EQ(m.count, 2u) << "a sector's bridges stay listed and are not added again";
    // With 0 as the second argument the bridge type makes no difference, and the bridge is listed
    // like the others.
    m.Register(&bridge, 0);
    ASSERT_EQ(m.count, 3u);

    // An object that was never registered must leave the list as it is, rather than take some
    // other entry out.
    CSceneObject stranger;
    m.Unregister(&stranger, 0);
    EXPECT_EQ(m.count, 3u);
    m.Unregister(&bridge, 1);
    EXPECT_EQ(m.count, 3u);
    m.Unregister(&a, 1);
    // Removal closes the gap and keeps the order: b moves from index 1 to 0 and the bridge from 2
    // to 1.
    ASSERT_EQ(m.count, 2u);
    EXPECT_EQ(m.objects[0], &b);
    EXPECT_EQ(m.objects[1], &bridge);
    // Init forgets the entries without deleting them. These objects are locals, so they must be
    // off the list before TearDown calls DeleteAll.
    m.Init();
}

TEST_F(SceneObjectManagerTest, FindByMasksAndDistanceBeyondTheRadius)
{
    CSceneObject near, far, prop;
    near.typeCode = far.typeCode = GTYPE_BUILDING;
    prop.typeCode = GTYPE_DECORS;
    // With radius 2 the distances that count are 10 - 2 = 8 for near, 20 - 2 = 18 for far and 3 -
    // 2 = 1 for prop.
    near.boundRadius = far.boundRadius = prop.boundRadius = 2.0f;
    near.centre[0] = 10.0f;
    far.centre[0] = 20.0f;
    prop.centre[0] = 3.0f;
    CSceneObjectManager& m = g_SceneObjectManager;
    // The far building is listed before the near one, so that a search for the nearest and a
    // search for the first in range give different answers.
    for (CSceneObject* o : {&far, &near, &prop})
        m.Register(o, 0);
    const float origin[3] = {0, 0, 0};
    EXPECT_EQ(m.FindNearest(-1, GTYPE_BUILDING, origin, 100.0f), &near);
    EXPECT_EQ(m.FindNearest(-1, GTYPE_BUILDING, origin, 8.0f), nullptr) << "10 - 2 is not below 8";
    // The class mask has to match as well as the type. The value -1 has every bit set and so does
    // not narrow the search by class.
    EXPECT_EQ(m.FindNearest(GCLASS_LANDSCAPE, GTYPE_BUILDING, origin, 100.0f), nullptr);
    EXPECT_EQ(m.FindNearest(-1, GTYPE_BUILDING | GTYPE_DECORS, origin, 100.0f), &prop);
    EXPECT_EQ(m.FindInRadius(GTYPE_BUILDING, origin, 100.0f), &far) << "the first listed, not the nearest";
    EXPECT_EQ(m.FindInRadius(GTYPE_LAMPPOST, origin, 100.0f), nullptr);
    m.Init();
}

TEST_F(SceneObjectManagerTest, ShopsAnnounceTheirEntrancesOnce)
{
    // Points are given relative to the building. Create aims each building along +z, so they are
    // only shifted: {0, 0, -8} on a building at x 100 becomes {100, 0, -8} in the world.
    const std::vector<std::array<float, 3>> one = {{0, 0, -8}};
    const std::vector<std::array<float, 3>> four = {{0, 0, -8}, {4, 0, 0}, {0, 0, 4}, {-4, 0, 0}};
    AddBuilding("Data/Static/WorkShops/01/Main", 6, 8, false, one);
    AddBuilding("Data/Static/WorkShops/02/Main", 6, 8, false, {});
    AddBuilding("Data/Static/AvtoShops/01/Main", 6, 8, false, four);
    AddBuilding("Data/Static/AvtoShops/02/Main", 6, 8, false, one);
    Mount();
    CSceneObjectManager& m = g_SceneObjectManager;
    // The second round creates the same four buildings after DeleteAll and expects counts of 1
    // again. If DeleteAll left the shop tables filled, the counts would reach 2.
    for (int world = 0; world < 2; ++world) {
        SCOPED_TRACE(world);
        Create("Data/Static/WorkShops/01/Main", 100, 0);
        Create("Data/Static/WorkShops/02/Main", 200, 0);
        CSceneObject* trader = Create("Data/Static/AvtoShops/01/Main", 300, 0);
        CSceneObject* single = Create("Data/Static/AvtoShops/02/Main", 400, 0);
        ASSERT_NE(trader, nullptr);
        ASSERT_NE(single, nullptr);
        EXPECT_EQ(m.workShopPointCount, 1u) << "a work shop needs its entrance point";
        EXPECT_EQ(m.traderPointCount, 1u) << "a trader with one point in list 9 is no trader";
        EXPECT_EQ(trader->isAutoTrader, 1);
        EXPECT_EQ(single->isAutoTrader, 0);
        EXPECT_FLOAT_EQ(m.workShopPoints[0][0], 100.0f);
        EXPECT_FLOAT_EQ(m.workShopPoints[0][2], -8.0f);
        // An x of 300 fits the first and third of the trader's four points; the second and fourth
        // would give 304 and 296.
        EXPECT_FLOAT_EQ(m.traderPoints[0][0], 300.0f);
        m.DeleteAll();
        EXPECT_EQ(m.count, 0u);
        // DeleteAll also sets the sort timer back, so that the next world's first update does not
        // have to wait for its sort.
        EXPECT_EQ(m.sortTimer, CSceneObjectManager::kSortAtOnce);
    }
}

TEST_F(SceneObjectManagerTest, ShopTablesRefusePastTheirCapacity)
{
    CSceneObjectManager& m = g_SceneObjectManager;
    const float p[3] = {1, 2, 3};
    // Both tables are filled in step, which shows that each has the full capacity to itself. The
    // same point may be entered repeatedly, as no duplicate check gets in the way.
    for (int i = 0; i < kMaxShopPoints; ++i) {
        ASSERT_EQ(m.AddWorkShopPoint(p), 1);
        ASSERT_EQ(m.AddTraderPoint(p), 1);
    }
    // A full table answers 0 and its count stays at the capacity, so no entry is written past the
    // end.
    EXPECT_EQ(m.AddWorkShopPoint(p), 0);
    EXPECT_EQ(m.AddTraderPoint(p), 0);
    EXPECT_EQ(m.workShopPointCount, static_cast<std::uint32_t>(kMaxShopPoints));
    EXPECT_EQ(m.traderPointCount, static_cast<std::uint32_t>(kMaxShopPoints));
}

// The first update of a new list sorts at once, even on a frame that runs the visibility step: the occlusion
// step needs the near buildings first. A later sort that falls due on such a frame waits for the next frame,
// but only once.
TEST_F(SceneObjectManagerTest, FirstUpdateAfterClearSortsNearLargeObjectsFirst)
{
    LookFrom({0, 5, 0}, {0, 5, 100});
    CSceneObject far, nearer;
    far.typeCode = nearer.typeCode = GTYPE_BUILDING;
    far.centre[2] = 300.0f;
    nearer.centre[2] = 50.0f;
    CSceneObjectManager& m = g_SceneObjectManager;
    // The far building goes in first, so the expected order can only come from a sort and not from
    // the order of registration.
    m.Register(&far, 0);
    m.Register(&nearer, 0);
    // No time passes in this frame, so the sort is due only because of the timer value that Init
    // left behind. The timer then reads 0, which shows that the sort has run.
    g_GameTimer.frameTime = 0.0f;
    m.Update(true);
    EXPECT_EQ(m.objects[0], &nearer);
    EXPECT_EQ(m.sortTimer, 0.0f);

    // From here every frame brings a sort due, and the object at the back is moved nearer each time.
    struct Frame {
        bool visibility, sorts;
    };
    // Frame 1 runs the visibility step and puts its sort off; frame 2 runs it too, but sorts
    // because the wait is used up. That sort renews the allowance, so frame 3 may wait again and
    // frame 4 sorts.
    const Frame frames[] = {{false, true}, {true, false}, {true, true}, {true, false}, {false, true}};
    g_GameTimer.frameTime = 1.0f;
    for (std::size_t i = 0; i < std::size(frames); ++i) {
        CSceneObject* back = m.objects[1];
        // The object at the back is put 10 in front of the first one. In frame 0 the far building
        // goes from 300 to 40, ahead of the other at 50, so a sort must swap them; without a sort
        // it stays at the back.
        back->centre[2] = m.objects[0]->centre[2] - 10.0f;
        m.Update(frames[i].visibility);
        EXPECT_EQ(m.objects[0] == back, frames[i].sorts) << "frame " << i;
    }
    m.Init();
}

// The shop check with a player's car standing at distance from the entrance: the director's shop sequence
// starts with the building.
TEST_F(SceneObjectManagerTest, ShopCheckNeedsAStillCarAtAnEntranceNearItsBuilding)
{
    // This test uses a manager of its own, so its list holds one building and its work shop table
    // one entrance.
    auto m = std::make_unique<CSceneObjectManager>();
    m->Init();
    CSceneObject shop;
    shop.classCode = GCLASS_LANDSCAPE;
    shop.typeCode = GTYPE_BUILDING;
    // The building stands 10 from the entrance, inside the 12 within which the check looks for
    // one.
    shop.centre[2] = 10.0f;
    m->Register(&shop, 0);
    const float entrance[3] = {0, 0, 0};
    m->AddWorkShopPoint(entrance);
    CVehicle car;
    car.controller = CONTROL_PLAYER;

    struct Case {
        const char* what;
        float distance, speed, frame;
        bool car;
        bool started;
    };
    // The rows lie on both sides of each limit: 3.9 away starts the sequence and 4.5 does not,
    // half a second is enough and 0.4 is not. A speed of 5 km/h is too fast, while -4 km/h still
    // counts as standing.
    const Case cases[] = {
        {"still at 3.9", 3.9f, 0.0f, 0.5f, true, true},
        {"4.5 away", 4.5f, 0.0f, 0.5f, true, false},
        {"moving at 5 km/h", 0.0f, 5.0f, 0.5f, true, false},
        {"reversing slowly", 0.0f, -4.0f, 0.5f, true, true},
        {"before half a second", 0.0f, 0.0f, 0.4f, true, false},
        {"paused", 0.0f, 0.0f, 0.0f, true, false},
        {"no player car", 0.0f, 0.0f, 0.5f, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A sequence started by an earlier row would still be set in the director and make a row
        // that expects none fail.
        g_Director.Clear();
        // With the timer back at 0 the row's own frame time decides whether half a second has
        // passed; time left from an earlier row would let the 0.4 s row start.
        m->shopTimer = 0.0f;
        car.centre[0] = c.distance;
        car.speedKmh = c.speed;
        g_PlayerCar = c.car ? &car : nullptr;
        g_GameTimer.frameTime = c.frame;
        m->Update();
        ASSERT_EQ(g_Director.event == EVENT_SHOP, c.started);
        if (c.started) {
            EXPECT_EQ(g_Director.subject, &car);
            EXPECT_EQ(g_Director.secondary, static_cast<void*>(&shop));
        }
    }
    // No building within 12 of the entrance: nothing starts.
    shop.centre[2] = 40.0f;
    // The car stands still on the entrance for half a second, as in the rows that start the
    // sequence, so only the distance of the building can hold it back.
    g_Director.Clear();
    car.centre[0] = 0.0f;
    car.speedKmh = 0.0f;
    g_PlayerCar = &car;
    g_GameTimer.frameTime = 0.5f;
    m->Update();
    EXPECT_EQ(g_Director.event, EVENT_NONE);
    g_Director.Clear();
    // The global must not keep the address of the local car after this test.
    g_PlayerCar = nullptr;
    g_GameTimer.frameTime = 0.0f;
    // The manager is declared before shop and so outlives it; Init drops the pointer while the
    // building still exists.
    m->Init();
}

TEST_F(SceneObjectManagerTest, PropPartsGetTheirOwnBodiesAndAMissingMeshDrawsNothing)
{
    datagen::MeshFile leg;
    datagen::SetGroupPart(&leg, 0, Box(-0.2f, 0, -0.2f, 0.2f, 1, 0.2f));
    datagen::SetGroupPart(&leg, 15, Box(-0.2f, 0, -0.2f, 0.2f, 1, 0.2f));
    AddMesh("Leg.msh", leg);
    // Each part line has the mass in its first five characters and the mesh path straight after
    // it: "12.50Leg.msh" is 12.5 and Leg.msh. Gone.msh is not in the archive.
    AddProp("Table", 0.5f, 0.0f, {"12.50Leg.msh", "3.000Gone.msh"});
    Mount();
    CSceneObject* o = Create("Table", 5, 5);
    ASSERT_NE(o, nullptr);
    // The part whose mesh is missing keeps its slot and its mass, so the part arrays stay aligned
    // by index. Code that walks them must allow for a null mesh and a null body.
    ASSERT_EQ(o->partCount, 2u);
    EXPECT_FLOAT_EQ(o->partMasses[0], 12.5f);
    EXPECT_FLOAT_EQ(o->partMasses[1], 3.0f);
    EXPECT_NE(o->parts[0]->mesh, nullptr);
    EXPECT_EQ(o->parts[1]->mesh, nullptr);
    ASSERT_NE(o->partBodies[0], nullptr);
    EXPECT_EQ(o->partBodies[1], nullptr);
    // The user pointer leads from a Bullet body back to the scene object, for a loose part as well
    // as for the main body.
    EXPECT_EQ(o->partBodies[0]->getUserPointer(), o);
    EXPECT_FLOAT_EQ(o->partPositions[0][0], 5.0f);

    o->SetPhysics(1);
    // The two are the table's own body and that of the leg; the part without a mesh adds none.
    EXPECT_EQ(g_Game.dynamicsWorld->getNumCollisionObjects(), 2);
    o->SetPhysics(0);
    EXPECT_EQ(g_Game.dynamicsWorld->getNumCollisionObjects(), 0);

    LookFrom({5, 1, -5}, {5, 1, 5});
    // No visibility step has run in this test, so the flag is set by hand before drawing.
    o->visible = 1;
    g_Render.triangleCount[0] = 0;
    o->Draw(0);
    // A box has 6 sides of 2 triangles, so two boxes make 24, and the missing part is passed over.
    EXPECT_EQ(g_Render.triangleCount[0], 24) << "the table's box and one leg";
}

TEST_F(SceneObjectManagerTest, DisablingTakesTheObjectOutOfPhysicsAndEnablingPutsItBack)
{
    AddProp("Crate", 0.5f, 20.0f);
    Mount();
    CSceneObject* o = Create("Crate", 0, 0);
    ASSERT_NE(o, nullptr);
    ASSERT_NE(o->body, nullptr);
    o->SetPhysics(1);
    // The body gets a speed and the object a hit mark, so that disabling has some state to clear.
    o->body->setLinearVelocity(btVector3(0, 0, 5));
    o->hit = 1;
    o->Enable(0);
    EXPECT_EQ(o->inWorld, 0);
    EXPECT_EQ(o->hit, 0);
    o->Enable(1);
    EXPECT_EQ(o->enabled, 1);
    // These are the x and z translation of the matrix, which must be the place given to Create.
    EXPECT_FLOAT_EQ(o->world._41, 0.0f);
    EXPECT_FLOAT_EQ(o->world._43, 0.0f);
}

TEST_F(SceneObjectManagerTest, PushedLampPostGoesDarkUntilItsSectorIsEnabledAgain)
{
    datagen::MeshFile mesh;
    datagen::SetGroupPart(&mesh, 0, Box(-0.1f, 0, -0.1f, 0.1f, 6, 0.1f));
    datagen::SetGroupPart(&mesh, 12, Box(-0.1f, 0, -0.1f, 0.1f, 6, 0.1f));
    datagen::SetGroupPart(&mesh, 15, Box(-0.1f, 0, -0.1f, 0.1f, 6, 0.1f));
    mesh.points[3] = {{0, 5.5f, 1}};
    AddMesh("Lamp.msh", mesh);
    datagen::DescriptionFileWriter d;
    d.Head("lamp", "GCLASS_STATIC", "GTYPE_LAMPPOST").Mesh("Lamp.msh").Texture("None.dds");
    d.Lights(0.5f, {255, 200, 100}, 12.0f, 0.1f, 0.01f).End();
    d.Line("Mass:", "60").RawLine("// parts").Line("Parts:", "0").RawLine("// end");
    AddObject("Lamp.obj", d.Text());
    Mount();
    LookFrom({0, 2, -10}, {0, 2, 0});
    CSceneObject* lamp = Create("Lamp", 0, 0);
    ASSERT_NE(lamp, nullptr);
    ASSERT_NE(lamp->lights, nullptr);
    ASSERT_NE(lamp->body, nullptr);
    EXPECT_FLOAT_EQ(lamp->mass, 60.0f);

    g_GameTimer.frameTime = 0.0f;
    // This first Update brings the post into the physics world. With the body at rest it must not
    // count as knocked.
    lamp->Update();
    EXPECT_EQ(lamp->inWorld, 1) << "within 20 of the camera";
    EXPECT_EQ(lamp->knocked, 0);

    // Bullet lets resting bodies fall asleep, so the body is woken to make sure that its new speed
    // belongs to an active body.
    lamp->body->activate(true);
    lamp->body->setLinearVelocity(btVector3(3, 0, 0));
    lamp->Update();
    EXPECT_EQ(lamp->knocked, 1);
    // A light without an owner is how the dark lamp shows here; the light itself is kept for later
    // use.
    EXPECT_EQ(lamp->lights->owner, nullptr);
    // Stopping the body must not undo the state: knocked is set by movement but not cleared by
    // rest.
    lamp->body->setLinearVelocity(btVector3(0, 0, 0));
    lamp->Update();
    EXPECT_EQ(lamp->knocked, 1) << "for good";

    // Switching the object off and on stands for its sector going and coming back. This clears
    // knocked and gives the light its owner again.
    lamp->Enable(0);
    lamp->Enable(1);
    EXPECT_EQ(lamp->knocked, 0);
    EXPECT_EQ(lamp->lights->owner, static_cast<CStaticObject*>(lamp));
}

} // namespace

// The distance sort gives the order of the plain exchange scan it replaces, ties and NaN distances included.
TEST(SceneObjectDistanceSort, GivesTheExchangeScansOrder)
{
    // The reference takes its list by value and leaves the caller's alone. A building at 5, a prop
    // at 3 and a building at 1 become 1, 5, 3 after the first position and 1, 3, 5 after the
    // second.
    const auto scan = [](std::vector<CSceneObject*> list) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            // The type is checked once for each position, before the inner loop. A small object
            // there is left in place even if nearer ones follow, so the result need not be in
            // order of distance throughout.
            if (list[i]->typeCode != GTYPE_BRIDGE && list[i]->typeCode != GTYPE_BUILDING)
                continue;
            // A comparison with NaN is false on either side, so an object with a NaN distance
            // neither moves forward nor gives up its place in an exchange.
            for (std::size_t j = i + 1; j < list.size(); ++j)
                if (list[j]->cameraDistance < list[i]->cameraDistance)
                    std::swap(list[i], list[j]);
        }
        return list;
    };
    struct Case {
        const char* what;
        int count;
        int largeEvery;   // 1: all large, 0: none
        int distinctKeys; // few keys give many ties
        bool descending, nan;
    };
    const Case cases[] = {
        {"shuffled, mixed", 300, 3, 1000, false, false}, {"all large", 200, 1, 1000, false, false},
        {"none large", 50, 0, 1000, false, false},      {"many ties", 300, 2, 4, false, false},
        {"reversed", 120, 2, 1000, true, false},         {"with NaN distances", 200, 2, 1000, false, true},
        {"one object", 1, 1, 1, false, false},
    };
    // The fixed seed gives the same lists on each run, so that a failure can be repeated.
    std::srand(7);
    for (const Case& c : cases) {
        std::vector<CSceneObject> objects(static_cast<std::size_t>(c.count));
        std::vector<CSceneObject*> list;
        for (int i = 0; i < c.count; ++i) {
            CSceneObject& o = objects[static_cast<std::size_t>(i)];
            // The test for 0 comes first and keeps the remainder from dividing by zero. With
            // largeEvery 3, item 0 is a building, item 3 a bridge and item 6 a building again.
            o.typeCode = c.largeEvery && i % c.largeEvery == 0 ? (i % 2 ? GTYPE_BRIDGE : GTYPE_BUILDING) : GTYPE_DECORS;
            o.cameraDistance = c.descending ? static_cast<float>(c.count - i)
                                            : static_cast<float>(std::rand() % c.distinctKeys);
            // The NaN distances fall on items 5, 22, 39 and so on. In a row where every second
            // item is large, that gives them to both small and large objects.
            if (c.nan && i % 17 == 5)
                o.cameraDistance = std::numeric_limits<float>::quiet_NaN();
            list.push_back(&o);
        }
        // The reference order is worked out before the real sort changes the list in place.
        const std::vector<CSceneObject*> expected = scan(list);
        // Sorting twice: the second pass starts from the first one's order, as every 0.1 s in the game.
        for (int pass = 0; pass < 2; ++pass) {
            std::vector<CSceneObject*> reference = pass ? scan(expected) : expected;
            if (pass)
                list = std::vector<CSceneObject*>(expected);
            ExchangeNearLargeFirst(list.data(), static_cast<std::uint32_t>(list.size()));
            // The lists hold pointers, so objects at equal distances must also come out in the
            // same order, not just the same distances.
            EXPECT_EQ(list, reference) << c.what << ", sort " << pass + 1;
        }
    }
}
