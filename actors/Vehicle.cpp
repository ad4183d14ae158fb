/*
 * Turns a car's text file into a drawable, drivable vehicle and later takes it apart again. Load
 * reads the model, the numbered car lines, two wheel models and the deformable body; Spawn then
 * poses the car, paints it by role and calls SetUpPhysics, which builds the Bullet body once and
 * afterwards just moves it. Neither puts the car in the world: SetPhysics does. Cars of one model
 * share their deformable records and buffers, so OwnDeformMesh has to run before a dent is
 * written. Release hands a car's own copy back to the model's spares and drops the rest.
 */
#include "actors/Vehicle.h"

#include "actors/ActorBody.h"
#include "actors/RaceInfo.h"
#include "actors/VehicleManager.h"
#include "engine/BufferUpload.h"
#include "engine/D3DRender.h"
#include "engine/DebugLog.h"
#include "engine/FileManager.h"
#include "engine/MathHelpers.h"
#include "engine/NameTables.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "platform/LittleEndian.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

// A racer is matched to this car when its body is first built. Release clears the pointer if it
// still names the car being released, so it does not dangle.
CVehicle* g_PlayerCar = nullptr;

namespace {

constexpr const char kVehicleCaption[] = "CVehicle error!";
// Takes the place of the model path's extension, dot included.
constexpr const char kDeformSuffix[] = "Extra.dat";
constexpr const char kDataPrefix[] = "Data/";
// Two 4-byte counts, then four tables of five 4-byte numbers: 8 + 4 x 20 = 88.
constexpr std::size_t kDeformHeaderSize = 88;
constexpr int kCarLineCount = 24;
// These two replace the constructor's values when the body is built. The compression stays on the
// wheels, while the friction slip is overwritten wheel by wheel with the front and rear grips.
constexpr float kTuningCompression = 2.5f;
constexpr float kTuningFrictionSlip = 5.0f;
constexpr float kWheelInset = 0.4f; // share of the wheel width the connection points move inward
// Bullet's box takes half extents, so a size of 2.0 gives 0.95 either side, a box 1.9 wide: 95
// percent of the size figure.
constexpr float kTrafficBoxScale = 0.475f;
constexpr float kMinChassisMass = 1.0f;
constexpr float kMinEngineForce = 1.0f; // its power, force x 0.06, is the racers' wanted speed

// The ambient colour follows the diffuse one, so a group keeps its tint in shadow as well as in
// direct light.
D3DMATERIAL9 MakeMaterial(D3DCOLORVALUE diffuse, D3DCOLORVALUE specular, D3DCOLORVALUE emissive, float power)
{
    D3DMATERIAL9 m{};
    m.Diffuse = diffuse;
    m.Ambient = diffuse;
    m.Specular = specular;
    m.Emissive = emissive;
    m.Power = power;
    return m;
}

// In loose mode a path from a car file names a file on disk: it must stay under the data folder.
int IsAllowedModelPath(const char* path)
{
    // Outside loose mode nothing is checked here and any path passes.
    if (!g_Files.looseMode)
        return 1;
    // The conversion works in place, so it needs a copy. The length test comes before the copy and
    // leaves room for the terminator.
    char converted[kModelPathSize];
    if (!path || std::strlen(path) >= sizeof(converted))
        return 0;
    std::strcpy(converted, path);
    ConvertBackslashes(converted);
    // The backslashes are converted first, so a path written with them can still match the prefix.
    // The comparison minds upper and lower case: "data/" is refused.
    return IsSafeLoosePath(converted) && std::strncmp(converted, kDataPrefix, std::strlen(kDataPrefix)) == 0;
}

// Copies from the start of one buffer to the start of the other; both must hold at least this many
// bytes. If either lock fails the target keeps what it had, and the caller is not told.
template <typename Buffer>
void CopyBufferBytes(Buffer* from, Buffer* to, UINT bytes)
{
    void* source = nullptr;
    void* target = nullptr;
    if (SUCCEEDED(from->Lock(0, 0, &source, D3DLOCK_READONLY))) {
        if (SUCCEEDED(to->Lock(0, 0, &target, 0))) {
            std::memcpy(target, source, bytes);
            to->Unlock();
        }
        from->Unlock();
    }
}

// A copy of a deformable body; without a device, or when no vertex buffer could be made, the copy has none.
DeformSpares::Body CopyDeformBody(const DeformVertex* records, IDirect3DVertexBuffer9* vertexBuffer,
                                  std::uint32_t vertexCount)
{
    DeformSpares::Body body;
    // At least one record is allocated even for zero vertices, so the pointer is never null: a
    // null pointer means "no deformable body" elsewhere.
    body.records.reset(new DeformVertex[std::max<std::uint32_t>(vertexCount, 1)]);
    if (vertexCount)
        std::memcpy(body.records.get(), records, vertexCount * sizeof(DeformVertex));
    IDirect3DDevice9* device = g_Render.device;
    const UINT bytes = vertexCount * kDeformVertexSize;
    if (vertexBuffer && device &&
        SUCCEEDED(device->CreateVertexBuffer(bytes, 0, 0, D3DPOOL_SYSTEMMEM, &body.vertexBuffer, nullptr)))
        CopyBufferBytes(vertexBuffer, body.vertexBuffer, bytes);
    return body;
}

// Bullet's constructor takes its nine numbers row by row, so this passes the transpose of the
// rotation. The translation is left out and has to be given to the btTransform separately.
btMatrix3x3 BasisFromMatrix(const D3DXMATRIX& m)
{
    // Rows of the row-vector matrix are the basis columns.
    return btMatrix3x3(m._11, m._21, m._31, m._12, m._22, m._32, m._13, m._23, m._33);
}

} // namespace

// Cuts the path at its last dot: "Data/taxi.txt" becomes "Data/taxiExtra.dat". A null path or one
// without a dot gives an empty string, which LoadDeformMesh takes as a car with no deformable
// body.
std::string GetDeformFileName(const char* modelPath)
{
    if (!modelPath)
        return {};
    const char* dot = std::strrchr(modelPath, '.');
    if (!dot)
        return {};
    return std::string(modelPath, static_cast<std::size_t>(dot - modelPath)) + kDeformSuffix;
}

