/*
 * Builds a world object from a text description file, with its mesh, texture and optional effect
 * sections, and on request a rigid body for the physics world. Load reads the header lines in a
 * fixed order and then passes the open file to ReadSections, where sections consume lines of their
 * own. The read position is therefore shared, and one line too many or too few shifts all that
 * follows. CreateBody takes its shape from the mesh that Load attached and does not itself add the
 * body to the world. Release undoes both, and Load also calls it when the file ends early.
 */
#include "world/StaticObject.h"

#include "engine/Config.h"
#include "engine/DebugLog.h"
#include "engine/MathHelpers.h"
#include "engine/MeshContainer.h"
#include "game/Game.h"
#include "world/EffectSections.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Paths written by the old exporter still carry the build machine's folder.
constexpr const char kBuildFolder[] = "E:\\Projects\\Game\\Velmaris\\Main Files\\Debug";
constexpr const char kDataFolder[] = "Data\\";

// Props are damped by 1.0 a second. The physics library once applied damping as v *= 1 - d * dt, and now
// as v *= (1 - d) ^ dt, where 1.0 would stop every body at once; this is the same decay in its new form.
constexpr float kPropDamping = 0.63212056f; // 1 - e^-1

constexpr const char kLoadErrorText[] = "Create static object error!";
constexpr const char kLoadErrorCaption[] = "CStaticObject error!";

// The field takes the new section before that section's Load runs, so Release can reach it even if
// the file ends halfway through.
template <typename Section>
void Replace(Section*& field, Section* section)
{
    if (field) { // a kind named twice: the later section wins
        field->Release();
        delete field;
    }
    field = section;
}

template <typename Section>
void Free(Section*& field)
{
    if (!field)
        return;
    field->Release();
    delete field;
    field = nullptr;
}

} // namespace

// The buffer must hold kDescriptionLineSize bytes. Callers take a result of 0 as the end of the
// data.
int ReadDescriptionLine(FileHandle file, char* line)
{
    const int got = g_Files.GetLine(line, kDescriptionLineSize, file);
    // A stray CR of a damaged line end must not become part of a name.
    std::size_t length = std::strlen(line);
    while (length > 0 && (line[length - 1] == '\r' || line[length - 1] == '\n'))
        line[--length] = '\0';
    return got;
}

// The value is found by column, not by parsing the label. A line too short to reach that column
// gives an empty string instead of a pointer past its end. The result points into the line, so the
// next read overwrites it.
const char* GetLineValue(const char* line)
{
    const std::size_t length = std::strlen(line);
    return length > static_cast<std::size_t>(kLineValueOffset) ? line + kLineValueOffset : line + length;
}

// Turns "%n" into a two-digit number from 01 to 0n and returns that number, or 0 if the first '%'
// has no digit 1 to 9 after it. With seed 7, "wall%3" gives 7 % 3 + 1 = 2 and becomes "wall02".
int ApplyVariantMark(char* line, int variantSeed)
{
    char* mark = std::strchr(line, '%');
    if (!mark || mark[1] < '1' || mark[1] > '9')
        return 0;
    const unsigned variants = static_cast<unsigned>(mark[1] - '0');
    // Drawn even when a seed is given, so a marked line advances the rand sequence equally in both
    // cases.
    const unsigned draw = static_cast<unsigned>(std::rand());
    const unsigned pick = variantSeed == -1 ? draw : static_cast<unsigned>(variantSeed);
    const int d = static_cast<int>(pick % variants) + 1;
    // Two characters replace two, so the line keeps its length and the value keeps its column.
    mark[0] = '0';
    mark[1] = static_cast<char>('0' + d);
    return d;
}

void CStaticObject::MakeDefaultMaterial(D3DMATERIAL9* material, std::int32_t typeCode)
{
    *material = {};
    const D3DCOLORVALUE white{1.0f, 1.0f, 1.0f, 1.0f};
    switch (typeCode) {
    case GTYPE_STONE:
    case GTYPE_TREE:
    case GTYPE_BRIDGE:
    case GTYPE_WHEEL:
    case GTYPE_HUMAN:
        material->Diffuse = white;
        material->Ambient = white;
        break;
    case GTYPE_BUILDING:
    case GTYPE_DECORS:
    case GTYPE_LAMPPOST:
    case GTYPE_VEHICLE: {
        // 0.5 with g_Glow at 0, 0.25 at 1. It is read once here, so a later change of g_Glow does
        // not reach materials already made.
        const float s = 0.5f - 0.25f * static_cast<float>(g_Glow);
        material->Diffuse = white;
        material->Ambient = white;
        material->Specular = {s, s, s, 1.0f};
        material->Power = 16.0f;
        break;
    }
    default:
        break;
    }
}

