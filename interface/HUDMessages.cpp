// The message box with its history and bookings, the conversation bubble and the question bar.

#include "interface/HUD.h"
#include "interface/HUDColour.h"

#include "actors/Human.h"
#include "actors/Vehicle.h"
#include "engine/App.h"
#include "engine/Config.h"
#include "engine/D3DRender.h"
#include "game/Game.h"
#include "game/GameTimer.h"
#include "game/PlayerStats.h"
#include "world/SceneObject.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

char g_MessageTexts[kHudMessageCount][kHudTextRowSize] = {
    "Car damages exceeded the/permissible level for this race!/Fix your car at the/nearest garage...",
    "Your 'criminal level' is increasing/when you run over pedestrians/and clash against another car!/Police will "
    "hunt you when your/'criminal level' is exceeded!/You have to pay a fine/if you will be arrested!",
    "You 'criminal level'/is dangerously exceeded!/City police is hunting you!/You should change your car/at a "
    "'Auto Trader' or repaint it/at a 'Work Shop'...",
    "You are arrested!/",
    "You've got bonus/for the unique trick!",
    "The police car/was deactivated!/Bonus:/200$/  /Reputation points +1",
    "Gas : up arrow/Brake : down arrow/Turn to the left : left arrow/Turn to the right : right arrow/Hand brake : "
    "space/Return to the road : R/Switching of view : C/Back view: B/Driver information : I/Racers rating list : "
    "Tab/Menu : Esc/This help : F1",
    "Orient yourself by signs on the map:/  /- start of 'street race'/- start of 'time race'/- 'Work Shop'/- 'Auto "
    "Trader'/- police/- passenger landing",
    "Take the passenger to a landing place/as soon as possible!/Each second of the way/cut down the fine!",
    "The Passenger was taken to the place!/You've earned:",
    "CONGRATULATIONS!/  /YOU ARE THE BEST/IN THE RACERS CITY!/UNIQUE BONUS: 50.000$ !/You may continue this "
    "game/or start new game ...",
};

// ShowDialog splits these without measuring their width, so the "/" marks alone shape the bubble
// unless a piece outgrows the line buffer.
const char g_DialogTexts[kHudDialogCount][kHudTextRowSize] = {
    "Good morning!/Where did you crush you car?/You need an emergency repairs!..",
    "That's why I'm here!/But at first, answer my questions...",
    "    I'm listening!..    /Go ahead!",
    "I'm for the firs time at this town/and don't know it perfectly.../Tell me, where I can get some money?",
    "Oh, it is easy if you are always on the move/and ready to take chances!/Illegal street races are usual for "
    "this town!/If you win, you will get good money./But to tell the truth, if you crush you car,/you will pay a "
    "lot to repair it, ha-ha!/Any garage can repair and tune you car./You can change your car at any motor show...",
    "Are there many street racers here?",
    "Enough. Few of them are really good at./We've made a private street racers rating list,/there are about "
    "thirty names now./They are best of the best!",
    "Can I get into this list?",
    "Why not!/Win places, earn points/and you are on the top!/That's it...",
    "I see... What about police?",
    "Don't break the rules, don't disturb anybody/and no one disturbs you./If you've done something,/they will "
    "stop at nothing/to make you pay a tidy sum, busters.../Better get out from the place of incident/and be out "
    "of their sight!",
    "Thanks for the information./What about my car?",
    "At last! Drive the trestle./Wanna look at your piece of iron!/I don't take a lot for repairing,/it's "
    "depending on crush degree...",
};

// Three rows per state, read as state * 3 + row: 0 to 2 belong to the pause question, 3 to 5 to
// the passenger's offer. SetQuestionBar writes rows 0 and 3 when the bar opens.
char g_QuestionBarTexts[kHudQuestionRows][kHudQuestionRowSize] = {
    "", "SAVE AND EXIT", "CONTINUE", "", "YES, OF COURSE!", "LET ON FOOT GOES...",
};