// The file holds the header, the drawn vertices, three 16-bit indices per triangle and then one
// damage record per vertex. The result is built in a local and moved to out at the very end, so a
// failed parse leaves out untouched. The error pointer may be null.
int ParseDeformMesh(const std::uint8_t* bytes, std::size_t size, DeformMeshData* out, std::string* error)
{
    const auto fail = [&](const char* why) {
        if (error)
            *error = why;
        return 0;
    };
    if (!bytes || size < kDeformHeaderSize)
        return fail("shorter than its header");
    DeformMeshData d;
    d.vertexCount = ReadU32(bytes);
    d.triangleCount = ReadU32(bytes + 4);
    for (int k = 0; k < kDamageGroupCount; ++k) {
        d.groupVertexStart[k] = ReadU32(bytes + 8 + 4 * k);
        d.groupVertexCount[k] = ReadU32(bytes + 28 + 4 * k);
        d.groupFirstTriangle[k] = ReadU32(bytes + 48 + 4 * k);
        d.groupTriangleCount[k] = ReadU32(bytes + 68 + 4 * k);
    }
    if (d.vertexCount > kMaxDeformVertices)
        return fail("more deformable vertices than the damage passes hold");
    // Keeps the later 32-bit byte counts from wrapping: 0x10000000 triangles x 6 bytes is
    // 0x60000000, which still fits.
    if (d.triangleCount > 0x10000000u)
        return fail("triangle count out of range");
    // Widened to 64 bits so that the products below cannot wrap round and let a short file pass.
    // Bytes beyond the needed size are ignored.
    const std::uint64_t V = d.vertexCount, T = d.triangleCount;
    const std::uint64_t need = kDeformHeaderSize + V * kDeformVertexSize + T * 6 + V * sizeof(DeformVertex);
    if (size < need)
        return fail("cut short");
    for (int k = 0; k < kDamageGroupCount; ++k) {
        // The sum is made in 64 bits: a start of 0xFFFFFFFF with a count of 2 would wrap to 1 in
        // 32 bits and look valid.
        if (std::uint64_t(d.groupVertexStart[k]) + d.groupVertexCount[k] > V)
            return fail("a damage group's vertices lie outside the mesh");
        if (std::uint64_t(d.groupFirstTriangle[k]) + d.groupTriangleCount[k] > T)
            return fail("a damage group's triangles lie outside the mesh");
    }

    const std::uint8_t* p = bytes + kDeformHeaderSize;
    d.vertices.assign(p, p + V * kDeformVertexSize);
    p += V * kDeformVertexSize;
    d.indices.resize(T * 3);
    // Read number by number in the file's byte order, whatever the machine's own.
    for (std::size_t i = 0; i < d.indices.size(); ++i)
        d.indices[i] = ReadU16(p + 2 * i);
    p += T * 6;
    // Group indices count from the group's first vertex.
    for (int k = 0; k < kDamageGroupCount; ++k)
        for (std::uint64_t t = d.groupFirstTriangle[k]; t < std::uint64_t(d.groupFirstTriangle[k]) + d.groupTriangleCount[k]; ++t)
            for (int c = 0; c < 3; ++c)
                if (std::uint64_t(d.groupVertexStart[k]) + d.indices[t * 3 + c] >= V)
                    return fail("a triangle index lies outside the mesh");
    // The records are copied as raw bytes, so the layout of DeformVertex is part of the file
    // format: changing the struct breaks existing files.
    d.records.resize(V);
    if (V)
        std::memcpy(d.records.data(), p, V * sizeof(DeformVertex));
    for (const DeformVertex& r : d.records) {
        // The damage passes take these as they are: a bad number would spread through every dent.
        for (float f : {r.rest[0], r.rest[1], r.rest[2], r.dented[0], r.dented[1], r.dented[2]})
            if (!std::isfinite(f))
                return fail("a vertex position is not a number");
        // Written as "not inside" instead of "outside" so that a NaN, which fails both
        // comparisons, is refused too.
        if (!(r.damage >= 0.0f && r.damage <= 1.0f))
            return fail("a vertex damage lies outside 0..1");
        // Must come before the loop below, which reads as many links as this count says.
        if (r.linkCount > 4)
            return fail("a vertex has more than four links");
        for (int l = 0; l < r.linkCount; ++l)
            if (r.links[l] >= V)
                return fail("a vertex link lies outside the mesh");
    }
    *out = std::move(d);
    return 1;
}

// The five tuning numbers are the defaults of Bullet's own vehicle tuning. SetUpPhysics replaces
// them all before it adds the wheels.
CVehicle::CVehicle()
{
    tuning.m_suspensionStiffness = 5.88f;
    tuning.m_suspensionCompression = 0.83f;
    tuning.m_suspensionDamping = 0.88f;
    tuning.m_maxSuspensionTravelCm = 500.0f;
    tuning.m_frictionSlip = 10.5f;
    classCode = GCLASS_VEHICLE;
    typeCode = 0;
    vehicleName = info.name;
    const D3DCOLORVALUE white{1, 1, 1, 1}, black{0, 0, 0, 1}, grey{0.5f, 0.5f, 0.5f, 1};
    groupMaterials[0] = groupMaterials[2] = groupMaterials[3] = MakeMaterial(white, white, black, 16.0f);
    groupMaterials[1] = MakeMaterial(white, black, black, 0.0f);
    // No diffuse or specular colour, just a grey glow of its own: this group looks the same in any
    // light.
    groupMaterials[4] = MakeMaterial(black, black, grey, 0.0f);
}