// Returns -1 on failure. With closeFile set, the returned handle is already closed and only
// signals success; otherwise the caller can read on after the section list and must close the
// file.
FileHandle CStaticObject::Load(const char* path, int closeFile, int variantSeed, int optimiseMesh)
{
    // The limit covers the strcpy below: the name copied is the path itself or a tail of it, and
    // >= leaves room for the terminator.
    if (!path || std::strlen(path) >= sizeof(modelPath)) {
        ShowMessageBox(kLoadErrorText, kLoadErrorCaption, 0);
        return -1;
    }
    const char* name = path;
    if (std::strstr(path, kBuildFolder))
        if (const char* data = std::strstr(path, kDataFolder))
            name = data;
    std::strcpy(modelPath, name);
    ConvertBackslashes(modelPath);

    const FileHandle file = g_Files.Open(modelPath, kFileKindObjects);
    if (file == -1) {
        ShowMessageBox(kLoadErrorText, kLoadErrorCaption, 0);
        return -1;
    }

    char line[kDescriptionLineSize];
    // Drops to 0 at the first missing line; each later read is then skipped and control falls
    // through to the clean-up below.
    int complete = 1;
    for (int i = 0; i < 3 && complete; ++i)
        complete = ReadDescriptionLine(file, line);
    if (complete && (complete = ReadDescriptionLine(file, line)))
        classCode = GetClassCode(GetLineValue(line));
    if (complete && (complete = ReadDescriptionLine(file, line)))
        typeCode = GetTypeCode(GetLineValue(line));
    if (complete)
        complete = ReadDescriptionLine(file, line);
    if (complete && classCode == GCLASS_VEHICLE && typeCode == GTYPE_VEHICLE) {
        // Vehicle files have two extra lines here. Both are read even when vehicleName is null, or
        // the mesh line would be taken from the wrong place.
        if ((complete = ReadDescriptionLine(file, line)) && vehicleName) {
            // A longer name is cut to the field.
            const char* value = GetLineValue(line);
            const std::size_t length = std::min(std::strlen(value), static_cast<std::size_t>(kVehicleNameSize - 1));
            std::memcpy(vehicleName, value, length);
            vehicleName[length] = '\0';
        }
        if (complete)
            complete = ReadDescriptionLine(file, line);
    }
    if (complete && (complete = ReadDescriptionLine(file, line)))
        AttachMesh(GetLineValue(line), 0, D3DXMESH_MANAGED, optimiseMesh);
    if (complete && (complete = ReadDescriptionLine(file, line))) {
        ApplyVariantMark(line, variantSeed); // over the whole line, label included
        LoadTexture(0, GetLineValue(line), 0);
    }
    if (complete)
        complete = ReadSections(file);

    if (!complete) {
        WriteDebugLogText("Description file '%s' ends before its section list does", modelPath);
        // Gives back the mesh, texture and sections loaded before the data ran out. The file is
        // closed here whatever closeFile says, as the caller gets no handle.
        Release();
        g_Files.Close(file);
        ShowMessageBox(kLoadErrorText, kLoadErrorCaption, 0);
        return -1;
    }

    CheckSections(this);
    MakeDefaultMaterial(&material, typeCode);
    if (closeFile)
        g_Files.Close(file);
    return file;
}