namespace {

constexpr float kMessageWidth = 340.0f;
constexpr float kDialogScale = 0.35f, kDialogCaptionScale = 0.475f;
constexpr float kQuestionScale = 0.4f;
// Line numbers within the split map legend, counted from 0; they must follow the wording of its
// row in g_MessageTexts.
constexpr int kLegendFirstSymbolLine = 2, kLegendLastSymbolLine = 7;

// Colour and scale for the lines first to last, both included. A negative r keeps the line's
// colour, so an entry can change the scale alone.
struct LinePreset {
    int first, last;
    float r, g, b, scale; // scale 0 keeps the line's scale
};

// An orbit of 0 passes no up vector, which makes a plain move. Without a current camera nothing
// happens.
void StartCameraMove(const D3DXVECTOR3& eye, const D3DXVECTOR3& at, float duration, float orbit)
{
    CWorldCamera* camera = g_Game.currentCamera;
    if (!camera)
        return;
    const D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
    camera->StartTransition(&eye, &at, duration, orbit != 0.0f ? &up : nullptr, orbit, 0);
}

// The range test relies on the driving modes having consecutive values from kModeDriver to
// kModeFarChase. A true result also tells the caller that a current camera exists.
bool InDrivingView()
{
    const CWorldCamera* camera = g_Game.currentCamera;
    return camera && camera->mode >= CWorldCamera::kModeDriver && camera->mode <= CWorldCamera::kModeFarChase;
}

D3DXVECTOR3 CarPosition(const CVehicle* car) { return D3DXVECTOR3(car->world._41, car->world._42, car->world._43); }

// Adds to what is already there, because the message and the question bar may both blur one frame:
// 0.7 and 0.6 give 1.0, not 1.3.
void AddMotionBlur(float amount) { g_Render.motionBlur = std::min(g_Render.motionBlur + amount, 1.0f); }

} // namespace

// Cuts text into lines at each "/" and, when a font and scale are given, before a line reaches
// maxWidth. "AB/CD" gives "AB" with the next start at 3, then "CD". A trailing "/" adds no empty
// line, and text beyond maxLines is dropped. Returns the number of lines written.
int SplitHudText(const char* text, const CFont* font, float scale, float maxWidth, char (*lines)[kHudLineSize],
                 int maxLines)
{
    if (!text || !lines || maxLines <= 0)
        return 0;
    const int n = static_cast<int>(std::strlen(text));
    const bool measure = font && scale > 0.0f;
    int count = 0, p = 0;
    char probe[kHudLineSize];
    while (p < n && count < maxLines) {
        // k is the length being tried. The loop ends with cut set at the end of the text or at a
        // "/", or with cut still -1 when the line is full.
        int k = 1, cut = -1; // cut: characters kept; the one after them is dropped
        for (;; ++k) {
            if (p + k > n) {
                cut = n - p;
                break;
            }
            if (text[p + k - 1] == '/') {
                cut = k - 1;
                break;
            }
            // Stopping one short of the buffer size leaves room for the terminator in probe and in
            // the output row.
            bool full = k >= kHudLineSize - 1;
            if (!full && measure) {
                std::memcpy(probe, text + p, static_cast<std::size_t>(k));
                probe[k] = '\0';
                full = font->GetTextWidth(probe, scale, 0) >= maxWidth;
            }
            if (full)
                break;
        }
        int next;
        if (cut >= 0) {
            next = p + cut + 1;
        } else {
            // Back to the last blank or "/" of the line; a line without one is cut where it stands.
            int j = k - 1;
            // The search starts at the character that overflowed, so if that one is a blank, the
            // whole piece before it is kept.
            while (j >= 0 && text[p + j] != ' ' && text[p + j] != '/')
                --j;
            if (j >= 0) {
                cut = j;
                next = p + j + 1;
            } else {
                // Keeps at least one character even if the first is already too wide; otherwise p
                // would stand still and the remaining rows would fill with empty lines.
                cut = std::max(k - 1, 1);
                next = p + cut;
            }
        }
        cut = std::min(cut, kHudLineSize - 1);
        std::memcpy(lines[count], text + p, static_cast<std::size_t>(cut));
        lines[count][cut] = '\0';
        ++count;
        p = next;
    }
    return count;
}