// Returns 1 with a complete car or 0. Once the base model has loaded, every failure goes through
// Release, so a refused car does not keep half of its parts.
int CVehicle::Load(const char* modelPath)
{
    if (!IsAllowedModelPath(modelPath)) {
        WriteDebugLogText("Vehicle model path outside the data folder: %s", modelPath ? modelPath : "");
        ShowMessageBox("Vehicle model path outside the data folder!", kVehicleCaption, 0);
        return 0;
    }
    vehicleName = info.name;
    // The base class returns the file still open, placed after the section list, and ReadCarLines
    // reads on from there.
    const FileHandle file = CStaticObject::Load(modelPath, 0, -1, 0);
    if (file == -1)
        return 0;
    const int read = ReadCarLines(file);
    // Closed before the result is looked at, so that success and failure both give the handle
    // back.
    g_Files.Close(file);
    if (!read) {
        Release();
        return 0;
    }
    // The driving model stands on the collision box and the eight wheel points.
    if (!mesh || mesh->partCount[kMeshGroupCollision] < 1 || mesh->pointCount[kWheelPointList] < 8) {
        WriteDebugLogText("Vehicle mesh without collision group or wheel points: %s", this->modelPath);
        ShowMessageBox("Vehicle mesh has no collision group or wheel points!", kVehicleCaption, 0);
        Release();
        return 0;
    }
    // Needs modelPath, which finds the prototype and names the deformation file. A car without
    // such a file passes here as well.
    if (!LoadDeformMesh()) {
        Release();
        return 0;
    }
    PickPaint();
    PickSkin(1);
    material.Diffuse.a = 0.0f; // the fade starts invisible
    paintFinish = 48 + 32 * (std::rand() % 2);
    groupMaterials[0].Diffuse.a = 0.0f;
    return 1;
}

// Lines 1 to 24 after the section list, then the skins up to "//--".
int CVehicle::ReadCarLines(FileHandle file)
{
    // The numbers are found by position alone: a line added to or missing from the file shifts the
    // meaning of all that follow it. The lines are gathered before any is interpreted, so a file
    // that ends early is refused before a wheel model is loaded.
    char line[kDescriptionLineSize];
    char values[kCarLineCount][kDescriptionLineSize];
    for (int i = 0; i < kCarLineCount; ++i) {
        if (!ReadDescriptionLine(file, line)) {
            WriteDebugLogText("Vehicle file ends before its car lines: %s", modelPath);
            ShowMessageBox("Vehicle file is incomplete!", kVehicleCaption, 0);
            return 0;
        }
        // Copied because the next read fills the same line buffer. Both buffers have the same
        // size, so the value fits.
        std::strcpy(values[i], GetLineValue(line));
    }
    // Takes the line number counted from 1, so number(5) reads values[4]. Text that is no number
    // gives 0, which the checks on mass and engine force below turn into a refusal.
    const auto number = [&](int lineNumber) { return static_cast<float>(std::atof(values[lineNumber - 1])); };
    const auto integer = [&](int lineNumber) { return std::atoi(values[lineNumber - 1]); };

    // If the second wheel fails, the first stays in wheelModels and is deleted by the Release that
    // Load calls.
    if (!LoadWheelModel(0, values[0]) || !LoadWheelModel(1, values[1]))
        return 0;
    // Both sizes come from wheel model 0 and serve all the wheels in the physics. A model 0.7 high
    // gives a radius of 0.35.
    wheelRadius = wheelModels[0]->mesh->boundSize[1] * 0.5f;
    wheelWidth = wheelModels[0]->mesh->boundSize[0];

    // The Base fields keep the figures as read, beside the working values, which start out equal
    // to them.
    chassisMass = chassisMassBase = number(5);
    maxEngineForce = maxEngineForceBase = number(6);
    acceleration = accelerationBase = number(7);
    steeringSpeed = steeringSpeedBase = number(8);
    frontDrive = integer(10) != 0 ? 1 : 0;
    rearDrive = integer(11) != 0 ? 1 : 0;
    frontGrip = frontGripBase = number(12);
    rearGrip = rearGripBase = number(13);
    rollFront = number(14);
    rollRear = number(15);
    suspensionStiffness = number(16);
    suspensionDamping = number(17);
    paintFinish = integer(19);
    // Kept within a colour byte because the number has two uses: PickPaint draws below it, and a
    // police car takes it as the colour itself.
    colourRange1 = std::clamp(integer(20), 0, 255);
    colourRange2 = std::clamp(integer(21), 0, 255);
    // The force times 0.06: a force of 5000 gives a power of 300.
    power = maxEngineForce * 0.001f * 60.0f;
    engineSoundKind = integer(23);
    engineSoundKind = std::rand() % 8;
    // The driving model divides by the mass, the engine force and the power: none may be zero or tiny.
    if (!(chassisMass >= kMinChassisMass) || !std::isfinite(chassisMass)) {
        WriteDebugLogText("Vehicle file without a chassis mass: %s", modelPath);
        ShowMessageBox("Vehicle file has no chassis mass!", kVehicleCaption, 0);
        return 0;
    }
    // As with the mass, "not at least" also refuses a NaN. The isfinite tests are for infinity,
    // which atof returns for the text "inf" and which would pass the comparison.
    if (!(maxEngineForce >= kMinEngineForce) || !std::isfinite(maxEngineForce) || !std::isfinite(accelerationBase) ||
        !std::isfinite(steeringSpeedBase)) {
        WriteDebugLogText("Vehicle file without an engine force: %s", modelPath);
        ShowMessageBox("Vehicle file has no engine force!", kVehicleCaption, 0);
        return 0;
    }

    skinCount = 0;
    // Running out of file ends the list just as the end mark does, so a file without the mark
    // still loads.
    while (ReadDescriptionLine(file, line) && std::strcmp(line, kSectionListEnd) != 0) {
        const char* value = GetLineValue(line);
        if (!*value || skinCount >= kMaxSkins)
            continue; // an empty name or one past the table is dropped
        std::strcpy(skinNames[skinCount++], value);
    }
    return 1;
}

