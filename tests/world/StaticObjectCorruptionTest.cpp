// Description files swept with damaged versions of a valid one that has every effect section: the head
// reader and each section reader return on every input, and whatever loads is released cleanly.

#include "world/StaticObject.h"

#include "engine/Config.h"
#include "engine/FileManager.h"
#include "engine/MeshContainer.h"
#include "tests/CorruptionSweep.h"
#include "tests/RendererSupport.h"
#include "tests/TestSupport.h"
#include "tools/writers/ArchiveWriter.h"
#include "tools/writers/DescriptionFileWriter.h"
#include "tools/writers/MeshWriter.h"
#include "world/EffectSections.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using datagen::DescriptionFileWriter;

// A label for failure messages and the undamaged text that the sweep starts from.
struct DescriptionCase {
    const char* what;
    std::string text;
};

TEST(StaticObjectCorruption, DamagedDescriptionsNeverBreakTheReaders)
{
    ScopedTempDir dir;
    ScopedNullRenderer renderer;
    g_FileManager = 0; // loose files: each damaged copy is written straight to its place
    g_Files.Init();

    datagen::MeshFile mesh;
    datagen::MeshPart box;
    const float lo[3] = {0, 0, 0}, hi[3] = {1, 2, 1};
    box.AddBox(lo, hi);
    datagen::SetGroupPart(&mesh, 0, box);
    std::vector<std::uint8_t> meshBytes;
    std::string error;
    ASSERT_TRUE(datagen::WriteMesh(mesh, &meshBytes, &error)) << error;
    // Both descriptions name this valid mesh, so damage elsewhere in the text still leaves a load
    // that gets past the mesh and into the sections.
    ASSERT_TRUE(datagen::WriteFileBytes("Data/Static/Test/Main.msh", meshBytes, &error)) << error;

    const datagen::RgbColor warm{255, 200, 100};
    const datagen::RgbColor colours[3] = {{255, 255, 255}, {255, 0, 0}, {255, 160, 0}};
    const float sizes[3] = {1.5f, 0.5f, 0.25f};
    DescriptionFileWriter statics;
    statics.Head("test", "GCLASS_STATIC", "GTYPE_HOUSE")
        .Mesh("Data/Static/Test/Main.msh")
        .Texture("Wall%3.dds")
        .Chrome("Chrome.dds")
        .Glass("Glass.dds")
        .LightMaps(3, "Map%d.dds", warm)
        .SelfIllum("Screen.dds")
        .Lights(2.0f, warm, 12.0f, 0.5f, 0.01f)
        .DirectLights(colours, sizes)
        .Spots(warm)
        .Section("GEFFECT_SHADOW")
        .End()
        .Line("Mass:", "120");
    DescriptionFileWriter car;
    car.Head("car", "GCLASS_VEHICLE", "GTYPE_VEHICLE")
        .CarName("Falcon GT")
        .Mesh("Data/Static/Test/Main.msh")
        .Texture("Body.dds")
        .Lights(1.0f, warm)
        .End();
    const DescriptionCase cases[] = {
        {"static, CRLF", statics.Text()},
        {"car, LF", car.Text("\n")},
    };

    for (const DescriptionCase& c : cases) {
        CorruptionSweep sweep(datagen::BytesOf(c.text));
        // Runs once for each damaged copy. A failed ASSERT returns from the lambda only, so it
        // ends this visit and not the test function around it.
        const CorruptionSweep::Visit load = [&](const std::vector<std::uint8_t>& bytes, const std::string& change) {
            const std::string what = std::string(c.what) + ", " + change;
            ASSERT_TRUE(datagen::WriteFileBytes("Data/Static/Test/Main.obj", bytes, &error)) << error;
            char name[kVehicleNameSize];
            // The fill marks the buffer: if it is no longer all '#', Load has written a name,
            // which must then have its terminator within the field's own size.
            std::memset(name, '#', sizeof name);
            CStaticObject object;
            object.vehicleName = name;
            // A damaged copy may load or fail. With 0 as the second argument a successful load
            // hands back an open handle, so the remaining lines are read and the file is closed
            // here.
            const FileHandle file = object.Load("Data/Static/Test/Main.obj", 0, 1, 0);
            if (file != -1) {
                char line[256];
                // A reader that did not report the end of the file would hang the sweep; the count
                // turns that into a failure.
                for (int guard = 0; ReadDescriptionLine(file, line); ++guard)
                    ASSERT_LT(guard, 10000) << what;
                g_Files.Close(file);
                const bool named = std::string(name, sizeof name) != std::string(sizeof name, '#');
                if (named) {
                    EXPECT_NE(std::memchr(name, 0, sizeof name), nullptr) << what << ": the car name is terminated";
                }
            }
            // Called after failed loads too, so the object has to let go of whatever a partly read
            // file left in it.
            object.Release();
            // Emptied for each copy, so that a mesh cached by one load is not what the next one
            // finds.
            g_MeshContainer.Release();
        };
        sweep.Truncations(load, 150);
        sweep.ByteChanges(load, 40);
        sweep.TextNumbers(load, 30);
        sweep.TextLines(load, 40);
    }
    g_Files.Shutdown();
}

} // namespace