// Pairs until the one whose second line holds "//--"; 0 when the data end first.
int CStaticObject::ReadSections(FileHandle file)
{
    char line[kDescriptionLineSize];
    // Set when a lights section has already read the first line of the next pair. The next round
    // then reads only the second line; otherwise the pairs would slip by one. The first line's
    // text is not needed, as only the second names the section.
    int firstLineTaken = 0;
    for (;;) {
        if (!firstLineTaken && !ReadDescriptionLine(file, line))
            return 0;
        firstLineTaken = 0;
        if (!ReadDescriptionLine(file, line))
            return 0;
        if (std::strstr(line, kSectionListEnd))
            return 1;
        switch (GetEffectCode(GetLineValue(line))) {
        case GEFFECT_CHROME: {
            auto* section = new CChromeSection();
            Replace(chrome, section);
            section->Load(file, this);
            break;
        }
        case GEFFECT_RGLASS: {
            auto* section = new CGlassSection();
            Replace(glass, section);
            section->Load(file, this);
            break;
        }
        case GEFFECT_LIGHTMAPS: {
            auto* section = new CLightMapSection();
            Replace(lightMaps, section);
            section->Load(file, this);
            break;
        }
        case GEFFECT_SELFILLUM: {
            auto* section = new CSelfIllumSection();
            Replace(selfIllum, section);
            section->Load(file, this);
            break;
        }
        case GEFFECT_LIGHTS: {
            auto* section = new LightSpriteList();
            Replace(lights, section);
            firstLineTaken = section->Load(file, this);
            break;
        }
        case GEFFECT_DIRECTLIGHTS: {
            auto* section = new CDirectLightsSection();
            Replace(directLights, section);
            section->Load(file, this);
            break;
        }
        case GEFFECT_SPOTS: {
            auto* section = new CSpotsSection();
            Replace(spots, section);
            section->Load(file, this);
            break;
        }
        case GEFFECT_SHADOW: {
            auto* section = new CShadowSection();
            Replace(shadow, section);
            // A shadow section gets no file handle: it has no lines beyond its pair.
            section->Load(this);
            break;
        }
        default: // GEFFECT_FLAME and unknown names: nothing, and no lines of their own
            break;
        }
    }
}

// A mass of -1 means the stored mass and the pose in placement. Any other mass needs all three
// vectors, and a null one returns with nothing changed.
void CStaticObject::CreateBody(float newMass, const float* position, const float* target, const float* up)
{
    D3DXVECTOR3 p, t, u;
    if (newMass == -1.0f) {
        p = D3DXVECTOR3(placement[3]);
        // The target is a point, not a direction: position (10, 0, 5) with a third row of (0, 0,
        // 1) gives (10, 0, 105).
        t = p + 100.0f * D3DXVECTOR3(placement[2]);
        u = D3DXVECTOR3(placement[1]);
        newMass = mass;
    } else {
        if (!position || !target || !up)
            return;
        p = D3DXVECTOR3(position);
        t = D3DXVECTOR3(target);
        u = D3DXVECTOR3(up);
    }
    D3DXMATRIX look;
    BuildLookMatrix(&look, &p, &t, &u);
    // The mesh matrices multiply row vectors, Bullet's basis column vectors.
    const btMatrix3x3 basis =
        btMatrix3x3(look._11, look._12, look._13, look._21, look._22, look._23, look._31, look._32, look._33).inverse();
    mass = newMass;

    // An existing body is not rebuilt but put back at the transform it was created with; the pose
    // worked out above serves only a new body.
    if (body) {
        auto* motion = static_cast<btDefaultMotionState*>(body->getMotionState());
        if (motion) {
            motion->m_graphicsWorldTrans = motion->m_startWorldTrans;
            body->setWorldTransform(motion->m_startWorldTrans);
            // Bullet derives the motion state's transform from the interpolation one, so leaving
            // it would show the body at its old place.
            body->setInterpolationWorldTransform(motion->m_startWorldTrans);
        }
        // Cached pairs still hold contacts from the place the body has just left.
        if (btBroadphaseProxy* proxy = body->getBroadphaseHandle(); proxy && g_Game.broadphase && g_Game.dispatcher)
            g_Game.broadphase->getOverlappingPairCache()->cleanProxyFromPairs(proxy, g_Game.dispatcher);
    } else {
        btCollisionShape* shape = nullptr;
        btCompoundShape* compound = nullptr;
        D3DXVECTOR3 centroid(0.0f, 0.0f, 0.0f);
        if (!GetBodyShape(mass, &shape, &compound, &centroid))
            return; // no collision shapes: no body
        centroidOffset[0] = centroid.x;
        centroidOffset[1] = centroid.y;
        centroidOffset[2] = centroid.z;
        btVector3 inertia(0.0f, 0.0f, 0.0f);
        // Without a compound the body is static and keeps zero inertia, as Bullet expects of an
        // immovable body.
        if (compound)
            compound->calculateLocalInertia(mass, inertia);
        // The body's origin is the centroid, turned with the object because it is in object space.
        // With no rotation, p (10, 0, 0) and centroid (0, 1, 0) give (10, 1, 0).
        const btVector3 origin = btVector3(p.x, p.y, p.z) + basis * btVector3(centroid.x, centroid.y, centroid.z);
        auto* motion = new btDefaultMotionState(btTransform(basis, origin));
        body = new btRigidBody(mass, motion, shape, inertia);
        // Leads from a body back to its object, so the object must not change address while the
        // body exists.
        body->setUserPointer(this);
    }

    body->setRestitution(0.0f);
    body->setHitFraction(1.0f);
    if (mass == 0.0f) {
        body->setFriction(0.5f);
        body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_STATIC_OBJECT);
        body->setActivationState(ISLAND_SLEEPING);
        body->forceActivationState(ISLAND_SLEEPING);
        body->setDeactivationTime(0.5f);
        body->setSleepingThresholds(1.6f, 2.5f);
    } else {
        body->setFriction(1.0f);
        body->setActivationState(ISLAND_SLEEPING);
        // setActivationState is ignored in some disabled states, the forced call is not. Props
        // thus start asleep and hold their place until something wakes them.
        body->forceActivationState(ISLAND_SLEEPING);
        body->setDamping(kPropDamping, kPropDamping);
        body->setDeactivationTime(0.5f);
        body->setSleepingThresholds(0.6f, 1.0f);
        // A reused body would otherwise carry its old speed into the reset.
        body->setLinearVelocity(btVector3(0.0f, 0.0f, 0.0f));
        body->setAngularVelocity(btVector3(0.0f, 0.0f, 0.0f));
    }
}