// On success the car owns the wheel and Release deletes it; on failure the wheel is released and
// deleted here. The slot is overwritten without a look at what it held, so it must be empty.
int CVehicle::LoadWheelModel(int index, const char* path)
{
    if (!IsAllowedModelPath(path)) {
        WriteDebugLogText("Wheel model path outside the data folder: %s", path);
        ShowMessageBox("Vehicle model path outside the data folder!", kVehicleCaption, 0);
        return 0;
    }
    auto* wheel = new CStaticObject();
    // The mesh is tested as well because ReadCarLines reads the wheel's size straight from it.
    if (wheel->Load(path, 1, -1, 1) == -1 || !wheel->mesh) {
        WriteDebugLogText("Wheel model did not load: %s", path);
        wheel->Release();
        delete wheel;
        return 0;
    }
    wheelModels[index] = wheel;
    return 1;
}

// A missing file leaves the car without a deformable body; a damaged one fails the load.
int CVehicle::LoadDeformMesh()
{
    // The prototype comes first, as sharing its body saves both the file read and the copy.
    if (CopyDeformMeshFrom(g_VehicleManager.GetPrototype(modelPath)))
        return 1;
    const std::string name = GetDeformFileName(modelPath);
    if (name.empty())
        return 1;
    std::uint32_t size = 0;
    const FileHandle file = g_Files.Open(name.c_str(), kFileKindWorld, &size);
    if (file == -1)
        return 1;
    std::vector<std::uint8_t> bytes(size);
    // An empty file skips the read but still fails the load, because the parser wants at least the
    // 88 bytes of the header.
    const std::size_t got = size ? g_Files.Read(bytes.data(), 1, size, file) : 0;
    g_Files.Close(file);
    DeformMeshData data;
    std::string why;
    // The short read is tested first, so the parser is not given a partly filled buffer.
    if (got != size || !ParseDeformMesh(bytes.data(), bytes.size(), &data, &why)) {
        if (got != size)
            why = "could not be read";
        const std::string text = name + ": " + why;
        WriteDebugLogText("Vehicle deformation file damaged: %s", text.c_str());
        ShowMessageBox("Vehicle deformation file is damaged!", kVehicleCaption, 0);
        return 0;
    }

    deformVertexCount = data.vertexCount;
    deformTriangleCount = data.triangleCount;
    std::memcpy(groupVertexStart, data.groupVertexStart, sizeof groupVertexStart);
    std::memcpy(groupVertexCount, data.groupVertexCount, sizeof groupVertexCount);
    std::memcpy(groupFirstTriangle, data.groupFirstTriangle, sizeof groupFirstTriangle);
    std::memcpy(groupTriangleCount, data.groupTriangleCount, sizeof groupTriangleCount);
    // One record is allocated even for an empty mesh: CopyDeformMeshFrom reads a null pointer as
    // "nothing to share" and would send the next car back to the file.
    deformRecords.reset(new DeformVertex[std::max<std::uint32_t>(deformVertexCount, 1)]);
    if (deformVertexCount)
        std::memcpy(deformRecords.get(), data.records.data(), deformVertexCount * sizeof(DeformVertex));

    // Without a device (headless tools) the car keeps its records and draws nothing deformable.
    IDirect3DDevice9* device = g_Render.device;
    if (!device || deformVertexCount == 0 || deformTriangleCount == 0)
        return 1;
    // The reader has checked that these hold the counts' vertices and triangles.
    deformVertexBuffer = CreateFilledVertexBuffer(device, data.vertices.data(),
                                                  static_cast<UINT>(data.vertices.size()), 0, 0, D3DPOOL_SYSTEMMEM);
    deformIndexBuffer = CreateFilledIndexBuffer(device, data.indices.data(),
                                                static_cast<UINT>(data.indices.size() * sizeof(std::uint16_t)), 0,
                                                D3DFMT_INDEX16, D3DPOOL_SYSTEMMEM);
    return 1;
}

// A car of a model already loaded takes the prototype's deformable body instead of reading the file again.
// It shares it until its first dent: copying some 600 KB for every spawned car cost more than the rest of
// the spawn, and most traffic leaves without a scratch.
int CVehicle::CopyDeformMeshFrom(const CVehicle* prototype)
{
    // Returning 0 sends the caller on to the file. That covers a car that is its own prototype and
    // a prototype without a deformable body.
    if (!prototype || prototype == this || !prototype->deformRecords)
        return 0;
    deformVertexCount = prototype->deformVertexCount;
    deformTriangleCount = prototype->deformTriangleCount;
    std::memcpy(groupVertexStart, prototype->groupVertexStart, sizeof groupVertexStart);
    std::memcpy(groupVertexCount, prototype->groupVertexCount, sizeof groupVertexCount);
    std::memcpy(groupFirstTriangle, prototype->groupFirstTriangle, sizeof groupFirstTriangle);
    std::memcpy(groupTriangleCount, prototype->groupTriangleCount, sizeof groupTriangleCount);
    deformRecords = prototype->deformRecords;
    // The spares come along too, so that this car can take a ready copy at its first dent.
    deformSpares = prototype->deformSpares;
    if (!g_Render.device)
        return 1;
    // Six bytes per triangle: three 16-bit indices.
    const UINT vertexBytes = deformVertexCount * kDeformVertexSize, indexBytes = deformTriangleCount * 6;
    if (prototype->deformVertexBuffer && vertexBytes) {
        deformVertexBuffer = prototype->deformVertexBuffer;
        // Each car holds a reference of its own, so any of them, the prototype included, can be
        // released first.
        deformVertexBuffer->AddRef();
    }
    if (prototype->deformIndexBuffer && indexBytes) {
        // Unlike the vertex buffer, this stays shared after a dent: OwnDeformMesh replaces the
        // vertices and leaves the triangles alone.
        deformIndexBuffer = prototype->deformIndexBuffer;
        deformIndexBuffer->AddRef();
    }
    return 1;
}

