/*
 * Checks how the effect sections of a static object read their description lines and build their
 * sprite, beam and cone buffers. The reading tests put several sections' lines into one file and
 * load the sections in turn through one handle, so each load starts where the previous one
 * stopped, and a sentinel line shows whether one took too many or too few. Some sections fall back
 * on colours already held by the owner object, so those tests fill the owner first. The building
 * tests put marker points into a mesh record, let the owner point at it, and compare vertices,
 * indices and sizes with worked values.
 */
#include "world/EffectSections.h"

#include "engine/Config.h"
#include "engine/MathHelpers.h"
#include "engine/MeshContainer.h"
#include "tests/world/DescriptionFixture.h"
#include "world/StaticObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using datagen::ColorLine;
using datagen::DescriptionLine;

namespace {

constexpr const char kFile[] = "Data/Static/Section.obj";
// Sentinel that Lines() appends after the given lines. Getting it back from NextLine() proves the
// sections before it consumed exactly their own lines.
constexpr const char kNext[] = "NEXT LINE";

// Fixture for the reading tests. The owner is the object handed to each Load, and a test may give
// it lights, light maps or a screen beforehand to steer the colour fallbacks.
class EffectSectionsTest : public DescriptionFixture {
protected:
    CStaticObject owner;

    // The section's lines, then a line the reader must leave alone.
    FileHandle Lines(const std::vector<std::string>& lines, const char* lineEnd = "\r\n")
    {
        std::string text;
        for (const std::string& line : lines)
            text += line + lineEnd;
        text += std::string(kNext) + lineEnd;
        // The object has to be added before Mount(), and mounted before OpenAt() can find it; the
        // handle is opened at offset 0, the first line of the text.
        AddObject(kFile, text);
        Mount();
        return OpenAt(kFile, 0);
    }
    void TearDown() override
    {
        // The owner goes first, while what the base fixture set up still exists.
        owner.Release();
        DescriptionFixture::TearDown();
    }
};

TEST(ColorLine, ThreeNumbersAtFixedPlaces)
{
    // The label fills columns 0 to 31, so the three numbers start at columns 32, 36 and 40. Text
    // after the third number must not change the result.
    const std::string label(32, ' ');
    struct Case {
        std::string line;
        float r, g, b;
    } cases[] = {
        {label + "255,128,064", 1.0f, 128 / 255.0f, 64 / 255.0f},
        {label + "255,128,064,trailing text", 1.0f, 128 / 255.0f, 64 / 255.0f},
        {label + "000,000,000", 0, 0, 0},
        {label + "12,", 12 / 255.0f, 0, 0}, // a short line gives 0 for what is missing
        {"short", 0, 0, 0},
        {"", 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Starting at 9, outside the range of a parsed colour, exposes a component that the parser
        // leaves unwritten, also for the short and empty lines.
        D3DXCOLOR colour(9, 9, 9, 9);
        ParseColorLine(c.line.c_str(), &colour);
        EXPECT_NEAR(colour.r, c.r, 1e-6f) << c.line;
        EXPECT_NEAR(colour.g, c.g, 1e-6f) << c.line;
        EXPECT_NEAR(colour.b, c.b, 1e-6f) << c.line;
        EXPECT_EQ(colour.a, 1.0f) << c.line;
    }
}

TEST(ColorLine, RandomColourIsThreeDrawsNormalised)
{
    // Repeats the expected draws by hand. Each component is 0.33, 0.66 or 0.99, then all are
    // divided by the largest: draws giving 0.33, 0.66 and 0.99 end as 1/3, 2/3 and 1. The order
    // red, green, blue matters, since each takes the next number of the sequence.
    std::srand(42);
    const float r = static_cast<float>(std::rand() % 3 + 1) * 0.33f;
    const float g = static_cast<float>(std::rand() % 3 + 1) * 0.33f;
    const float b = static_cast<float>(std::rand() % 3 + 1) * 0.33f;
    const float top = std::max(r, std::max(g, b));
    // The fourth number after the seed. MakeRandomColor() must leave the generator exactly here,
    // which holds only if it draws three times.
    const int after = std::rand();
    std::srand(42);
    D3DXCOLOR colour;
    MakeRandomColor(&colour);
    EXPECT_EQ(std::rand(), after);
    EXPECT_FLOAT_EQ(colour.r, r / top);
    EXPECT_FLOAT_EQ(colour.g, g / top);
    EXPECT_FLOAT_EQ(colour.b, b / top);
    EXPECT_FLOAT_EQ(colour.a, 1.0f);
}

TEST(LightMapName, OnlyOneIntegerConversionIsFilled)
{
    // The name comes from data, so it is not a format to be obeyed in full: one integer conversion
    // takes the number, further ones stay as text, and conversions such as %s or %n are copied
    // unchanged. The return value is the number of substitutions, 0 or 1. The capped width gives
    // 31 spaces and a digit, 32 characters in all.
    struct Case {
        const char* name;
        int number;
        std::string expected;
        int substituted;
    } cases[] = {
        {"Glow%02d.dds", 3, "Glow03.dds", 1},
        {"Glow%d.dds", 12, "Glow12.dds", 1},
        {"Glow%i_%u.dds", 4, "Glow4_%u.dds", 1},
        {"100%%_%d.dds", 2, "100%_2.dds", 1},
        {"%s%n%p%x.dds", 1, "%s%n%p%x.dds", 0},
        {"Glow%3d.dds", 7, "Glow  7.dds", 1},
        {"Glow%-3d.dds", 7, "Glow7  .dds", 1},
        {"Glow.dds", 1, "Glow.dds", 0},
        {"Glow%", 1, "Glow%", 0},
        {"Glow%99999999999d", 1, "Glow" + std::string(31, ' ') + "1", 1}, // width capped
    };
    for (const Case& c : cases) {
        char out[64];
        EXPECT_EQ(FormatLightMapName(out, sizeof(out), c.name, c.number), c.substituted) << c.name;
        EXPECT_EQ(std::string(out), c.expected) << c.name;
    }
    // Six bytes hold five characters and the terminator, so Glow01.dds is cut to Glow0 and still
    // ends properly.
    char small[6];
    FormatLightMapName(small, sizeof(small), "Glow%02d.dds", 1);
    EXPECT_STREQ(small, "Glow0");
}

TEST_F(EffectSectionsTest, ColourLineWhoseNumbersMeetTheLineEnd)
{
    // Nothing follows the blue value but the line end, so the reader must neither lose the last
    // number nor run on into the sentinel.
    const FileHandle file = Lines({ColorLine("Color:", {255, 128, 64})});
    D3DXCOLOR colour;
    EXPECT_EQ(ReadColorLine(file, &colour), 1);
    EXPECT_NEAR(colour.g, 128 / 255.0f, 1e-6f);
    EXPECT_EQ(NextLine(file), kNext);
}

TEST_F(EffectSectionsTest, ChromeAndGlassReadOneLine)
{
    // One line for each section, read in this order. The percent sign in the second name must not
    // disturb the glass section's load.
    const FileHandle file = Lines({DescriptionLine("Texture:", "Chrome.dds"), DescriptionLine("Texture:", "G%3.dds")});
    CChromeSection chrome;
    CGlassSection glass;
    EXPECT_EQ(chrome.Load(file, &owner), 0);
    EXPECT_EQ(glass.Load(file, &owner), 0);
    EXPECT_EQ(chrome.parent, &owner);
    EXPECT_EQ(glass.parent, &owner);
    EXPECT_EQ(NextLine(file), kNext);
}

TEST_F(EffectSectionsTest, LightMapsReadCountNameAndColour)
{
    // Three lines a section: count, name, colour. 51 / 255 gives the 0.2 and 255 / 255 the 1.0
    // expected below.
    const FileHandle file = Lines({DescriptionLine("Count:", "3"), DescriptionLine("Texture:", "Glow%02d.dds"),
                                   ColorLine("Color:", {51, 102, 255}), DescriptionLine("Count:", "9"),
                                   DescriptionLine("Texture:", "Many%d.dds"), ColorLine("Color:", {0, 0, 0})});
    CLightMapSection maps;
    maps.Load(file, &owner);
    EXPECT_EQ(maps.mapCount, 3);
    EXPECT_NEAR(maps.colour.r, 0.2f, 1e-6f);
    EXPECT_NEAR(maps.colour.b, 1.0f, 1e-6f);

    // More maps than slots are refused, yet the lines are still the section's; black is a random colour.
    CLightMapSection many;
    many.Load(file, &owner);
    EXPECT_EQ(many.mapCount, 0);
    // A random colour is divided by its largest component, so one component is 1 and the
    // brightness cannot be 0.
    EXPECT_GT(GetColorBrightness(&many.colour), 0.0f);
    EXPECT_EQ(NextLine(file), kNext);
}

// An advert screen's name is no file: the section does not look for it as a texture, which would fail and
// log the failure for every advert object streamed in. A plain name is loaded.
TEST_F(EffectSectionsTest, SelfIllumTakesTheLastScreenNameMatched)
{
    // The first line names two screens and kind 3 wins although 1 stands later in the text, so the
    // position in the line does not decide.
    const FileHandle file = Lines({DescriptionLine("Texture:", "INFOSCREEN3 INFOSCREEN1"),
                                   DescriptionLine("Texture:", "Neon.dds")});
    CSelfIllumSection screen, plain;
    // Logging is on only for the two loads, so the log read below holds what they wrote.
    g_DebugLog = 1; // in the scratch folder
    screen.Load(file, &owner);
    plain.Load(file, &owner);
    g_DebugLog = 0;
    EXPECT_EQ(screen.screenKind, 3);
    EXPECT_EQ(screen.HasScreen(), 1);
    // -1 means no screen; 0 is already a valid kind.
    EXPECT_EQ(plain.screenKind, -1);
    EXPECT_EQ(plain.screen, nullptr);
    EXPECT_EQ(NextLine(file), kNext);
    std::ifstream in("debug.txt");
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(log.find("INFOSCREEN"), std::string::npos) << log;
    // This check also gives the one above its worth: an empty or missing log would pass that one,
    // but not this.
    EXPECT_NE(log.find("Load texture failed: Neon.dds"), std::string::npos) << log; // no device: nothing loads
    screen.Release(); // with its advert screen
    plain.Release();
}

TEST_F(EffectSectionsTest, LightsWithAndWithoutPointLight)
{
    // The first section takes five lines, the second only size, colour and the mark, which stands
    // where its range would be. On the mark the load returns 1 and must not go on to the
    // attenuation lines.
    const FileHandle file =
        Lines({DescriptionLine("Size:", "0.8"), ColorLine("Color:", {255, 204, 102}), DescriptionLine("Range:", "15"),
               DescriptionLine("Attenuation1:", "0.2"), DescriptionLine("Attenuation2:", "0.05"),
               DescriptionLine("Size:", "2"), ColorLine("Color:", {255, 255, 255}), ">>>> no light",
               "AFTER THE MARK"});
    LightSpriteList lamp;
    EXPECT_EQ(lamp.Load(file, &owner), 0);
    EXPECT_EQ(lamp.owner, &owner);
    // One size value fills all three entries: width and height as given, the third 0.2 for a size
    // of 0.8.
    EXPECT_FLOAT_EQ(lamp.size[0], 0.8f);
    EXPECT_FLOAT_EQ(lamp.size[1], 0.8f);
    EXPECT_FLOAT_EQ(lamp.size[2], 0.2f);
    EXPECT_NEAR(lamp.colour.g, 0.8f, 1e-6f);
    EXPECT_FLOAT_EQ(lamp.range, 15.0f);
    EXPECT_FLOAT_EQ(lamp.attenuation1, 0.2f);
    EXPECT_FLOAT_EQ(lamp.attenuation2, 0.05f);
    EXPECT_EQ(lamp.count, 0u) << "built at the first draw";

    LightSpriteList sprites;
    EXPECT_EQ(sprites.Load(file, &owner), 1) << "the mark line was the next pair's first line";
    EXPECT_FLOAT_EQ(sprites.range, 0.0f);
    EXPECT_EQ(NextLine(file), "AFTER THE MARK");
}

TEST_F(EffectSectionsTest, BlackLightsTakeTheLightMapColourNormalised)
{
    // A black colour line means the colour is taken from elsewhere. The light map's 0.5, 0.25, 0.1
    // is divided by its largest component, 0.5, which gives 1, 0.5 and 0.2.
    const FileHandle file = Lines({DescriptionLine("Size:", "1"), ColorLine("Color:", {0, 0, 0}), ">>>>"});
    owner.lightMaps = new CLightMapSection();
    owner.lightMaps->colour = D3DXCOLOR(0.5f, 0.25f, 0.1f, 1.0f);
    LightSpriteList lamp;
    lamp.Load(file, &owner);
    EXPECT_FLOAT_EQ(lamp.colour.r, 1.0f);
    EXPECT_FLOAT_EQ(lamp.colour.g, 0.5f);
    EXPECT_FLOAT_EQ(lamp.colour.b, 0.2f);
    EXPECT_EQ(NextLine(file), kNext);
}

TEST_F(EffectSectionsTest, DirectLightsReadThreeColoursAndSizes)
{
    // Bare line feeds here instead of carriage return and line feed, and text after the first
    // colour; neither may shift the lines that follow. Colour and size alternate: 204 / 255 is 0.8
    // and 153 / 255 is 0.6.
    const FileHandle file =
        Lines({ColorLine("Color:", {255, 255, 204}) + " headlights", DescriptionLine("Size:", "0.3"),
               ColorLine("Color:", {255, 0, 0}), DescriptionLine("Size:", "0.2"), ColorLine("Color:", {255, 153, 0}),
               DescriptionLine("Size:", "0.1")},
              "\n");
    CDirectLightsSection lamps;
    EXPECT_EQ(lamps.Load(file, &owner), 0);
    EXPECT_NEAR(lamps.colours[0].b, 0.8f, 1e-6f);
    EXPECT_NEAR(lamps.colours[1].g, 0.0f, 1e-6f);
    EXPECT_NEAR(lamps.colours[2].g, 0.6f, 1e-6f);
    EXPECT_FLOAT_EQ(lamps.sizes[0], 0.3f);
    EXPECT_FLOAT_EQ(lamps.sizes[1], 0.2f);
    EXPECT_FLOAT_EQ(lamps.sizes[2], 0.1f);
    // The owner has no marker points here, yet each list must still get its owner and an opaque
    // black colour.
    for (const LightSpriteList& list : lamps.lists) {
        EXPECT_EQ(list.owner, &owner);
        EXPECT_EQ(list.colour.r, 0.0f);
        EXPECT_EQ(list.colour.a, 1.0f);
    }
    EXPECT_EQ(NextLine(file), kNext);
    lamps.Release();
}

TEST_F(EffectSectionsTest, SpotsColourFallsBackInOrder)
{
    // Each section reads one of these lines, and the owner gains one more source before each load.
    // A black line takes the lights' colour, but the light map's goes first once there is one.
    const FileHandle file = Lines({ColorLine("Color:", {0, 0, 0}), ColorLine("Color:", {0, 0, 0}),
                                   ColorLine("Color:", {255, 255, 255})});
    owner.lights = new LightSpriteList();
    owner.lights->colour = D3DXCOLOR(0.1f, 0.2f, 0.3f, 1.0f);
    CSpotsSection fromLights;
    fromLights.Load(file, &owner);
    EXPECT_FLOAT_EQ(fromLights.colour.b, 0.3f);

    owner.lightMaps = new CLightMapSection();
    owner.lightMaps->colour = D3DXCOLOR(0.5f, 0.25f, 0.1f, 1.0f);
    CSpotsSection fromMaps;
    fromMaps.Load(file, &owner);
    EXPECT_FLOAT_EQ(fromMaps.colour.r, 0.5f) << "not normalised";

    owner.selfIllum = new CSelfIllumSection();
    // With a screen on the owner, the white line's 1.0 becomes 0.5, alpha included. The light
    // map's red is 0.5 as well, so it is the alpha, 1 in the light map, that tells the two cases
    // apart.
    owner.selfIllum->screenKind = 0;
    CSpotsSection underScreen;
    underScreen.Load(file, &owner);
    EXPECT_NEAR(underScreen.colour.r, 0.5f, 1e-6f);
    EXPECT_NEAR(underScreen.colour.a, 0.5f, 1e-6f);
    EXPECT_EQ(NextLine(file), kNext);
}

TEST(LightSpriteList, SetPointStaysInsideTheList)
{
    LightSpriteList list;
    // Set by hand in place of a build. The array must come from new[], since Release() is what
    // disposes of it.
    list.count = 2;
    list.sizes = new float[2][3]();
    const float size[3] = {1, 2, 3};
    list.SetPoint(1, size);
    // Index 2 equals the count, one past the last entry, and must be ignored.
    list.SetPoint(2, size);
    EXPECT_EQ(list.sizes[1][1], 2.0f);
    EXPECT_EQ(list.sizes[0][0], 0.0f);
    list.Release();
    EXPECT_EQ(list.sizes, nullptr);
    // After Release() the array is null, so even index 0 must write nothing.
    list.SetPoint(0, size);
}

} // namespace

// Buffers built from the parent's marker points; the record stands in for a loaded mesh.
namespace {

// Fixture for the building tests. The record is a plain member filled by Points(), and the owner
// only borrows it.
class SectionBuildTest : public testing::Test {
protected:
    MeshRecord record;
    CStaticObject owner;