// The static triangle mesh stands in object space; only the compound is built about its centroid.
int CStaticObject::GetBodyShape(float bodyMass, btCollisionShape** shape, btCompoundShape** compound,
                                D3DXVECTOR3* centroid)
{
    *shape = nullptr;
    *compound = nullptr;
    *centroid = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    if (!mesh)
        return 0;
    // Mass 0 marks an immovable body, which can use the triangles directly. The centroid stays
    // zero, so the body's origin is the object's own.
    if (bodyMass == 0.0f) {
        mesh->BuildTriangleMeshShape();
        *shape = mesh->triangleShape;
        return *shape ? 1 : 0;
    }
    mesh->BuildCompoundShape();
    // Centroid boxes alone leave a compound without a solid: nothing to simulate.
    if (!mesh->compoundShape || mesh->compoundShape->getNumChildShapes() == 0)
        return 0;
    *shape = *compound = mesh->compoundShape;
    *centroid = D3DXVECTOR3(mesh->centroid[0], mesh->centroid[1], mesh->centroid[2]);
    return 1;
}

// The motion state is deleted here because btRigidBody does not own it. The shape is left alone,
// since it belongs to the mesh.
void CStaticObject::RemoveBody()
{
    if (!body)
        return;
    delete body->getMotionState();
    body->setMotionState(nullptr);
    if (btBroadphaseProxy* proxy = body->getBroadphaseHandle(); proxy && g_Game.broadphase && g_Game.dispatcher)
        g_Game.broadphase->getOverlappingPairCache()->cleanProxyFromPairs(proxy, g_Game.dispatcher);
    // The world keeps a raw pointer to the body, so it must let go before the delete.
    if (g_Game.dynamicsWorld)
        g_Game.dynamicsWorld->removeRigidBody(body);
    delete body;
    body = nullptr;
}

void CStaticObject::Release()
{
    delete[] boxCorners;
    boxCorners = nullptr;
    // Must come before DetachMesh, because the body still points to a shape held by the mesh.
    RemoveBody();
    DetachMesh();
    ReleaseTextures();
    ReleaseSections();
}

// Free nulls each pointer, so kinds the file never named are passed over and a second call does
// nothing.
void CStaticObject::ReleaseSections()
{
    Free(chrome);
    Free(glass);
    Free(lightMaps);
    Free(selfIllum);
    Free(lights);
    Free(directLights);
    Free(spots);
    Free(shadow);
}