// The records and the vertex buffer are shared together, so the records' owners tell who shares both.
void CVehicle::OwnDeformMesh()
{
    // Has to run before anything writes to the records or the vertex buffer, or the dent would
    // appear on every car that shares them. The spares count as an owner too: with a prototype,
    // its spares and two cars the count is 4, and after one car takes its copy that car has 1 and
    // the rest have 3.
    if (!deformRecords || deformRecords.use_count() == 1)
        return;
    DeformSpares* spares = deformSpares.get();
    DeformSpares::Body body;
    // A spare is a copy of the spares' own records, so it fits this car only while the car still
    // holds those same records.
    if (spares && !spares->bodies.empty() && spares->records == deformRecords) {
        body = std::move(spares->bodies.back());
        spares->bodies.pop_back();
    } else {
        body = CopyDeformBody(deformRecords.get(), deformVertexBuffer, deformVertexCount);
    }
    deformRecords = std::move(body.records);
    // Drops this car's reference to the shared buffer. The new buffer arrives with its one
    // reference, which now belongs to the car, so it gets no AddRef.
    if (deformVertexBuffer)
        deformVertexBuffer->Release();
    deformVertexBuffer = body.vertexBuffer;
}

// A Body does not release its vertex buffer by itself. The ones still in the list are released
// here; those handed out belong to their cars.
DeformSpares::~DeformSpares()
{
    for (Body& body : bodies)
        if (body.vertexBuffer)
            body.vertexBuffer->Release();
    if (vertexBuffer)
        vertexBuffer->Release();
}

// Fails when the original has a vertex buffer and the copy got none. Without a buffer in the
// original, the records alone are enough.
bool DeformSpares::MakeCopy(Body* body) const
{
    *body = CopyDeformBody(records.get(), vertexBuffer, vertexCount);
    return !vertexBuffer || body->vertexBuffer;
}

// Takes back a car's body and wipes its dents by copying the original over it, so the next car
// gets it as new. On false the vertex buffer still belongs to the caller.
bool DeformSpares::Take(Body body, std::uint32_t bodyVertexCount)
{
    // Refused when the list is full, when the vertex counts differ, or when just one side has a
    // vertex buffer: the copies below rely on equal sizes and on both buffers being there.
    if (bodies.size() >= capacity || !body.records || bodyVertexCount != vertexCount ||
        (vertexBuffer != nullptr) != (body.vertexBuffer != nullptr))
        return false;
    if (vertexCount)
        std::memcpy(body.records.get(), records.get(), vertexCount * sizeof(DeformVertex));
    if (vertexBuffer)
        CopyBufferBytes(vertexBuffer, body.vertexBuffer, vertexCount * kDeformVertexSize);
    bodies.push_back(std::move(body));
    return true;
}

// Makes up to count copies ahead of time, so that a first dent can take one instead of allocating.
// Cars that copy this one's mesh afterwards share the spares; those that copied it earlier do not.
// A second call does nothing.
void CVehicle::PrepareDeformSpares(std::size_t count)
{
    if (!deformRecords || deformSpares)
        return;
    auto spares = std::make_shared<DeformSpares>();
    // The spares hold the records as a further owner. This car therefore no longer counts as sole
    // owner and moves to a copy before its own first dent, which keeps the original undented.
    spares->records = deformRecords;
    spares->vertexBuffer = deformVertexBuffer;
    if (deformVertexBuffer)
        deformVertexBuffer->AddRef();
    spares->vertexCount = deformVertexCount;
    spares->capacity = count;
    spares->bodies.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        DeformSpares::Body body;
        // Stops at the first failure and keeps the copies already made. The failed one has no
        // vertex buffer to release, and its records free themselves.
        if (!spares->MakeCopy(&body))
            break;
        spares->bodies.push_back(std::move(body));
    }
    deformSpares = std::move(spares);
}

// Three draws per colour even for a range of 0, which gives black.
void CVehicle::PickPaint()
{
    const auto channel = [](std::int32_t range) {
        const unsigned draw = static_cast<unsigned>(std::rand());
        // The range itself is never reached: 200 gives 0 to 199, so at most 0.78.
        return range > 0 ? static_cast<float>(draw % static_cast<unsigned>(range)) / 255.0f : 0.0f;
    };
    for (int c = 0; c < 3; ++c)
        paintColour1[c] = channel(colourRange1);
    paintColour1[3] = 1.0f;
    for (int c = 0; c < 3; ++c)
        paintColour2[c] = channel(colourRange2);
    paintColour2[3] = 1.0f;
}

// skipFirst: the player's and racers' rule, where skin 0 is never chosen once there are two.
void CVehicle::PickSkin(int skipFirst)
{
    // Spawn picks again for a car that already has a skin, so the old texture is given back before
    // a new one is loaded.
    if (skinTexture != -1) {
        g_Render.ReleaseTexture(skinTexture);
        skinTexture = -1;
    }
    if (skinCount <= 0)
        return;
    int index = 0;
    if (skipFirst) {
        if (skinCount >= 2) {
            // This draw is thrown away, but it moves the random sequence on: without it, later
            // picks from the same seed would come out differently.
            std::rand();
            // With four skins this gives 1 to 3. A car with a single skin keeps index 0.
            index = std::rand() % (skinCount - 1) + 1;
        }
    } else {
        index = std::rand() % skinCount;
    }
    skinTexture = g_Render.LoadTexture(skinNames[index], 0, D3DPOOL_MANAGED);
}

