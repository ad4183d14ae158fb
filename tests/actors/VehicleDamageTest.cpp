// Car damage on the sample car in the game's physics world: how hard contacts are, the dents with their seams,
// the tints of scratched paint, cracked windows and dark lamps, broken and restored lamp sprites, wear and
// repair; and a car without a deformable body.

#include "actors/Vehicle.h"
#include "actors/VehicleManagerLinks.h"
#include "engine/D3DRender.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "game/PlayerStats.h"
#include "tests/actors/SampleCarFixture.h"
#include "engine/Config.h"
#include "platform/d3d9/null/NullD3D9.h"
#include "world/EffectSections.h"
#include "world/Sky.h"

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <ostream>
#include <vector>

namespace {

// Removes the car's deformable body, as if its Extra file were missing.
void StripDeformableBody(CVehicle* c)
{
    // Each trace of the deformable body goes: the records, both buffers and the counts and ranges
    // that index into them. A range left behind would still point into a buffer that no longer
    // exists.
    c->deformRecords.reset();
    if (c->deformVertexBuffer)
        c->deformVertexBuffer->Release();
    if (c->deformIndexBuffer)
        c->deformIndexBuffer->Release();
    // The pointers are cleared after their release, so the car cannot draw from these buffers or
    // release them a second time.
    c->deformVertexBuffer = nullptr;
    c->deformIndexBuffer = nullptr;
    c->deformVertexCount = c->deformTriangleCount = 0;
    // Each group is a range of vertices and triangles within the shared buffers, so an empty body
    // needs all of the ranges at zero too.
    for (int k = 0; k < kDamageGroupCount; ++k)
        c->groupVertexStart[k] = c->groupVertexCount[k] = c->groupFirstTriangle[k] = c->groupTriangleCount[k] = 0;
}

// A contact at the engine point: the engine's wear shows how hard the contact was (0.2 of the severity
// weighed 0.75 for most cars; a police car takes 1.5 x 1.5 of it, up to 1).
struct SeverityCase {
    const char* name;
    // More power means a lower severity for the same speed: at speed 12 into a building, 2000
    // gives power 120 and 12 / (120 x 0.2) = 0.5, while 3000 gives power 180 and 12 / 36 = 0.33.
    float maxEngineForce; // power is 0.06 of it
    // A negative speed moves the car away from the surface it faces, which must leave no damage.
    float speed;          // along +z
    // Terrain stands for a contact without an object. It halves the severity, so the speed needed
    // to do damage doubles from 2.4 to 4.8 at power 120; both are a severity of 0.1.
    enum Other { Building, Terrain, MovingBox } other;
    VehicleRole role;
    // A severity given directly instead of through speed. Without an object it is halved as well:
    // 0.6 becomes 0.3, and 0.3 x 0.75 x 0.2 = 0.045 of engine wear.
    float strength;
    // For the police car the weighed severity is 0.5 x 1.5 x 1.5 = 1.125, which is cut to 1 and so
    // leaves 0.2, the most that one contact in this table gives.
    float engineDamage;   // after the contact
};
// GoogleTest prints the parameter through this operator, so a failure shows the case's name
// instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const SeverityCase& c) { return out << c.name; }

class ImpactSeverityTest : public SampleCarTest, public testing::WithParamInterface<SeverityCase> {};

TEST_P(ImpactSeverityTest, EngineWearShowsTheSeverity)
{
    const SeverityCase& c = GetParam();
    // The fixture's car is the player's, so another role needs a newly spawned car. It is stored
    // in the same member, since the rest of the test and the helpers work on that one.
    if (c.role != ROLE_PLAYER) {
        car->Release();
        delete car;
        car = Spawn(c.role);
    }
    car->maxEngineForceBase = c.maxEngineForce;
    // Severity is measured against power, so power has to be worked out again from the new engine
    // force before the contact.
    car->UpdatePerformance(1);
    car->linearVelocity[2] = c.speed;
    const D3DXVECTOR3 point = EnginePoint(), normal(0.0f, 0.0f, -1.0f); // the wall faces the car
    CStaticObject box;
    box.classCode = GCLASS_STATIC;
    box.typeCode = GTYPE_DECORS;
    box.mass = car->mass; // as heavy as the car, standing still
    // The terrain case passes no object at all; that null is what tells ground from building in
    // the contact.
    CStaticObject* other = c.other == SeverityCase::Building ? &building
                           : c.other == SeverityCase::MovingBox ? &box
                                                                : nullptr;
    // The position and normal stay the same for all cases; speed, power, role, object and strength
    // alone decide the result.
    car->ApplyImpact(&point, &normal, other, c.strength);

    EXPECT_NEAR(car->engineDamage, c.engineDamage, 1e-4f);
    EXPECT_TRUE(std::isfinite(car->GetDamage()));
    // The zero rows of the table are exact literals, so comparing floats with == picks out just
    // the contacts that must do nothing. Those must leave the body at exactly zero as well, not
    // merely close to it.
    if (c.engineDamage == 0.0f) {
        EXPECT_EQ(car->GetDeformation(), 0.0f) << "nothing dents below the threshold";
    } else {
        EXPECT_GT(car->GetDeformation(), 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Contacts, ImpactSeverityTest,
    testing::Values(
        SeverityCase{"head_on_into_a_building_at_12", 2000.0f, 12.0f, SeverityCase::Building, ROLE_PLAYER, 0.0f, 0.075f},
        SeverityCase{"head_on_into_the_terrain_at_12", 2000.0f, 12.0f, SeverityCase::Terrain, ROLE_PLAYER, 0.0f, 0.0375f},
        SeverityCase{"a_stronger_car_takes_less", 3000.0f, 12.0f, SeverityCase::Building, ROLE_PLAYER, 0.0f, 0.05f},
        SeverityCase{"under_2_4_into_a_building_nothing", 2000.0f, 2.3f, SeverityCase::Building, ROLE_PLAYER, 0.0f, 0.0f},
        SeverityCase{"under_4_8_into_the_terrain_nothing", 2000.0f, 4.7f, SeverityCase::Terrain, ROLE_PLAYER, 0.0f, 0.0f},
        SeverityCase{"moving_away_along_the_normal", 2000.0f, -12.0f, SeverityCase::Building, ROLE_PLAYER, 0.0f, 0.0f},
        SeverityCase{"standing_still_is_no_crash", 2000.0f, 0.0f, SeverityCase::Building, ROLE_PLAYER, 0.0f, 0.0f},
        SeverityCase{"an_equal_mass_at_12", 2000.0f, 12.0f, SeverityCase::MovingBox, ROLE_PLAYER, 0.0f, 0.075f},
        SeverityCase{"a_scripted_hit_without_object_halves", 2000.0f, 0.0f, SeverityCase::Terrain, ROLE_PLAYER, 0.6f, 0.045f},
        SeverityCase{"police_take_half_again", 2000.0f, 12.0f, SeverityCase::Building, ROLE_POLICE, 0.0f, 0.2f}),
    [](const testing::TestParamInfo<SeverityCase>& info) { return std::string(info.param.name); });

// Four contacts at the same point and speed: the first counts, the repeat after 0.1 s does not, a
// different object counts without any wait, and that object counts again after 0.13 s, just past
// the limit of 0.125 s.
TEST_F(SampleCarTest, TheSameObjectAgainWithinAnEighthOfASecondIsIgnored)
{
    car->linearVelocity[2] = 12.0f;
    const D3DXVECTOR3 point = EnginePoint(), normal(0.0f, 0.0f, -1.0f);
    car->ApplyImpact(&point, &normal, &building, 0.0f);
    const float once = car->engineDamage;
    ASSERT_GT(once, 0.0f);
    Advance(0.1f);
    car->ApplyImpact(&point, &normal, &building, 0.0f);
    EXPECT_EQ(car->engineDamage, once) << "a car resting on a wall is not dented every step";
    // The copy has the same contents but another address. That it counts at once shows that
    // objects are told apart by identity, not by their values.
    CStaticObject otherBuilding = building;
    car->ApplyImpact(&point, &normal, &otherBuilding, 0.0f);
    EXPECT_GT(car->engineDamage, once) << "another object counts at once";
    const float twice = car->engineDamage;
    // The wait is measured from the contact with the copy, which is now the last object hit.
    Advance(0.13f);
    car->ApplyImpact(&point, &normal, &otherBuilding, 0.0f);
    EXPECT_GT(car->engineDamage, twice);
}

TEST_F(SampleCarTest, BridgesDoNoDamage)
{
    // A copy of the building with only its type code changed, so the missing damage can come from
    // nothing else. Speed 20 is well above the 12 that wears the engine on the plain building.
    CStaticObject bridge = building;
    bridge.typeCode = GTYPE_BRIDGE;
    car->linearVelocity[2] = 20.0f;
    const D3DXVECTOR3 point = EnginePoint(), normal(0.0f, 0.0f, -1.0f);
    car->ApplyImpact(&point, &normal, &bridge, 0.0f);
    EXPECT_EQ(car->GetDamage(), 0.0f);
}

TEST_F(SampleCarTest, LinkedSeamVerticesKeepOneDamageAndOnePlace)
{
    car->AddRandomDamage(30, 1.0f);
    // Without a dent all damage values would be zero and the comparisons below would hold for no
    // reason.
    ASSERT_GT(car->GetDeformation(), 0.0f);
    const std::vector<BodyVertex> body = Body();
    // Records and body vertices share one index: record i describes vertex i, which is what lets
    // the loop compare the two arrays directly.
    ASSERT_EQ(body.size(), car->deformVertexCount);
    int links = 0;
    for (std::uint32_t i = 0; i < car->GetDamageRecordCount(); ++i) {
        const DeformVertex& r = car->deformRecords[i];
        // The link count rises in the loop header together with k, so it adds up over all records
        // and not just within one.
        for (int k = 0; k < r.linkCount; ++k, ++links) {
            const std::uint32_t l = r.links[k];
            // Linked vertices lie on the same spot of the body but belong to different faces.
            // Damage and position must be exactly equal, because even a small difference would
            // open a crack along the seam.
            EXPECT_EQ(car->deformRecords[l].damage, r.damage) << i << " and " << l;
            EXPECT_EQ(body[l].position, body[i].position) << i << " and " << l;
        }
    }
    EXPECT_GT(links, 0) << "the sample body has seams";
}

TEST_F(SampleCarTest, DentsMoveTheBodyInwardNearTheHitOnly)
{
    const std::vector<BodyVertex> before = Body();
    // The hit lies on the centre line at the front end of the mesh, at the height of the mesh
    // origin.
    const D3DXVECTOR3 front(0.0f, 0.0f, car->mesh->boundMax[2]);
    const D3DXVECTOR3 normal(0.0f, 0.0f, -1.0f);
    car->ApplyImpact(&front, &normal, nullptr, 1.0f); // severity 0.5 without an object: radius 1
    const std::vector<BodyVertex> after = Body();
    int dented = 0;
    for (std::uint32_t i = 0; i < car->GetDamageRecordCount(); ++i) {
        const DeformVertex& r = car->deformRecords[i];
        const D3DXVECTOR3 rest(r.rest);
        // The distance is taken from the rest position, because the dented position has already
        // moved.
        const D3DXVECTOR3 d = rest - front;
        // From the edge of the radius outward, nothing may change at all, hence the exact
        // comparisons. Inside it a vertex may still have no damage, and such vertices are not
        // checked.
        if (std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) >= 1.0f) {
            EXPECT_EQ(r.damage, 0.0f) << i;
            EXPECT_EQ(after[i].position, before[i].position) << i;
        } else if (r.damage > 0.0f && car->GetDamageGroup(i) == 0 && rest.z > 1.0f) {
            // Only damaged vertices of group 0 ahead of z = 1 are counted, where a push from the
            // front must lower z.
            ++dented;
            EXPECT_LT(after[i].position.z, rest.z) << "the front is pushed in at " << i;
        }
    }
    // A minimum count keeps the test from passing when the hit reached hardly any vertex.
    EXPECT_GT(dented, 10);
}

TEST_F(SampleCarTest, DamageTintsFollowEachGroup)
{
    const std::vector<BodyVertex> clean = Body();
    for (std::uint32_t i = 0; i < car->GetDamageRecordCount(); ++i) {
        const int group = car->GetDamageGroup(i);
        // The table is indexed by damage group. Paint (0) and glass (3) start at alpha 0 and gain
        // alpha with damage, while lamps (4) start at 255 and lose it.
        const std::uint32_t undamaged[] = {0u, 255u, 255u, 0u, 255u}; // group 1 keeps the file's alpha
        EXPECT_EQ(clean[i].alpha, undamaged[group]) << "vertex " << i << " of group " << group;
    }
    car->AddRandomDamage(60, 0.6f);
    const std::vector<BodyVertex> body = Body();
    int brokenWindows = 0, lamps = 0;
    for (std::uint32_t i = 0; i < car->GetDamageRecordCount(); ++i) {
        const float d = car->deformRecords[i].damage;
        const int group = car->GetDamageGroup(i);
        // Glass has no gradual tint above the limit: at damage 0.05 it already has the full 255.
        if (group == 3 && d >= 0.05f) {
            ++brokenWindows;
            EXPECT_EQ(body[i].alpha, 255u) << "broken glass from damage 0.05 at " << i;
        }
        if (group == 4) {
            // 51 is 0.2 of 255, the floor even for a lamp with full damage.
            ++lamps;
            EXPECT_GE(body[i].alpha, 51u) << "a lamp never goes darker than 0.2";
        }
        // The product is truncated, not rounded: damage 0.5 gives 127.5 and so alpha 127. The
        // expectation uses the same cast to match exactly.
        if (group == 0 && d > 0.0f) {
            EXPECT_EQ(body[i].alpha, static_cast<std::uint32_t>(d * 255.0f)) << "scratches by damage at " << i;
        }
        if (group == 1) {
            EXPECT_EQ(body[i].alpha, clean[i].alpha) << "unpainted parts keep their colour";
        }
    }
    // The hits are random, so these two counts confirm that the glass and lamp branches above were
    // really reached.
    EXPECT_GT(brokenWindows, 0);
    EXPECT_GT(lamps, 0);
}

TEST_F(SampleCarTest, BrokenLampsHideTheirSpritesAndRepairShowsThemAgain)
{
    ASSERT_NE(car->directLights, nullptr);
    // These are references into the car's own lists, so the checks further down see the sizes as
    // the impact and the repair leave them.
    LightSpriteList& heads = car->directLights->lists[1];
    LightSpriteList& glare = car->directLights->lists[0];
    ASSERT_GT(heads.count, 0u);
    // Read before the hit, because a broken lamp has its size set to zero and the old value could
    // not be found in the sprite afterwards.
    const float defaultSize = heads.sizes[0][1];
    ASSERT_GT(defaultSize, 0.0f);
    // Straight onto the first head lamp.
    const MeshPoint& lamp = car->mesh->points[1][0];
    const D3DXVECTOR3 point(lamp[0], lamp[1], lamp[2]), normal(0.0f, 0.0f, -1.0f);
    // Kept from before the hit, since the undamaged alpha differs by group and is compared with
    // the repaired body vertex by vertex.
    const std::vector<BodyVertex> rest = Body();
    car->ApplyImpact(&point, &normal, nullptr, 1.0f);
    EXPECT_EQ(heads.sizes[0][1], 0.0f);
    EXPECT_EQ(glare.sizes[0][1], 0.0f) << "the glare goes with the lamp";
    EXPECT_GT(car->GetDamage(), 0.0f);

    // The impact was aimed at a lamp, so a wheel is worn by hand to make the full repair clear
    // wheel wear as well.
    car->wheelDamage[2] = 0.5f;
    car->Repair(1.0f);
    EXPECT_EQ(heads.sizes[0][1], defaultSize);
    // The glare list holds its normal height in size[1], and a repaired sprite must return to it.
    EXPECT_EQ(glare.sizes[0][1], glare.size[1]);
    EXPECT_EQ(car->GetDamage(), 0.0f);
    const std::vector<BodyVertex> repaired = Body();
    for (std::uint32_t i = 0; i < car->GetDamageRecordCount(); ++i) {
        const DeformVertex& r = car->deformRecords[i];
        // Positions are compared with a small tolerance on each axis, whereas the tint must return
        // exactly.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR((&repaired[i].position.x)[k], r.rest[k], 1e-5f) << i;
        EXPECT_EQ(repaired[i].alpha, rest[i].alpha) << i;
    }
    // Power depends on wear, so it shows that the repair also recalculated the driving values: a
    // base force of 2000 would give 120 again.
    EXPECT_NEAR(car->power, car->maxEngineForceBase * 0.06f, 1e-3f) << "a repaired car drives undamaged";
}

TEST_F(SampleCarTest, PartialRepairLeavesEveryValueProportionallyLower)
{
    car->AddRandomDamage(10, 1.0f);
    // Set after the random hits, which may wear the engine too, so the starting value is known:
    // 0.8 x (1 - 0.25) = 0.6.
    car->engineDamage = 0.8f;
    const float deformation = car->GetDeformation();
    const float wheel = car->wheelDamage[0];
    car->Repair(0.25f);
    EXPECT_NEAR(car->GetDeformation(), deformation * 0.75f, 1e-4f);
    EXPECT_NEAR(car->wheelDamage[0], wheel * 0.75f, 1e-6f);
    EXPECT_NEAR(car->engineDamage, 0.6f, 1e-6f);
}

TEST_F(SampleCarTest, OverallDamageOfTheEngineAloneIsAThird)
{
    car->engineDamage = 1.0f;
    EXPECT_NEAR(car->GetDamage(), 1.0f / 3.0f, 1e-6f);
    // The engine goes back to zero first; otherwise its third would be added to that of the wheels
    // and the result would be 2/3.
    car->engineDamage = 0.0f;
    for (float& w : car->wheelDamage)
        w = 1.0f;
    EXPECT_NEAR(car->GetDamage(), 1.0f / 3.0f, 1e-6f);
}

TEST_F(SampleCarTest, ACrashSlowsTheCar)
{
    // Both values are saved before any hit: the engine point is meant to cost power and the front
    // wheel point to cost grip.
    const float power = car->power, grip = car->frontGrip;
    const D3DXVECTOR3 normal(0.0f, 0.0f, -1.0f);
    car->linearVelocity[2] = 20.0f;
    const MeshPoint& wheel = car->mesh->points[kWheelPointList][0];
    const D3DXVECTOR3 front = EnginePoint(), frontWheel(wheel[0], wheel[1], wheel[2]);
    car->ApplyImpact(&front, &normal, &building, 0.0f);
    // The second hit is on the same building, which is ignored for an eighth of a second, so the
    // clock has to move past that before the wheel can be hit.
    Advance(0.2f);
    car->ApplyImpact(&frontWheel, &normal, &building, 0.0f);
    EXPECT_LT(car->power, power);
    EXPECT_LT(car->frontGrip, grip);
}

TEST_F(SampleCarTest, ACarWithoutDeformableBodyStillWears)
{
    StripDeformableBody(car);
    // Confirms that the car really takes the path without a body before the wear is tested.
    ASSERT_FALSE(car->HasDeformMesh());
    car->linearVelocity[2] = 12.0f;
    const D3DXVECTOR3 point = EnginePoint(), normal(0.0f, 0.0f, -1.0f);
    car->ApplyImpact(&point, &normal, &building, 0.0f);
    EXPECT_GT(car->engineDamage, 0.0f);
    car->AddRandomDamage(20, 1.0f); // no vertex to aim at: nothing, and no division by zero
    EXPECT_EQ(car->GetDeformation(), 0.0f);
    // Repair must clear the engine wear even though there are no vertices to move back.
    car->Repair(1.0f);
    EXPECT_EQ(car->GetDamage(), 0.0f);
    car->DrawBody(); // nothing to draw
}

TEST_F(SampleCarTest, ACarHitByACarTakesBothPowers)
{
    CVehicle* other = SpawnOther(ROLE_TRAFFIC);
    car->maxEngineForceBase = other->maxEngineForceBase = 2000.0f; // power 120 each
    // Both cars need their power refreshed, since the severity between cars uses the sum of the
    // two.
    car->UpdatePerformance(1);
    other->UpdatePerformance(1);
    other->mass = car->mass;
    car->linearVelocity[2] = 12.0f;
    const D3DXVECTOR3 point = EnginePoint(), normal(0.0f, 0.0f, -1.0f);
    // Weighed by 0.75 and then 0.2, the severity of 0.25 gives 0.0375, half the wear that a
    // building causes at the same speed and power.
    car->ApplyImpact(&point, &normal, other, 0.0f);
    // (120 + 120) x 0.2 x 0.5 against 12 x 0.5: severity 0.25.
    EXPECT_NEAR(car->engineDamage, 0.0375f, 1e-4f);
}

} // namespace

namespace {

// The contact pass itself: the car, in the physics world, driven into a static wall; the pass hands the
// contact to the car, which dents where it touched.
TEST_F(SampleCarTest, TheContactPassHandsAWallHitToTheCar)
{
    // Bullet takes half extents, so the wall is 10 wide, 6 high and 1 thick. Centred at z = 4.5,
    // its near face stands at z = 4.
    btBoxShape wallShape(btVector3(5.0f, 3.0f, 0.5f));
    btTransform place = btTransform::getIdentity();
    place.setOrigin(btVector3(0.0f, 1.5f, 4.5f)); // just ahead of the bumper
    // A mass of zero makes the body static. Bullet keeps only pointers to the motion state and the
    // shape, so both must outlive the body's stay in the world and be freed by the test.
    auto* wall = new btRigidBody(0.0f, new btDefaultMotionState(place), &wallShape);
    // The contact pass gets from a Bullet body to the game object through this pointer; the check
    // of lastCrashObject below depends on it.
    wall->setUserPointer(&building);
    g_Game.dynamicsWorld->addRigidBody(wall);
    car->SetPhysics(1);
    car->body->setLinearVelocity(btVector3(0.0f, 0.0f, 12.0f));
    // Bullet gives a body the world's gravity when it is added, so it can be switched off for this
    // car only after SetPhysics has put it into the world.
    car->body->setGravity(btVector3(0.0f, 0.0f, 0.0f)); // no ground here: only the wall is touched
    // The loop stops at the first dent, and the limit of 30 steps ends it with a failed check if
    // the wall is never hit.
    for (int step = 0; step < 30 && car->GetDeformation() == 0.0f; ++step) {
        g_Game.StepPhysics();
        // Brings the car's own transform up to date with the body after each step.
        car->SyncTransform();
    }
    EXPECT_GT(car->GetDeformation(), 0.0f);
    EXPECT_EQ(car->lastCrashObject, &building);
    // Starts far below any real coordinate, so a car without damaged vertices would fail the check
    // on the front.
    float frontmost = -1e9f;
    for (std::uint32_t i = 0; i < car->GetDamageRecordCount(); ++i)
        if (car->deformRecords[i].damage > 0.0f)
            frontmost = std::max(frontmost, car->deformRecords[i].rest[2]);
    EXPECT_GT(frontmost, 1.5f) << "the front took it";
    // The shape lives on the stack and the world still refers to it through the body, so the body
    // leaves the world first, then the motion state and the body are deleted.
    g_Game.dynamicsWorld->removeRigidBody(wall); // before its shape goes
    delete wall->getMotionState();
    delete wall;
}

} // namespace

namespace {

// When the body draws its five groups on the null device, and what each draw leaves in the texture factor;
// and when a model without its deformation file draws its mesh body instead (it has no 60 m limit).
struct BodyDrawCase {
    const char* name;
    // Runs after the defaults for a near, visible car are set and after the camera is in place,
    // because it overrides the former and some cases write to the latter.
    std::function<void(CVehicle*)> setUp;
    int draws;
    // Differs from the draw count only at distance 61: the five groups are skipped there, while
    // the mesh body is still drawn.
    bool meshBodyDrawn;
};
std::ostream& operator<<(std::ostream& out, const BodyDrawCase& c) { return out << c.name; }

// Both tests below run with each case, once with the deformable body and once without it.
class BodyDrawTest : public SampleCarTest, public testing::WithParamInterface<BodyDrawCase> {};

void DrawAllGroups(CVehicle* c)
{
    // Each of these calls draws one group, so a car that is seen gives five indexed draws.
    c->DrawBody();
    c->DrawPlainParts();
    c->DrawTrim();
    c->DrawWindows();
    c->DrawLamps();
}

TEST_P(BodyDrawTest, DrawsTheFiveGroupsOnlyWhenSeen)
{
    car->visible = 1;
    car->cameraDistance = 20.0f;
    car->groupMaterials[0].Diffuse.a = 1.0f;
    CWorldCamera camera;
    // The camera is a local object, so the global pointer to it is cleared again before the test
    // returns.
    g_Game.currentCamera = &camera;
    GetParam().setUp(car);
    // Recording starts only now, and the list is emptied, so that calls from spawning and set-up
    // are not counted.
    NullD3D9().recordCalls = true;
    NullD3D9().calls.clear();
    // The counter keeps running, so only its growth during the draws tells how many triangles the
    // car added.
    const int triangles = g_Render.triangleCount[0];
    DrawAllGroups(car);
    NullD3D9().recordCalls = false;
    g_Game.currentCamera = nullptr;
    EXPECT_EQ(CountNullCalls("DrawIndexedPrimitive"), GetParam().draws);
    if (GetParam().draws == 5) {
        // The five groups together must add up to the whole body: a smaller sum would mean a
        // missing part, a larger one a part drawn twice.
        EXPECT_EQ(g_Render.triangleCount[0] - triangles, static_cast<int>(car->deformTriangleCount));
    }
}

TEST_P(BodyDrawTest, WithoutItsDeformableBodyTheMeshBodyDrawsOnlyWhenSeen)
{
    StripDeformableBody(car);
    car->visible = 1;
    car->cameraDistance = 20.0f;
    // The mesh body takes its opacity from the car's own material and not from the group materials
    // set in the test above.
    car->material.Diffuse.a = 1.0f;
    CWorldCamera camera;
    g_Game.currentCamera = &camera;
    GetParam().setUp(car);
    NullD3D9().recordCalls = true;
    NullD3D9().calls.clear();
    DrawCarBody(*car);
    NullD3D9().recordCalls = false;
    g_Game.currentCamera = nullptr;
    // Only whether something was drawn matters here, as the number of draws depends on the parts
    // of the mesh.
    EXPECT_EQ(CountNullCalls("DrawIndexedPrimitive") > 0, GetParam().meshBodyDrawn);
}

INSTANTIATE_TEST_SUITE_P(
    Views, BodyDrawTest,
    testing::Values(BodyDrawCase{"near_and_seen", [](CVehicle*) {}, 5, true},
                    BodyDrawCase{"beyond_60", [](CVehicle* c) { c->cameraDistance = 61.0f; }, 0, true},
                    BodyDrawCase{"out_of_view", [](CVehicle* c) { c->visible = 0; }, 0, false},
                    BodyDrawCase{"disabled", [](CVehicle* c) { c->enabled = 0; }, 0, false},
                    BodyDrawCase{"from_its_own_driver_seat",
                                 [](CVehicle* c) {
                                     // Both conditions count: the car hides only when the camera
                                     // is in driver mode and this car is its target. The last two
                                     // cases each meet just one of them, and the car is drawn.
                                     g_Game.currentCamera->mode = CWorldCamera::kModeDriver;
                                     g_Game.currentCamera->target = c;
                                 },
                                 0, false},
                    BodyDrawCase{"chasing_it",
                                 [](CVehicle* c) {
                                     g_Game.currentCamera->mode = CWorldCamera::kModeNearChase;
                                     g_Game.currentCamera->target = c;
                                 },
                                 5, true},
                    BodyDrawCase{"another_car_s_driver_seat",
                                 [](CVehicle*) { g_Game.currentCamera->mode = CWorldCamera::kModeDriver; }, 5, true}),
    [](const testing::TestParamInfo<BodyDrawCase>& info) { return std::string(info.param.name); });

TEST_F(SampleCarTest, EachGroupSetsItsTextureFactor)
{
    car->visible = 1;
    car->cameraDistance = 20.0f;
    car->groupMaterials[0].Diffuse.a = 0.5f; // fading: blended
    // A reference to the live device state, so each check sees what the latest draw set. The order
    // matters, because the next group overwrites the texture factor.
    const DeviceState& state = *GetNullDeviceState(data.device());
    car->DrawLamps();
    // The fade of 0.5 becomes alpha 127, since 127.5 is truncated.
    EXPECT_EQ(state.renderStates[D3DRS_TEXTUREFACTOR], D3DCOLOR_ARGB(127, 128, 128, 128));
    // The setting is global, so it is saved here and put back after the windows are checked.
    const int reflect = g_Reflect;
    g_Sky.nightFactor = 1.0f;
    g_Reflect = 1;
    car->DrawWindows();
    EXPECT_EQ(state.renderStates[D3DRS_TEXTUREFACTOR], D3DCOLOR_ARGB(127, 255, 255, 255)) << "bright glass at night";
    EXPECT_EQ(state.renderStates[D3DRS_ALPHABLENDENABLE], static_cast<DWORD>(TRUE));
    EXPECT_EQ(car->groupMaterials[3].Emissive.r, 0.5f) << "the windows glow from the next draw on";
    g_Sky.nightFactor = 0.0f;
    g_Reflect = reflect;
    car->paintFinish = 80;
    car->paintColour2[0] = 1.0f;
    car->paintColour2[1] = car->paintColour2[2] = 0.0f;
    car->DrawBody();
    EXPECT_EQ(state.renderStates[D3DRS_TEXTUREFACTOR], D3DCOLOR_ARGB(80, 255, 0, 0)) << "finish and second colour";
    // The body's texture factor already carries the paint finish in its alpha, so the fade travels
    // in the constant of stage 5 instead: 0.5 again gives 127.
    EXPECT_EQ(state.textureStages[5][D3DTSS_CONSTANT], D3DCOLOR_ARGB(127, 0, 0, 0)) << "the fade";
}

} // namespace

namespace {

// The player's crash record from a hit of a given severity on another object.
struct RecordCase {
    const char* name;
    enum Other { Police, Traffic, Pedestrian, Building } other;
    // Passed to the contact as its strength. Since there is an object, it is not halved.
    float severity;
    float wantedBefore;
    int carsHit, pedestriansHit;
    float wanted, injury;
};
std::ostream& operator<<(std::ostream& out, const RecordCase& c) { return out << c.name; }

class PlayerRecordTest : public SampleCarTest, public testing::WithParamInterface<RecordCase> {};

TEST_P(PlayerRecordTest, CountsWhatThePlayerHit)
{
    const RecordCase& c = GetParam();
    // The car is made the player's in both ways, through the global pointer and through its
    // controller, before the hit is recorded.
    g_PlayerCar = car;
    car->controller = CONTROL_PLAYER;
    // Cleared before the hit so that the counts start at zero, and again at the end so that
    // nothing carries over into other tests.
    g_PlayerStats = PlayerStats{};
    g_PlayerStats.wantedLevel = c.wantedBefore;
    CStaticObject pedestrian;
    // Just the type code makes this plain static object count as a pedestrian.
    pedestrian.typeCode = GTYPE_HUMAN;
    CStaticObject* other = &building;
    if (c.other == RecordCase::Pedestrian)
        other = &pedestrian;
    else if (c.other != RecordCase::Building)
        other = SpawnOther(c.other == RecordCase::Police ? ROLE_POLICE : ROLE_TRAFFIC);
    const D3DXVECTOR3 point = EnginePoint(), normal(0.0f, 0.0f, -1.0f);
    car->ApplyImpact(&point, &normal, other, c.severity);
    g_PlayerCar = nullptr;
    EXPECT_EQ(g_PlayerStats.carsHit, c.carsHit);
    EXPECT_EQ(g_PlayerStats.pedestriansHit, c.pedestriansHit);
    // A hit on a car adds 0.0125 of the severity: 0.5 + 0.5 x 0.0125 = 0.50625 for traffic. The
    // hard hit on police adds 0.3 on top: 0.3 + 0.4 x 0.0125 = 0.305. The touch at 0.2 and the
    // wall add nothing.
    EXPECT_NEAR(g_PlayerStats.wantedLevel, c.wanted, 1e-6f);
    // Injury is 0.025 of the severity for cars and walls, so 0.4 gives 0.01 and 0.6 gives 0.015.
    // Even the touch that is no car hit adds 0.005, but the pedestrian adds none.
    EXPECT_NEAR(g_PlayerStats.injuryCaused, c.injury, 1e-6f);
    g_PlayerStats = PlayerStats{};
}

INSTANTIATE_TEST_SUITE_P(
    Hits, PlayerRecordTest,
    testing::Values(RecordCase{"a_hard_hit_on_police_makes_the_player_wanted", RecordCase::Police, 0.4f, 0.0f, 1, 0,
                               0.305f, 0.01f},
                    RecordCase{"a_hit_on_traffic_counts", RecordCase::Traffic, 0.5f, 0.5f, 1, 0, 0.50625f,
                               0.0125f},
                    RecordCase{"a_touch_is_no_car_hit", RecordCase::Traffic, 0.2f, 0.0f, 0, 0, 0.0f, 0.005f},
                    RecordCase{"a_pedestrian_raises_the_wanted_level", RecordCase::Pedestrian, 0.3f, 0.0f, 0, 1, 0.26f,
                               0.0f},
                    RecordCase{"a_wall_only_injures", RecordCase::Building, 0.6f, 0.9f, 0, 0, 0.9f, 0.015f}),
    [](const testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

} // namespace