// Checks the message's own repeat limit, refuses if another message is showing, and only then
// counts it, books its money and lays out its lines. Money moves here and not in DrawMessage, so
// an accepted call books once however long the message stays up.
void CHUD::ShowMessage(int id, float seconds, const float colour[4], float scale)
{
    if (id < MSG_HIDE || id >= kHudMessageCount)
        return;
    switch (id) {
    case MSG_CRIMINAL_RISING:
    case MSG_CRIMINAL_EXCEEDED:
        // These warnings come at most three times, and at least 20 game seconds apart.
        if (g_GameTimer.GetGameSecondsSince(static_cast<std::uint32_t>(messageLastShown[id])) < 20.0f ||
            messageShownCount[id] >= 3)
            return;
        break;
    case MSG_MAP_LEGEND:
    case MSG_PASSENGER_HINT:
        if (messageShownCount[id] >= 3)
            return;
        break;
    case MSG_TRICK_BONUS:
        if (g_GameTimer.GetGameSecondsSince(static_cast<std::uint32_t>(messageLastShown[id])) < 60.0f)
            return;
        break;
    case MSG_CONGRATULATIONS:
        if (messageShownCount[id] >= 1)
            return;
        // Shown once only. Clearing the flag lets it replace a message still on screen, which the
        // check below would otherwise protect.
        messageVisible = 0;
        RestartApplause();
        break;
    default:
        break;
    }
    // A refused message is dropped, not queued: it is not counted and its money is not booked. One
    // that is already fading out does not block a new one.
    if (id != MSG_HIDE && messageId != MSG_HIDE && messageVisible)
        return;
    messageId = static_cast<HudMessage>(id);
    // Hiding leaves the lines and the alpha alone, so DrawMessage can fade the old text out.
    if (id == MSG_HIDE) {
        messageVisible = 0;
        return;
    }
    messageVisible = 1;
    messageShownCount[id] += 1;
    messageLastShown[id] = static_cast<std::int32_t>(g_GameTimer.GameMark());
    messageSeconds = seconds;
    messageAlpha = 0.0f;
    messageElapsed = 0.0f;

    // Rows 0, 1, 6 and 8 take the caller's colour and scale, row 2 takes only the scale, and the
    // rest ignore both and use the presets below.
    const bool callerColour = id == 0 || id == 1 || id == 6 || id == 8;
    const bool callerScale = callerColour || id == 2;
    PlayerStats& stats = g_PlayerStats;
    char* row = g_MessageTexts[id];
    std::vector<LinePreset> presets;
    switch (id) {
    case MSG_CRIMINAL_EXCEEDED:
        presets = {{0, 1, 1, 0.3f, 0.3f, 0}, {2, 2, 1, 0.7f, 0, 0}, {3, 5, 0.7f, 1, 0, 0}};
        break;
    case MSG_ARRESTED: {
        presets = {{0, 0, 1, 0.3f, 0.3f, 0}, {1, 1, 1, 0.5f, 0, 0}, {2, 2, 1, 0.8f, 0, 0}};
        if (stats.money > 0) {
            // The fine is 500 per unit of wanted level but no more than the player has: level 2
            // with 300$ costs 300, with 5000$ it costs 1000.
            const std::int32_t fine = std::min(ClampToInt(stats.wantedLevel * 500.0), stats.money);
            std::snprintf(row, kHudTextRowSize, "YOU are ARRESTED!/Amount of the fine:/%d$/  ", fine);
            presets.push_back({0, 1, -1, -1, -1, 0.5f});
            presets.push_back({2, 2, -1, -1, -1, 0.75f});
            stats.finesTotal = AddClamped(stats.finesTotal, fine);
            stats.money = AddClamped(stats.money, -static_cast<std::int64_t>(fine));
        } else {
            std::snprintf(row, kHudTextRowSize, "YOU are ARRESTED!");
            presets.push_back({0, 0, -1, -1, -1, 0.5f});
            // Nothing is fined here, and a balance below zero is brought back to zero.
            stats.money = 0;
        }
        break;
    }
    case MSG_PASSENGER_DELIVERED: {
        // The fare is what is left of the countdown at delivery, booked both to the money and to
        // the total earnings.
        const std::int32_t fare = ClampToInt(g_TaxiJob.fareCountdown);
        stats.money = AddClamped(stats.money, fare);
        stats.earningsTotal = AddClamped(stats.earningsTotal, fare);
        if (fare >= 1 && soundMoney)
            PlaySound(soundMoney);
        std::snprintf(row, kHudTextRowSize, "The Passenger was taken to the place!/You've earned:/  /%d$/  ", fare);
        presets = {{0, 2, 1, 0.3f, 0, 0.4f}, {3, 3, 1, 0.7f, 0, 0.8f}};
        break;
    }
    case MSG_TRICK_BONUS: {
        // 500$ plus 500$ for each pursuit counted, so three pursuits give 2000$. A negative count
        // is taken as 0, and the 64-bit sum cannot overflow before AddClamped limits it.
        const std::int64_t bonus = 500 + 500 * static_cast<std::int64_t>(std::max(stats.pursuitCount, 0));
        stats.money = AddClamped(stats.money, bonus);
        stats.earningsTotal = AddClamped(stats.earningsTotal, bonus);
        if (soundMoney)
            PlaySound(soundMoney);
        const std::int32_t shown = ClampToInt(static_cast<double>(bonus));
        if (stats.pursuitCount <= 0) {
            std::snprintf(row, kHudTextRowSize, "YOU'VE GOT BONUS/  /for a UNIQUE TRICK!/  /%d$/  ", shown);
            presets = {{0, 3, 1, 0.3f, 0, 0.4f}, {4, 4, 1, 0.7f, 0, 0.8f}};
        } else {
            std::snprintf(row, kHudTextRowSize, "YOU'VE GOT BONUS/  /for a UNIQUE TRICK/  /DURING PURSUIT!/  /%d$/  ",
                          shown);
            presets = {{0, 5, 1, 0.3f, 0, 0.4f}, {6, 6, 1, 0.7f, 0, 0.8f}};
        }
        break;
    }
    case MSG_POLICE_CAR_DEACTIVATED:
        // Only the look is set here; the money and the reputation point named in the text are not
        // booked by this case.
        presets = {{0, 1, 1, 1, 1, 0.5f}, {2, 2, 1, 0.3f, 0, 0.5f}, {3, 3, 1, 0.7f, 0, 0.8f}, {4, 5, 1, 0.3f, 0, 0.4f}};
        break;
    case MSG_MAP_LEGEND:
        presets = {{0, 1, 1, 0.8f, 0.4f, 0.4f}, {2, 7, 1, 0.6f, 0, 0.35f}};
        break;
    case MSG_CONGRATULATIONS:
        // The sum must agree with the amount written in this message's row of g_MessageTexts.
        stats.money = AddClamped(stats.money, 50000);
        if (soundMoney)
            PlaySound(soundMoney);
        presets = {{0, 1, 1, 0.6f, 0.2f, 0.8f}, {2, 3, 1, 1, 0.5f, 0.5f}, {4, 4, 1, 1, 0.2f, 0.4f},
                   {5, 6, 0.7f, 0.7f, 0.7f, 0.35f}};
        break;
    default:
        break;
    }
    // Applied in order, so the last entry for a line wins. A line that no entry names keeps the
    // colour and scale of the message before it.
    for (const LinePreset& p : presets)
        for (int i = p.first; i <= p.last; ++i) {
            if (p.r >= 0.0f) {
                messageLineColours[i][0] = p.r;
                messageLineColours[i][1] = p.g;
                messageLineColours[i][2] = p.b;
                messageLineColours[i][3] = 1.0f;
            }
            if (p.scale > 0.0f)
                messageLineScales[i] = p.scale;
        }

    // A scale of 0 turns width measuring off. Messages with fixed scales then break at "/" and the
    // line numbers in their presets stay true.
    const float splitScale = callerScale && scale != 0.0f ? scale : 0.0f;
    messageLineCount = SplitHudText(row, &font, splitScale, kMessageWidth, messageLines, kHudMaxLines);
    for (int i = 0; i < messageLineCount; ++i) {
        // The caller's values go on last and cover whatever the presets or an earlier message left
        // in these lines.
        if (callerColour && colour)
            std::memcpy(messageLineColours[i], colour, sizeof messageLineColours[i]);
        if (splitScale != 0.0f)
            messageLineScales[i] = splitScale;
    }
}

