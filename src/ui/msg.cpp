// The dialogue window: scene redraw, text layout with escapes, the character-by-character
// reveal, and the wait for the player with its escape screen and system menu.
#include "ui/msg.h"

#include <assert.h>
#include <stdlib.h>  // free

#include "platform/settings.h"    // textX, textY, lineMax
#include "gfx/font.h"         // Font_DrawGlyph, Font_DrawText
#include "gfx/sprite.h"       // Sprite_Create, Sprite_Draw, Sprite_Free
#include "platform/input.h"   // Input_Poll, Input_Take, Input_Held, BTN_*
#include "platform/video.h"   // screen, colWhite, Pace_*, Video_*
#include "res/res.h"          // Res_LoadImageFile
#include "save/save.h"        // gameState
#include "script/script.h"    // Str_Dup
#include "script/stage.h"     // bgSprite, slotSprites, Stage_FreeAll, Stage_Restore
#include "sound/sound.h"      // Sound_Pause, Sound_Resume, Sound_Restore, Sound_StopVoice
#include "ui/choice.h"        // Choice_Run
#include "ui/savemenu.h"      // SaveMenu_Run: saves and loads

// The cover picture of the escape screen: a plain file in every mode, never a package member.
constexpr const char *ESCAPE_IMAGE = "qms/escape.jpg";

// The system menu's rows, in the order of their results in vars[0].
enum { SYS_SAVE = 0, SYS_LOAD = 1, SYS_EXIT = 2, SYS_CANCEL = 3, SYS_ITEMS = 4 };
static const char *const systemMenuItems[SYS_ITEMS] = {
    "\xb1\xa3\xb4\xe6\xb4\xe6\xb5\xb5", /* 保存存档 */
    "\xb6\xc1\xc8\xa1\xb4\xe6\xb5\xb5", /* 读取存档 */
    "\xcd\xcb\xb3\xf6\xd3\xce\xcf\xb7", /* 退出游戏 */
    "\xc8\xa1\xcf\xfb",                 /* 取消 */
};
static_assert(SYS_ITEMS <= CHOICE_SLOTS, "the system menu fits the choice list");
static_assert(TEXT_COLOUR_COUNT <= 10, "colours are picked by one decimal digit");

const TextColour textColours[TEXT_COLOUR_COUNT] = {
    {255, 255, 255}, {128, 128, 255}, {255, 128, 128}, {128, 255, 128}, {128, 255, 255},
    {255, 128, 255}, {255, 255, 128}, {192, 192, 192}, {0, 0, 0},
};

Sprite *msgWindow;
Sprite *nameBox;
const char *msgText;
int32_t msgHidden;
int32_t nameShown;
int32_t nameOffsetX;
int32_t nameOffsetY;
int32_t revealing;
const char *revealPos;
int32_t leaveToTitle;

static bool IsLeadByte(unsigned char c) { return c >= 0x80; }

// One step right or down. A position already past the screen's far edge stays there:
// nothing drawn from it can show, and textX or textY may be anywhere in the int range.
static int Step(int at, int edge) { return at < edge ? at + TEXT_STEP : at; }

// A sum of two placements (a setting and an offset) held to the int range.
static int Place(int32_t a, int32_t b) {
    const long long sum = (long long)a + b;
    return sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : (int)sum;
}

void Msg_Redraw(void) {
    Pace_Begin();
    Video_Clear();
    Sprite_Draw(bgSprite);
    for (int i = 0; i < SLOT_COUNT; i++) Sprite_Draw(slotSprites[i]);
    if (msgHidden == 0) {
        Sprite_Draw(msgWindow);
        Msg_DrawText();
        if (nameShown == 1) {
            assert(nameBox && "the name box is placed by Stage_Restore");
            Sprite_Draw(nameBox);
            Font_DrawText(screen, Place(nameBox->x, nameOffsetX), Place(nameBox->y, nameOffsetY),
                          gameState.speakerName, colWhite);
        }
    }
    Video_Flip();
    Pace_End();
}

void Msg_LayoutBegin(MsgLayout *layout, const char *text) {
    layout->p = reinterpret_cast<const unsigned char *>(text);
    layout->x = textX;
    layout->y = textY;
    layout->row = 0;
    layout->count = 0;
    layout->colour = 0;  // white
}

bool Msg_LayoutNext(MsgLayout *l, MsgStep *step) {
    const unsigned char *p = l->p;
    if (*p == 0) return false;
    step->at = p;
    step->x = l->x;
    step->y = l->y;
    step->row = l->row;
    step->colour = l->colour;
    if (IsLeadByte(p[0])) {
        if (p[1] == 0) return false;
        step->pass = MSG_GLYPH;
        l->x = Step(l->x, SCREEN_W);
        p += 2;
        l->count++;
    } else if (p[0] == '\\') {
        p++;
        if (*p == 'n') {
            step->pass = MSG_NEWLINE;
            p++;
            l->x = textX;
            l->y = Step(l->y, SCREEN_H);
            l->row++;
            l->count = 0;
        } else if (*p == 'c') {
            p++;
            step->pass = MSG_COLOUR;
            step->at = p;
            // A digit below the table count picks a colour; "9" or any other byte
            // leaves it. The byte stays in place for the next pass either way.
            const int index = *p - '0';
            if (index >= 0 && index < TEXT_COLOUR_COUNT) l->colour = index;
        } else {
            step->pass = MSG_ESCAPE;  // the byte is left for the next pass as ordinary text
            step->at = p;
        }
    } else {
        step->pass = MSG_BYTE;  // single-byte characters are never drawn
        p++;
    }
    if (l->count >= lineMax) {
        l->x = textX;
        l->y = Step(l->y, SCREEN_H);
        l->row++;
        l->count = 0;
    }
    l->p = p;
    return true;
}