    void SetUp() override
    {
        owner.mesh = &record;
        // A shift of 10 along x makes world positions differ from mesh positions, so a missing
        // transform shows up in the centres.
        D3DXMatrixTranslation(&owner.world, 10.0f, 0.0f, 0.0f);
    }
    void TearDown() override
    {
        owner.mesh = nullptr; // not the container's
        owner.Release();
    }
    void Points(int list, std::vector<MeshPoint> points)
    {
        // The count is taken before the move, because the vector's size cannot be relied on
        // afterwards.
        record.pointCount[list] = static_cast<std::int32_t>(points.size());
        record.points[list] = std::move(points);
    }
};

TEST_F(SectionBuildTest, SpriteListsBuildFromTheirPointList)
{
    Points(kLampPoints, {{1, 0.5f, 2}, {-1, 0.5f, 2}});
    Points(kBrakeLampPoints, {{1, 0.6f, -2}, {-1, 0.6f, -2}, {0, 0.9f, -2}});
    CDirectLightsSection lamps;
    lamps.parent = &owner;
    lamps.sizes[0] = 0.4f;
    lamps.sizes[1] = 0.2f;
    for (LightSpriteList& list : lamps.lists)
        list.owner = &owner;
    // Load's build step, without the lines.
    const float glare[3] = {0.8f, 0.2f, 0.2f};
    lamps.lists[0].Build(kLampPoints, glare, kGlareRegion);
    lamps.lists[3].Build(kConePoints, glare, kBrakeLampRegion);
    lamps.lists[2].Build(kBrakeLampPoints, nullptr, nullptr);

    const LightSpriteList& list = lamps.lists[0];
    ASSERT_EQ(list.count, 2u);
    EXPECT_EQ(list.pointList, kLampPoints);
    EXPECT_FLOAT_EQ(list.sizes[1][0], 0.8f);
    // Last of the four corners of the second sprite. Its position is an offset from the centre
    // made of the signed sizes, while the centre is the marker point moved into the world: -1 + 10
    // = 9.
    const LightVertex& corner = list.vertices[4 * 1 + 3];
    EXPECT_FLOAT_EQ(corner.position[0], -0.8f);
    EXPECT_FLOAT_EQ(corner.position[1], -0.2f);
    EXPECT_FLOAT_EQ(corner.position[2], 0.2f);
    EXPECT_FLOAT_EQ(corner.centre[0], 9.0f) << "the point in world space";
    EXPECT_FLOAT_EQ(corner.centre[2], 2.0f);
    EXPECT_FLOAT_EQ(corner.uv[0], 0.999f);
    EXPECT_FLOAT_EQ(corner.uv[1], 0.249f);
    EXPECT_FLOAT_EQ(corner.axis[1], 1.0f);
    // Two triangles for each sprite. The second sprite's corners are 4 to 7, and its triangles
    // share the edge between 5 and 6.
    const std::uint16_t second[6] = {4, 5, 6, 6, 5, 7};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(list.indices[6 + i], second[i]);
    EXPECT_EQ(lamps.lists[3].count, 0u) << "no points in that list";
    EXPECT_EQ(lamps.lists[2].count, 3u);
    EXPECT_FLOAT_EQ(lamps.lists[2].vertices[0].uv[0], kLightsRegion[0]) << "the lamp region by default";

    // Built once: a second build keeps the first.
    const float other[3] = {5, 5, 5};
    lamps.lists[0].Build(kLampPoints, other, nullptr);
    EXPECT_FLOAT_EQ(lamps.lists[0].sizes[0][0], 0.8f);
    lamps.Release();
    EXPECT_EQ(lamps.lists[0].vertices, nullptr);
}

TEST_F(SectionBuildTest, BeamSlicesGrowAlongTheBeam)
{
    Points(kLampPoints, {{1, 0.5f, 2}});
    std::string text;
    // Three pairs of lines, one for each colour and size that the section reads.
    for (int i = 0; i < 3; ++i)
        text += datagen::ColorLine("Color:", {255, 255, 255}) + "\r\n" + DescriptionLine("Size:", "0.3") + "\r\n";
    ScopedTempDir dir;
    g_FileManager = 0;
    g_Files.Init();
    ASSERT_TRUE(datagen::WriteFileBytes("Lamps.obj", datagen::BytesOf(text), nullptr));
    const FileHandle file = g_Files.Open("Lamps.obj", kFileKindObjects);
    ASSERT_NE(file, -1);
    CDirectLightsSection lamps;
    lamps.Load(file, &owner);
    // The vertices are already built by Load, so the file system can be shut down before they are
    // checked.
    g_Files.Close(file);
    g_Files.Shutdown();

    // Half widths of the slices. The steps grow by 0.04 at a time, 0.04, 0.08, 0.12, 0.16, and
    // then stay at 0.16 up to 1.4.
    const float halves[kBeamSliceCount] = {0.2f, 0.24f, 0.32f, 0.44f, 0.6f, 0.76f, 0.92f, 1.08f, 1.24f, 1.4f};
    for (int lamp = 0; lamp < kBeamLampCount; ++lamp)
        for (int i = 0; i < kBeamSliceCount; ++i) {
            EXPECT_NEAR(lamps.beamVertices[lamp][i][0].position[0], halves[i], 1e-5f) << i;
            EXPECT_NEAR(lamps.beamVertices[lamp][i][3].position[1], -halves[i], 1e-5f) << i;
            EXPECT_EQ(lamps.beamVertices[lamp][i][2].uv[0], kBeamRegion[4]);
        }
    // Last index of the tenth quad: 4 * 9 + 3 = 39. The numbering starts again at 0 for each lamp.
    EXPECT_EQ(lamps.beamIndices[1][6 * 9 + 5], 39);
    EXPECT_EQ(lamps.lists[0].count, 1u);
    EXPECT_FLOAT_EQ(lamps.lists[0].sizes[0][0], 0.6f) << "glare twice as wide as the lamp";
    EXPECT_FLOAT_EQ(lamps.lists[1].sizes[0][2], 0.15f);
    lamps.Release();
}

TEST_F(SectionBuildTest, ConesPairTheirPointsAndIgnoreAnOddOne)
{
    owner.typeCode = GTYPE_BUILDING;
    // Points 0 and 1 make the first cone, 2 and 3 the second, and the fifth has no partner. The
    // first pair differs by 3 in x and 0.5 in y, hence the 9.25 under the root; the second, 5
    // long, does not set the width. It hangs straight down, so it gets the y axis where the first
    // gets z.
    Points(kConePoints, {{0, 5, 0}, {3, 4.5f, 0}, {0, 5, 4}, {0, 0, 4}, {7, 7, 7}});
    CSpotsSection cones;
    cones.parent = &owner;
    cones.colour = D3DXCOLOR(1.0f, 0.5f, 0.0f, 1.0f);
    cones.Build();
    ASSERT_EQ(cones.count, 2u);
    EXPECT_NEAR(cones.width, 0.3333f * std::sqrt(9.25f), 1e-5f);
    EXPECT_EQ(cones.vertices[0].axis[2], 1.0f) << "a lying cone on a building";
    EXPECT_EQ(cones.vertices[3].axis[1], 1.0f) << "a hanging one";
    EXPECT_FLOAT_EQ(cones.vertices[1].centre[0], 10.0f) << "the apex at the first point, in world space";
    EXPECT_FLOAT_EQ(cones.vertices[0].centre[0], 13.0f);
    // Opaque at the apex, with 0.5 green stored as 0x80, and fully transparent at the far end, so
    // the cone fades along its length.
    EXPECT_EQ(cones.vertices[1].diffuse, 0xFFFF8000u);
    EXPECT_EQ(cones.vertices[0].diffuse, 0u);
    EXPECT_EQ(cones.indices[5], 5);
    cones.Release();
}

TEST_F(SectionBuildTest, TooManyPointsAreRefused)
{
    // One sprite above the limit, and below it points for one cone too many. Both builds must
    // refuse outright rather than build a shortened list.
    Points(kLampPoints, std::vector<MeshPoint>(kMaxLightSprites + 1, MeshPoint{0, 0, 0}));
    Points(kConePoints, std::vector<MeshPoint>(2 * (kMaxSpotCones + 1), MeshPoint{0, 0, 0}));
    LightSpriteList list;
    list.owner = &owner;
    list.Build(kLampPoints, nullptr, nullptr);
    EXPECT_EQ(list.count, 0u);
    EXPECT_EQ(list.vertices, nullptr);
    CSpotsSection cones;
    cones.parent = &owner;
    cones.Build();
    EXPECT_EQ(cones.count, 0u);

    Points(kLampPoints, std::vector<MeshPoint>(kMaxLightSprites, MeshPoint{0, 0, 0}));
    // The refused build left the list empty, so the same list can be built now that the points
    // fit.
    list.Build(kLampPoints, nullptr, nullptr);
    EXPECT_EQ(list.count, kMaxLightSprites);
    // Four vertices a sprite make the last index 4 * n - 1. It reaches 65535 at 16384 sprites, and
    // one more would need indices that no longer fit.
    EXPECT_EQ(list.indices[6 * kMaxLightSprites - 1], 65535) << "the last sprite still fits 16-bit indices";
    list.Release();
}

} // namespace