// With a position, the car goes there and takes newRole; a missing lookAt or up defaults to facing
// along z and upright. Without one, it returns to its last placement and keeps its role, and
// lookAt and up turn into outputs. The controller is taken over in both cases.
void CVehicle::Spawn(D3DXVECTOR3* position, D3DXVECTOR3* lookAt, D3DXVECTOR3* up, VehicleController newController,
                     VehicleRole newRole, std::int32_t resetRoute)
{
    D3DXVECTOR3 p, t, u;
    if (!position) {
        p = D3DXVECTOR3(placement[3]);
        // The look matrix wants a point to look at, not a direction, so one is set 100 units ahead
        // along the stored forward row.
        t = p + D3DXVECTOR3(placement[2]) * 100.0f;
        u = D3DXVECTOR3(placement[1]);
        if (lookAt)
            *lookAt = t;
        if (up)
            *up = u;
    } else {
        p = *position;
        t = lookAt ? *lookAt : p + D3DXVECTOR3(0.0f, 0.0f, 1.0f);
        u = up ? *up : D3DXVECTOR3(0.0f, 1.0f, 0.0f);
        role = newRole;
    }
    SetMatrix(&p, &t, &u);
    // Remembered so that a later Spawn without a position can return here.
    std::memcpy(placement, &world, sizeof placement);
    bodyPosition = p;
    // Must be set before SetUpPhysics, which measures the camera distance from it.
    centre[0] = p.x;
    centre[1] = p.y;
    centre[2] = p.z;

    if (role != ROLE_PLAYER)
        engineSoundKind = std::rand() % 8;
    switch (role) {
    case ROLE_RACER:
        PickSkin(1);
        // Gives 64, 96 or 128; the traffic case below gives 64 or 96.
        paintFinish = (std::rand() % 3 + 2) * 32;
        break;
    case ROLE_POLICE:
        // Police cars are not painted at random: the range is the colour, so 255 gives 1.0 and 128
        // about 0.5.
        for (int c = 0; c < 3; ++c) {
            paintColour1[c] = static_cast<float>(colourRange1) / 255.0f;
            paintColour2[c] = static_cast<float>(colourRange2) / 255.0f;
        }
        paintColour1[3] = paintColour2[3] = 1.0f;
        PickSkin(0);
        paintFinish = 64;
        break;
    case ROLE_TRAFFIC:
        PickSkin(0);
        paintFinish = (std::rand() % 2 + 2) * 32;
        break;
    default:
        break;
    }

    // Comes after the switch, because the police case changes the colour this texture is filled
    // with.
    if (g_Render.device)
        g_Render.textures.CreateColorTexture(&paintTexture, paintColour1, 8);
    // The role must be settled by now, as it decides the shape and the lift. While the body
    // exists, a later spawn in another role keeps the shape of the first.
    SetUpPhysics(chassisMass, &p, &t, &u);
    controller = newController;
    if (resetRoute) {
        routeCount = 0;
        routeIndex = 0;
    }
    trailCount = 0;
    burstMark = 0;
    repairFraction = repathTimer = lightBarTimer = smokeTimer = stuckTimer = radioCountdown = 0.0f;
    blocked = 0;
    blocker = backingFrom = yieldTo = nullptr;
    rightOfWay = 0.0f;
    obstacleTimer = 0.0f;
    blockedSince = 0.0;
    // Progress is measured from the new place and time, so waiting done before the spawn does not
    // count.
    progressMark = D3DXVECTOR3(world._41, world._42, world._43);
    progressSince = g_GameTimer.gameClock;
}

float CVehicle::GetChassisLift() const
{
    // The depth of the collision box below the model's origin; the role takes a share of it. With
    // a bottom at -0.6 and a lowering of 0.1, the player gets 0.36, police 0.6 and traffic 0.15.
    // The mesh must have a collision part.
    const float minY = std::fabs(mesh->boxes[kMeshGroupCollision][0][1]);
    switch (role) {
    case ROLE_PLAYER:
    case ROLE_RACER:
        return (lowering + 0.5f) * minY;
    case ROLE_POLICE:
        return minY;
    default:
        return 0.25f * minY;
    }
}