// Undoes the stop made by DrawMessage. The camera flag is shared with the question bar, and the
// camera returns to its previous mode only if the HUD moved it.
void CHUD::ResumeAfterMessage()
{
    if (questionBarCameraMoved) {
        if (g_Game.currentCamera)
            g_Game.currentCamera->SetMode(g_Game.currentCamera->previousMode, g_PlayerCar);
        questionBarCameraMoved = 0;
    }
    g_InGame = 1;
    g_GameTimer.Resume();
}

void CHUD::DrawMessage()
{
    // Real time is used because game time may stand still behind the message; the fade takes a
    // quarter of a second.
    const float step = 4.0f * g_GameTimer.realFrameTime;
    messageAlpha = std::clamp(messageAlpha + (messageVisible ? step : -step), 0.0f, 1.0f);
    if (!messageVisible && messageAlpha <= 0.0f)
        return;
    if (messageVisible) {
        messageElapsed += g_GameTimer.realFrameTime;
        if (messageElapsed > messageSeconds) {
            messageVisible = 0;
            ShowMessage(MSG_HIDE, 0.0f, nullptr, 0.0f);
        }
    }
    const bool stopsWorld =
        messageId == MSG_CRIMINAL_RISING || messageId == MSG_CRIMINAL_EXCEEDED || messageId == MSG_PASSENGER_HINT;
    // Waits for the full fade-in, which the clamp makes exactly 1. The time scale test keeps the
    // camera move and the pause from being repeated on each frame while time stands still.
    if (stopsWorld && messageVisible && g_GameTimer.timeScale > 0.0f && messageAlpha == 1.0f) {
        if (InDrivingView() && g_PlayerCar) {
            // Picks the side the camera circles to: values 51 to 100 turn one way, 0 to 50 the
            // other.
            const float orbit = std::rand() % 101 > 50 ? -0.5f : 0.5f;
            const D3DXVECTOR3 car = CarPosition(g_PlayerCar);
            StartCameraMove(car + D3DXVECTOR3(6.0f, 2.5f, 0.0f), car, 2.0f, orbit);
            questionBarCameraMoved = 1;
        }
        g_InGame = 0;
        g_GameTimer.Pause();
    }
    // Comes after the timeout check, so a message that has just run out releases the world in the
    // same frame.
    if (!messageVisible && g_GameTimer.timeScale == 0.0f)
        ResumeAfterMessage();
    if (g_Game.currentCamera && g_Game.currentCamera->mode == CWorldCamera::kModeTransition)
        AddMotionBlur(messageAlpha);

    const int a = static_cast<int>(messageAlpha * 254.0f);
    const bool bonus = messageId == MSG_TRICK_BONUS;
    const float areaHeight = bonus ? 90.0f : 180.0f;
    if (infoTexture != -1) {
        if (bonus)
            infoQuad.Draw(247.5f, 0.0f, 552.5f, 200.0f, Argb(a / 2, 255, 255, 255));
        else
            infoQuad.Draw(205.0f, 0.0f, 595.0f, 290.0f, Argb(a, 255, 255, 255));
    }
    const int count = std::clamp(messageLineCount, 0, kHudMaxLines);
    // One more gap than lines keeps equal space above and below: five lines in 180 are 30 apart,
    // the first centred at 55 + 30 = 85.
    const float lineStep = areaHeight / static_cast<float>(count + 1);
    const int textAlpha = static_cast<int>(messageAlpha * 255.0f);
    const float halfHeight = font.GetTextHeight(0.4f) * 0.5f;
    for (int i = 0; i < count; ++i) {
        const float y = 55.0f + lineStep * static_cast<float>(i + 1) - halfHeight;
        const float* c = messageLineColours[i];
        const std::uint32_t colour = Argb(textAlpha, static_cast<int>(c[0] * 255.0f), static_cast<int>(c[1] * 255.0f),
                                          static_cast<int>(c[2] * 255.0f));
        const float s = messageLineScales[i];
        // Legend lines are left-aligned at 290 to leave a column for the symbols from 265 to 280;
        // other lines are centred on 400.
        if (messageId == MSG_MAP_LEGEND && i >= kLegendFirstSymbolLine && i <= kLegendLastSymbolLine) {
            font.PrintText(290.0f, y, messageLines[i], colour, s, 0);
            // The last symbol is a drawn disc and needs no icon texture, so it still appears when
            // the texture is absent.
            if (iconTexture == -1 && i != kLegendLastSymbolLine)
                continue;
            // The case numbers are legend lines. The two race starts share one icon and differ
            // only by colour.
            switch (i) {
            case 2: iconQuad[1].Draw(265.0f, y, 280.0f, y + 13.0f, Argb(a, 255, 255, 100)); break;
            case 3: iconQuad[1].Draw(265.0f, y, 280.0f, y + 13.0f, Argb(a, 150, 150, 255)); break;
            case 4: iconQuad[3].Draw(265.0f, y, 280.0f, y + 13.0f, Argb(a, 70, 255, 70)); break;
            case 5: iconQuad[4].Draw(265.0f, y, 280.0f, y + 13.0f, Argb(a, 100, 100, 255)); break;
            case 6: iconQuad[2].Draw(265.0f, y, 280.0f, y + 13.0f, Argb(a, 100, 100, 255)); break;
            default: {
                const std::uint32_t green = Argb(a, 50, 255, 50);
                DrawDisc(272.5f, y + 8.0f, 8.0f, green, green, 1.0f, 1.0f, nullptr);
            }
            }
        } else {
            font.PrintText(400.0f - font.GetTextWidth(messageLines[i], s, 0) * 0.5f, y, messageLines[i], colour, s, 0);
        }
    }

    if (g_KeyEnter || g_KeyEscape) {
        if (soundPress)
            PlaySound(soundPress);
        ShowMessage(MSG_HIDE, 0.0f, nullptr, 0.0f);
        // The keys are used up so that code reading them later in the frame does not act on the
        // same press.
        g_KeyEnter = g_KeyEscape = 0;
    }
}