void Msg_DrawText(void) {
    assert(msgText && "Msg_Wait sets the line before anything draws it");
    const unsigned char *end = reinterpret_cast<const unsigned char *>(revealPos);
    MsgLayout layout;
    Msg_LayoutBegin(&layout, msgText);
    MsgStep step;
    int mappedIndex = -1;
    Uint32 colour = 0;
    while ((revealing != 1 || layout.p < end) && Msg_LayoutNext(&layout, &step)) {
        if (step.pass != MSG_GLYPH) continue;
        if (step.colour != mappedIndex) {
            const TextColour &c = textColours[step.colour];
            colour = SDL_MapRGB(screen->format, c.r, c.g, c.b);
            mappedIndex = step.colour;
        }
        Font_DrawGlyph(screen, step.x, step.y, step.at[0], step.at[1], colour);
    }
}

void Msg_Reveal(void) {
    revealPos = msgText;
    revealing = 1;
    for (;;) {
        Msg_Redraw();
        Input_Poll();
        // Cancel and escape only look, so a held skip or escape still acts in the wait.
        if (Input_Held(BTN_CANCEL) || Input_Take(BTN_OK) || Input_Held(BTN_ESCAPE)) break;
        while (*revealPos != 0 && !IsLeadByte(static_cast<unsigned char>(*revealPos)))
            revealPos++;
        if (*revealPos == 0) break;
        if (revealPos[1] == 0) break;  // a lone lead byte: the reveal ends before it
        revealPos += 2;
    }
    revealPos = nullptr;
    revealing = 0;
}

// Frees the cover picture however its loop is left: normally by a button, but in test
// builds a fatal or stuck report unwinds through the loop as an exception.
namespace {
struct CoverPicture {
    Sprite *sprite;
    ~CoverPicture() { Sprite_Free(sprite, 1); }
};
}  // namespace

// Sound under the cover picture is paused however its loop is left.
namespace {
struct SilentCover {
    SilentCover() { Sound_Pause(); }
    ~SilentCover() { Sound_Resume(); }
};
}  // namespace

// Shows the cover picture until OK, cancel or escape; only the first of them is taken.
// Everything that plays falls silent meanwhile and goes on afterwards.
static void Msg_EscapeScreen(void) {
    {
        SilentCover silent;
        SDL_Surface *image = Res_LoadImageFile(ESCAPE_IMAGE);  // anew each time, never cached
        CoverPicture cover{Sprite_Create()};
        cover.sprite->surface = image;
        Video_Clear();
        Sprite_Draw(cover.sprite);
        Video_Flip();
        for (;;) {
            Input_Poll();
            if (Input_Take(BTN_OK) || Input_Take(BTN_CANCEL) || Input_Take(BTN_ESCAPE)) break;
            Pace_Idle();
        }
    }  // the picture is freed here, image and all
    Msg_Redraw();
}

// Runs the save / load / exit / cancel menu. Returns true when the wait must end.
static bool Msg_SystemMenu(void) {
    // Texts that the script added and had not offered yet are dropped; freed, not leaked.
    for (int i = 0; i < gameState.choiceCount && i < CHOICE_SLOTS; i++) {
        free(gameState.choiceSlots[i]);
        gameState.choiceSlots[i] = nullptr;
    }
    for (int i = 0; i < SYS_ITEMS; i++) gameState.choiceSlots[i] = Str_Dup(systemMenuItems[i]);
    gameState.choiceCount = SYS_ITEMS;
    gameState.vars[0] = -1;
    Choice_Run(1);

    switch (gameState.vars[0]) {
    case SYS_SAVE:
        SaveMenu_Run(0);  // saved there, or cancelled; a failure was shown and passed
        Msg_Redraw();
        return false;
    case SYS_LOAD: {
        const char *path = SaveMenu_Run(1);  // loaded there, or cancelled
        if (path[0] == 0) {
            Msg_Redraw();
            return false;
        }
        Stage_FreeAll();
        Stage_Restore();
        Sound_Restore();
        return true;  // Cmd_Run goes on at the loaded script position
    }
    case SYS_EXIT:
        leaveToTitle = 1;
        return true;
    default:  // the cancel row, or BTN_CANCEL (-1)
        Msg_Redraw();
        return false;
    }
}

void Msg_Wait(void) {
    msgHidden = 0;
    Msg_Reveal();
    Msg_Redraw();
    // The passes neither redraw nor pace unless a button asks for it; a pass that finds
    // nothing to do gives the processor away instead of spinning.
    for (;;) {
        Input_Poll();
        bool acted = false;
        if (Input_Take(BTN_ESCAPE)) {
            Msg_EscapeScreen();
            acted = true;
        }
        if (Input_Take(BTN_OK)) return;
        // Not taken: while it is held every line is skipped after two frames.
        if (Input_Held(BTN_CANCEL)) {
            Sound_StopVoice();  // skipping silences the line's voice
            return;
        }
        if (Input_Take(BTN_HIDE)) {
            msgHidden = 1 - msgHidden;
            Msg_Redraw();
            acted = true;
        }
        if (Input_Take(BTN_MENU)) {
            if (Msg_SystemMenu()) return;
            acted = true;
        }
        if (!acted) Pace_Idle();
    }
}