// The first call builds the body, its shape and the raycast vehicle; later calls move the body and
// clear its motion. The car is not added to the world here, which is left to SetPhysics.
void CVehicle::SetUpPhysics(float newMass, const D3DXVECTOR3* position, const D3DXVECTOR3* lookAt,
                            const D3DXVECTOR3* up)
{
    if (!mesh || mesh->partCount[kMeshGroupCollision] < 1 || mesh->pointCount[kWheelPointList] < 8)
        return; // Load refuses such models; a bare record has nothing to simulate
    bodyPosition = *position;
    D3DXMATRIX look;
    BuildLookMatrix(&look, position, lookAt, up);
    const btTransform start(BasisFromMatrix(look), btVector3(position->x, position->y, position->z));
    mass = newMass;

    if (!body) {
        // Done before the lift, suspension and grips are read below, so that a change to them
        // reaches the new body. Without a player car a racer keeps the figures it has.
        if (role == ROLE_RACER && g_PlayerCar && g_PlayerCar != this)
            MatchRacerToPlayer(*g_PlayerCar, PlayerRacesWon(), g_RaceInfo.racerDifficulty);
        else if (role == ROLE_PLAYER || role == ROLE_TRAFFIC)
            UpdatePerformance(1);
        // Bullet puts the centre of mass at the body's origin. Raising the shape and the wheels by
        // the lift therefore sets the mass that far below the model's origin, which makes the car
        // harder to tip over.
        const float lift = GetChassisLift();
        centroidOffset[0] = 0.0f;
        centroidOffset[1] = lift;
        centroidOffset[2] = 0.0f;
        auto* motion = new btDefaultMotionState(start);

        btCollisionShape* child = nullptr;
        btTransform childPlace = btTransform::getIdentity();
        const auto& box = mesh->boxes[kMeshGroupCollision][0];
        if (role == ROLE_TRAFFIC) {
            const MeshPoint& size = mesh->sizes[kMeshGroupCollision][0];
            // Traffic gets a plain box, which costs less to collide than a hull. The car owns this
            // box and must delete it, unlike the hull below, which belongs to the mesh.
            child = new btBoxShape(btVector3(size[0], size[1], size[2]) * kTrafficBoxScale);
            child->setMargin(0.05f);
            // The box holds its lowest corner and then its highest, so half their sum is the
            // middle: z from -2.0 to 2.4 is centred at 0.2.
            childPlace.setOrigin(btVector3((box[0] + box[3]) * 0.5f, lift + (box[1] + box[4]) * 0.5f,
                                           (box[2] + box[5]) * 0.5f));
        } else {
            mesh->BuildConvexHullShape();
            child = mesh->hullShape;
            childPlace.setOrigin(btVector3(0.0f, lift, 0.0f));
        }
        // A compound is used because a plain shape cannot be shifted from the body's origin.
        chassisShape = new btCompoundShape();
        if (child)
            chassisShape->addChildShape(childPlace, child);
        // Without a child shape this stays zero, which Bullet takes as a body that cannot be
        // turned.
        btVector3 inertia(0.0f, 0.0f, 0.0f);
        if (child)
            chassisShape->calculateLocalInertia(mass, inertia);
        body = new btRigidBody(mass, motion, chassisShape, inertia);

        // Set before the wheels are added, since addWheel copies these numbers into each wheel and
        // does not look at the tuning again.
        tuning.m_suspensionStiffness = suspensionStiffness;
        tuning.m_suspensionCompression = kTuningCompression;
        tuning.m_suspensionDamping = suspensionDamping;
        tuning.m_frictionSlip = kTuningFrictionSlip;
        const std::vector<MeshPoint>& points = mesh->points[kWheelPointList];
        // Half of what is left between wheel points 0 and 4 once the radius is taken off: heights
        // of -0.5 and 0.3 with a radius of 0.3 give 0.25.
        suspensionRestLength = (points[4][1] - points[0][1] - wheelRadius) * 0.5f;
        // The limit is in centimetres, so this is three times the rest length: 0.25 gives 75.
        tuning.m_maxSuspensionTravelCm = suspensionRestLength * 300.0f;

        raycastVehicle = new btRaycastVehicle(tuning, body, g_Game.vehicleRaycaster);
        // The axis numbers for right, up and forward: x, y and z.
        raycastVehicle->setCoordinateSystem(0, 1, 2);
        for (int k = 0; k < kWheelCount; ++k) {
            // Wheels 0 and 2 move towards negative x and the others towards positive x. A width of
            // 0.25 shifts each by 0.1.
            const float inset = (k == 0 || k == 2) ? -kWheelInset * wheelWidth : kWheelInset * wheelWidth;
            const btVector3 connection(points[k][0] + inset, points[k][1] + lift, points[k][2]);
            raycastVehicle->addWheel(connection, btVector3(0, -1, 0), btVector3(-1, 0, 0), suspensionRestLength,
                                     wheelRadius, tuning, k < 2);
        }
        for (int k = 0; k < kWheelCount; ++k) {
            btWheelInfo& wheel = raycastVehicle->getWheelInfo(k);
            // Wheels 0 and 1 are the front pair, the same split as the last argument of addWheel
            // above.
            wheel.m_frictionSlip = k < 2 ? frontGrip : rearGrip;
            wheel.m_rollInfluence = k < 2 ? rollFront : rollRear;
            // Bullet fills a wheel's contact only when the world casts its ray. A car that starts out of the
            // world read whatever the stack held: a wheel far under the water heaved the body round, and the
            // car came into the world with its pose gone to NaN.
            btWheelInfo::RaycastInfo& ray = wheel.m_raycastInfo;
            ray.m_contactNormalWS.setValue(0.0f, 1.0f, 0.0f);
            ray.m_contactPointWS.setZero();
            ray.m_hardPointWS.setZero();
            ray.m_wheelDirectionWS.setValue(0.0f, -1.0f, 0.0f);
            ray.m_wheelAxleWS.setValue(-1.0f, 0.0f, 0.0f);
            ray.m_suspensionLength = 0.0f;
            ray.m_isInContact = false;
            ray.m_groundObject = nullptr;
            wheel.m_skidInfo = 1.0f;
            wheel.m_clippedInvContactDotSuspension = 1.0f;
            wheel.m_suspensionRelativeVelocity = 0.0f;
            wheel.m_wheelsSuspensionForce = 0.0f;
        }
    } else {
        // The cast relies on the branch above having made the motion state. The body, its
        // interpolation and the motion state all get the new pose, or the next update could still
        // work from the old place.
        auto* motion = static_cast<btDefaultMotionState*>(body->getMotionState());
        motion->m_startWorldTrans = start;
        motion->m_graphicsWorldTrans = start;
        body->setWorldTransform(start);
        body->setInterpolationWorldTransform(start);
        g_Game.ForgetPairs(body);
        if (raycastVehicle)
            raycastVehicle->resetSuspension();
        engineForce = 0.0f;
        speedKmh = 0.0f;
    }

    ResetActorBody(body, 0.5f, 0.1f, this);

    D3DXVECTOR3 eye;
    const D3DXVECTOR3 c(centre);
    // Measured from the edge of the bounding sphere, so it is negative when the camera is inside
    // it. Without a camera it is 0.
    cameraDistance = CameraEye(&eye) ? GetDistance(&c, &eye) - boundRadius : 0.0f;
    speedKmh = 0.0f;
    std::memset(linearVelocity, 0, sizeof linearVelocity);
    std::memset(angularVelocity, 0, sizeof angularVelocity);
    throttle = engineForce = brakeInput = brake = steering = steeringInput = 0.0f;
    handbrake = 0;
}

// Adds the car to the world or takes it out. Asking for the state it already has does nothing, so
// the body and the vehicle are not added twice.
void CVehicle::SetPhysics(std::int32_t on)
{
    on = on ? 1 : 0;
    if (physicsEnabled == on || !body || !raycastVehicle || !g_Game.dynamicsWorld)
        return;
    if (on) {
        g_Game.dynamicsWorld->addRigidBody(body);
        g_Game.dynamicsWorld->addVehicle(raycastVehicle);
        // The drawn origin sits above the body origin by the chassis lift.
        D3DXVECTOR3 offset;
        const D3DXVECTOR3 local(centroidOffset);
        // Turns the offset with the car but leaves out its position. An upright car with a lift of
        // 0.3 has its body 0.3 below the drawn origin; one on its side has it 0.3 to the side.
        D3DXVec3TransformNormal(&offset, &local, &world);
        bodyPosition -= offset;
        PushTransformToBody();
    } else {
        g_Game.LeaveWorld(body);
        g_Game.dynamicsWorld->removeVehicle(raycastVehicle);
    }
    // Wheel lengths from before the switch would push the car with a suspension force that no
    // longer fits its place.
    raycastVehicle->resetSuspension();
    for (int k = 0; k < raycastVehicle->getNumWheels(); ++k)
        raycastVehicle->getWheelInfo(k).m_raycastInfo.m_suspensionLength = 0.0f;
    physicsEnabled = on;
    inWorld = on;
    hit = 0;
}