// Opens the bubble over the speaker and fixes its size for as long as it is open. An id of -1
// closes it with a fade, and a second dialog is ignored while one is open. The speaker is kept as
// a plain pointer, which ForgetObject must clear before the object goes away.
void CHUD::ShowDialog(int id, CStaticObject* speaker, const char* caption, float seconds)
{
    if (id == -1) {
        dialogOpen = 0;
        return;
    }
    if (dialogOpen || id < 0 || id >= kHudDialogCount)
        return;
    dialogId = id;
    dialogSeconds = seconds;
    dialogSpeaker = speaker;
    dialogOpen = 1;
    dialogAlpha = dialogElapsed = 0.0f;
    std::snprintf(dialogCaption, sizeof dialogCaption, "%s", caption ? caption : "");
    dialogLineCount = SplitHudText(g_DialogTexts[id], nullptr, 0.0f, 0.0f, dialogLines, kHudMaxLines);
    float widest = 0.0f;
    for (int i = 0; i < dialogLineCount; ++i)
        widest = std::max(widest, font.GetTextWidth(dialogLines[i], kDialogScale, 0));
    dialogWidth = widest + 20.0f;
    // One extra line plus 40 makes room for the caption and margins: five lines of height 12 need
    // 12 * 6 + 40 = 112.
    dialogHeight = font.GetTextHeight(kDialogScale) * static_cast<float>(dialogLineCount + 1) + 40.0f;
}

void CHUD::DrawDialog()
{
    const float step = 10.0f * g_GameTimer.realFrameTime;
    dialogAlpha = std::clamp(dialogAlpha + (dialogOpen ? step : -step), 0.0f, 1.0f);
    if (!dialogOpen && dialogAlpha <= 0.0f)
        return;
    if (dialogOpen) {
        dialogElapsed += g_GameTimer.realFrameTime;
        if (dialogElapsed > dialogSeconds)
            dialogOpen = 0;
    }
    const CWorldCamera* camera = g_Game.currentCamera;
    // Without a speaker or a camera nothing is drawn, but the timeout above and the keys below
    // still work.
    if (dialogSpeaker && camera) {
        const D3DXVECTOR3 at(dialogSpeaker->world._41, dialogSpeaker->world._42, dialogSpeaker->world._43);
        float sx = 0.0f, sy = 0.0f, depth = 0.0f;
        camera->WorldToScreen(&sx, &sy, &at, &depth);
        // The bubble ends 50 above the speaker's screen point: with that point at 400 and a height
        // of 112 it runs from 238 to 350.
        const float top = sy - dialogHeight - 50.0f, half = dialogWidth * 0.5f;
        DrawBevelRect(sx - half - 10.0f, top - 10.0f, sx + half + 10.0f, top + dialogHeight + 10.0f,
                      Argb(static_cast<int>(dialogAlpha * 92.0f), 0, 0, 0));
        DrawBevelRect(sx - half, top, sx + half, top + dialogHeight, Argb(static_cast<int>(dialogAlpha * 128.0f), 50, 0, 0));
        const int a = static_cast<int>(dialogAlpha * 254.0f);
        font.PrintText(sx - font.GetTextWidth(dialogCaption, kDialogCaptionScale, 0) * 0.5f, top + 5.0f, dialogCaption,
                       Argb(a, 200, 150, 50), kDialogCaptionScale, 0);
        const float lineHeight = font.GetTextHeight(kDialogScale);
        for (int i = 0; i < dialogLineCount && i < kHudMaxLines; ++i)
            font.PrintText(sx - font.GetTextWidth(dialogLines[i], kDialogScale, 0) * 0.5f,
                           top + 30.0f + static_cast<float>(i) * lineHeight, dialogLines[i], Argb(a, 200, 200, 100),
                           kDialogScale, 0);
    }
    if (g_KeyEnter || g_KeyEscape) {
        if (soundPress)
            PlaySound(soundPress);
        dialogOpen = 0;
        g_KeyEnter = g_KeyEscape = 0;
    }
}

// Drops the HUD's pointers to an object about to disappear. Call it while the object is still
// alive, since closing the passenger's question writes to the passenger.
void CHUD::ForgetObject(const CStaticObject* object)
{
    if (!object)
        return;
    if (dialogSpeaker == object) {
        dialogSpeaker = nullptr;
        dialogOpen = 0;
        // No fade-out here, because the bubble takes its place on screen from the speaker.
        dialogAlpha = 0.0f;
    }
    if (g_TaxiJob.passenger && static_cast<const CStaticObject*>(g_TaxiJob.passenger) == object) {
        // Must come before the pointer is cleared: closing the bar calls DeclinePassenger, which
        // sets the passenger's wait timer.
        if (questionBarState == 1)
            SetQuestionBar(-1);
        g_TaxiJob.passenger = nullptr;
    }
    // A dealer unloaded with the world while its panel is open: the panel goes with it, and nothing reaches
    // the dealer any more.
    if (avtoShopDealer && static_cast<const CStaticObject*>(avtoShopDealer) == object) {
        avtoShopDealer = nullptr;
        avtoShopOpen = avtoShopPage = 0;
        avtoShopAlpha = 0.0f;
        g_TraderState.ownCar = nullptr;
    }
}