// Rebuilds the shape and the wheel heights for the current lowering. It uses the lift of the
// player and racers and the convex hull whatever the role, and it leaves the car in the world even
// if it was out before.
void CVehicle::RebuildChassis()
{
    if (!chassisShape || !body || !mesh)
        return;
    // Out of the world first: the simulation must not hold a body whose shape is being deleted.
    if (physicsEnabled)
        SetPhysics(0);
    // A box belongs to the car and goes with it. The hull belongs to the mesh and is used again
    // below.
    if (chassisShape->getNumChildShapes() > 0 && chassisShape->getChildShape(0) != mesh->hullShape)
        delete chassisShape->getChildShape(0);
    delete chassisShape;
    chassisShape = nullptr;
    body->setCollisionShape(nullptr);
    const float lift = (lowering + 0.5f) * std::fabs(mesh->boxes[kMeshGroupCollision][0][1]);
    // Set before the SetPhysics call at the end, which takes this offset off the body position.
    centroidOffset[1] = lift;
    mesh->BuildConvexHullShape();
    chassisShape = new btCompoundShape();
    btVector3 inertia(0.0f, 0.0f, 0.0f);
    if (mesh->hullShape) {
        btTransform place = btTransform::getIdentity();
        place.setOrigin(btVector3(0.0f, lift, 0.0f));
        chassisShape->addChildShape(place, mesh->hullShape);
        chassisShape->calculateLocalInertia(mass, inertia);
    }
    body->setCollisionShape(chassisShape);
    // The inertia depends on the shape and its height, so it is given to the body again although
    // the mass is unchanged.
    body->setMassProps(mass, inertia);
    if (raycastVehicle) {
        const std::vector<MeshPoint>& points = mesh->points[kWheelPointList];
        // The height alone depends on the lift; the inset and the place along the car stay as
        // first built.
        for (int k = 0; k < raycastVehicle->getNumWheels(); ++k)
            raycastVehicle->getWheelInfo(k).m_chassisConnectionPointCS.setY(points[k][1] + lift);
    }
    SetPhysics(1);
}

void CVehicle::Park()
{
    // The speeds are held twice, here and in Bullet's body, and both have to be cleared.
    std::memset(linearVelocity, 0, sizeof linearVelocity);
    std::memset(angularVelocity, 0, sizeof angularVelocity);
    if (body) {
        body->setLinearVelocity(btVector3(0, 0, 0));
        body->setAngularVelocity(btVector3(0, 0, 0));
    }
    speedKmh = throttle = engineForce = 0.0f;
    // This also takes the driver away: the controller and the AI mode go to none, so a parked car
    // needs a new controller to drive again.
    ResetControls();
    steering = steeringInput = 0.0f;
}

void CVehicle::ResetControls()
{
    // Throttle off, full brake and handbrake on. The steering is left as it is; Park straightens
    // it itself.
    throttle = 0.0f;
    brakeInput = brake = 100.0f;
    handbrake = 1;
    controller = CONTROL_NONE;
    aiMode = AI_NONE;
}

void CVehicle::ReleasePhysics()
{
    // The vehicle points at the body, so it leaves the world first and is deleted while the body
    // still exists. The body itself is not deleted here.
    if (raycastVehicle) {
        if (physicsEnabled && g_Game.dynamicsWorld) {
            g_Game.dynamicsWorld->removeVehicle(raycastVehicle);
            g_Game.LeaveWorld(body);
        }
        delete raycastVehicle;
        raycastVehicle = nullptr;
    }
    physicsEnabled = 0;
    inWorld = 0;
    if (chassisShape) {
        // The hull belongs to the mesh record; a traffic car's box is the car's own.
        if (chassisShape->getNumChildShapes() > 0 && (!mesh || chassisShape->getChildShape(0) != mesh->hullShape))
            delete chassisShape->getChildShape(0);
        delete chassisShape;
        chassisShape = nullptr;
        // The body outlives its shape here and must not keep a pointer to it.
        if (body)
            body->setCollisionShape(nullptr);
    }
}

void CVehicle::Release()
{
    if (role == ROLE_POLICE) {
        g_VehicleManager.OnPoliceReleased();
        role = ROLE_TRAFFIC; // counted once however often it is released
    }
    for (D3DXVECTOR3& point : route)
        point = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    routeCount = routeIndex = 0;
    trailCount = 0;
    // Runs before the sound pointers are cleared, while it can still reach them.
    ReleaseSounds();
    engineSound = skidSound = hornSound = nullptr;
    for (SkidTrack*& track : skidTracks)
        track = nullptr;
    RemoveSparks();
    // Has to come before the base class's Release at the end: the mesh is needed to tell the
    // shared hull from a box the car owns.
    ReleasePhysics();
    for (CStaticObject*& wheel : wheelModels) {
        if (!wheel)
            continue;
        wheel->Release();
        delete wheel;
        wheel = nullptr;
    }
    // A car's own body goes back to its model's spares, which keeps the spares' pages in use.
    if (deformSpares && deformRecords.use_count() == 1 &&
        deformSpares->Take({std::move(deformRecords), deformVertexBuffer}, deformVertexCount))
        deformVertexBuffer = nullptr;
    // If the spares took the body, its vertex buffer is theirs and the pointer is already null. If
    // they refused, the buffer is released below. A car still on the shared body just drops its
    // references, and the last holder of the spares frees them.
    deformSpares.reset();
    deformRecords.reset();
    deformVertexCount = deformTriangleCount = 0;
    if (deformVertexBuffer) {
        deformVertexBuffer->Release();
        deformVertexBuffer = nullptr;
    }
    if (deformIndexBuffer) {
        deformIndexBuffer->Release();
        deformIndexBuffer = nullptr;
    }
    if (skinTexture != -1) {
        g_Render.ReleaseTexture(skinTexture);
        skinTexture = -1;
    }
    if (paintTexture) {
        paintTexture->Release();
        paintTexture = nullptr;
    }
    // Comes last among the parts, because the steps above still use what the base class holds.
    CStaticObject::Release();
    if (g_PlayerCar == this)
        g_PlayerCar = nullptr;
}