// State 0 is the pause question and stops the world, state 1 is the passenger's offer and leaves
// time running, and any other value closes the bar. Closing undoes what the open state did, so
// code that accepts an offer must not close the bar through here.
void CHUD::SetQuestionBar(int state)
{
    if (state == questionBarState)
        return;
    CVehicle* car = g_PlayerCar;
    RaceView race;
    // ReadRace leaves the view unfilled when there is no route; the short circuit then gives false
    // without reading it.
    race.running = ReadRace(&race) && race.running;
    if (state == 0) {
        questionBarVisible = 1;
        if (InDrivingView() && car) {
            const D3DXVECTOR3 at = CarPosition(car);
            StartCameraMove(at + D3DXVECTOR3(6.0f, 2.5f, 0.0f), at, 0.0f, 0.5f);
            questionBarCameraMoved = 1;
        }
        if (race.running)
            std::snprintf(g_QuestionBarTexts[0], kHudQuestionRowSize, "TERMINATE RACE");
        // Shares row 0 with the race text and is written after it, so the passenger text shows if
        // both apply.
        if (g_TaxiJob.active)
            std::snprintf(g_QuestionBarTexts[0], kHudQuestionRowSize, "GET OUT PASSENGER");
        g_InGame = 0;
        g_GameTimer.Pause();
    } else if (state == 1) {
        questionBarVisible = 1;
        std::snprintf(g_QuestionBarTexts[3], kHudQuestionRowSize, "DELIVER PASSENGER for %d$?",
                      ClampToInt(g_TaxiJob.offeredFare));
        D3DXVECTOR3 passenger;
        if (InDrivingView() && car && PassengerPosition(&passenger)) {
            const D3DXVECTOR3 at = CarPosition(car);
            // The camera pointer needs no check of its own here, because InDrivingView has already
            // found one.
            g_Game.currentCamera->SetTarget(nullptr);
            // Puts the eye behind the car as seen from the passenger, at twice their distance and
            // 5 up: car at x 0 and passenger at x 3 give an eye at x -6, looking back across the
            // car.
            StartCameraMove(at + 2.0f * (at - passenger) + D3DXVECTOR3(0.0f, 5.0f, 0.0f), passenger, 2.0f, 0.0f);
            questionBarCameraMoved = 1;
        }
        if (car)
            car->ResetControls();
    } else {
        state = -1;
        // The second test is needed after the value is normalised, or another closing value would
        // run the steps below on a bar already closed.
        if (state == questionBarState)
            return;
        questionBarVisible = 0;
        if (questionBarCameraMoved) {
            if (g_Game.currentCamera)
                g_Game.currentCamera->SetMode(g_Game.currentCamera->previousMode, car);
            questionBarCameraMoved = 0;
        }
        if (questionBarState == 0) {
            g_InGame = 1;
            g_GameTimer.Resume();
        } else if (questionBarState == 1) {
            // Closing the offer counts as a refusal, whichever way it was closed.
            DeclinePassenger();
            if (car) {
                car->SetController(CONTROL_PLAYER);
                car->handbrake = 0;
            }
        }
    }
    // The old state is kept so that DrawQuestionBar still knows which rows to draw during the
    // fade-out.
    questionBarPrevious = questionBarState;
    questionBarState = state;
    // The selection starts on the last row, so a hasty Enter continues the game or refuses the
    // passenger.
    questionBarSelection = 2;
}

// The first row that may be selected. Row 0 counts only in the pause question, and only with a
// race or a taxi ride to end; in the offer it is the question itself.
int CHUD::SelectableFrom() const
{
    if (questionBarState != 0)
        return 1;
    RaceView view;
    // The cast is needed because ReadRace is not const; it only writes to the view passed in.
    const bool race = const_cast<CHUD*>(this)->ReadRace(&view) && view.running;
    return race || g_TaxiJob.active ? 0 : 1;
}

void CHUD::DrawQuestionBar()
{
    // Escape closes whichever question is open and otherwise opens the pause question, but not
    // while the director is running an event.
    if (g_KeyEscape && DirectorEvent() == kEventNone) {
        SetQuestionBar(questionBarVisible ? -1 : 0);
        g_KeyEscape = 0;
    }
    const float step = 4.0f * g_GameTimer.realFrameTime;
    questionBarAlpha = std::clamp(questionBarAlpha + (questionBarVisible ? step : -step), 0.0f, 1.0f);
    if (!questionBarVisible && questionBarAlpha <= 0.0f)
        return;
    AddMotionBlur(questionBarAlpha);
    // Once closed, the current state is already -1, so the fade-out takes its rows from the
    // previous one.
    const int state = questionBarVisible ? questionBarState : questionBarPrevious;
    if (state != 0 && state != 1)
        return;

    const int a = static_cast<int>(questionBarAlpha * 254.0f);
    DrawRect(-1.0f, -1.0f, 801.0f, 601.0f, Argb(a, 0, 0, 0), BackHiderTexture());
    if (requestTexture != -1) {
        if (state == 0)
            requestQuad.Draw(270.0f, 10.0f, 530.0f, 180.0f, Argb(a, 255, 255, 255));
        else
            requestQuad.Draw(230.0f, 10.0f, 570.0f, 220.0f, Argb(a, 255, 255, 255));
    }
    const int first = state == 0 ? SelectableFrom() : 0;
    float rows[3];
    if (state == 0) {
        if (first == 0) {
            rows[0] = 53.0f, rows[1] = 73.0f, rows[2] = 93.0f;
        } else {
            // With row 0 hidden the other two spread over the frame; the 0 is a filler that the
            // loop from first skips.
            rows[0] = 0.0f, rows[1] = 62.0f, rows[2] = 87.0f;
        }
    } else {
        rows[0] = 65.0f, rows[1] = 92.0f, rows[2] = 119.0f;
    }
    for (int i = first; i < 3; ++i) {
        const char* text = g_QuestionBarTexts[state * 3 + i];
        std::uint32_t colour = i == questionBarSelection ? Argb(a, 255, 155, 100) : Argb(a, 155, 55, 0);
        if (state == 1 && i == 0)
            colour = Argb(a, 255, 255, 150);
        if (i == questionBarSelection) {
            // The glow fades through its colour, up to about 153 per channel, while its alpha
            // stays at 255.
            const int c = static_cast<int>(questionBarAlpha * 0.6f * 255.0f);
            DrawGlowDisc(400.0f, rows[i] + 9.0f, 110.0f, Argb(255, c, c, 0), 0xFF000000u, 1.0f, 0.05f);
        }
        font.PrintText(400.0f - font.GetTextWidth(text, kQuestionScale, 0) * 0.5f, rows[i], text, colour,
                       kQuestionScale, 0);
    }

    // Keys count only once the bar is fully faded in, so a press made while it appears cannot
    // answer the question.
    if (questionBarAlpha != 1.0f || !questionBarVisible)
        return;
    const int lowest = state == 0 ? SelectableFrom() : 1;
    if (g_KeyUp && questionBarSelection > lowest) {
        --questionBarSelection;
        g_KeyUp = 0;
        if (soundHover)
            PlaySound(soundHover);
    }
    if (g_KeyDown && questionBarSelection < 2) {
        ++questionBarSelection;
        g_KeyDown = 0;
        if (soundHover)
            PlaySound(soundHover);
    }
    // A passenger knocked down while the question is open can no longer be taken, so the offer
    // closes as refused.
    if (state == 1 && PassengerKnockedDown()) {
        SetQuestionBar(-1);
        return;
    }
    if (!g_KeyEnter)
        return;
    if (soundPress)
        PlaySound(soundPress);
    g_KeyEnter = 0;
    CVehicle* car = g_PlayerCar;
    if (questionBarSelection == 0 && state == 0) {
        RaceView view;
        const bool race = ReadRace(&view) && view.running;
        // Closing first gives back the camera and restarts the timer before the race or the ride
        // is ended.
        SetQuestionBar(-1);
        if (race) {
            if (car)
                car->info.racePlace = -1; // before the race counts its result: leaving never wins
            ShowRaceResults(1);         // while the race is still there to read
            FinishRace();
        }
        if (g_TaxiJob.active) {
            g_TaxiJob.active = 0;
            StartDirectorEvent(kEventTaxiLeave, car);
        }
    } else if (questionBarSelection == 1 && state == 0) {
        if (g_GameMenu) {
            StartDirectorEvent(kEventExit, car);
            // The bar is closed by hand here, because SetQuestionBar would restart the timer and
            // switch the camera back while the exit event is under way.
            questionBarPrevious = questionBarState;
            questionBarState = -1;
            questionBarCameraMoved = 0;
            questionBarVisible = 0;
        } else {
            g_Quit = 1;
        }
    } else if (questionBarSelection == 1 && state == 1) {
        // Also closed by hand: SetQuestionBar would decline the passenger just accepted and hand
        // the car back to the player. Clearing the camera flag leaves the camera as it is for the
        // boarding event.
        questionBarPrevious = 1;
        questionBarState = -1;
        questionBarCameraMoved = 0;
        questionBarVisible = 0;
        StartDirectorEvent(kEventTaxiBoard, car);
    } else if (questionBarSelection == 2) {
        SetQuestionBar(-1);
    }
}
