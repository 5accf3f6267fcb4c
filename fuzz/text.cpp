// Text layout and drawing over arbitrary bytes, with the synthetic font of
// FuzzEngine_Init (a pattern per cell, the table's last row missing).
//
// Input: a 6-byte head (textX and textY as int16, lineMax as int8, bit 0 of a flags
// byte shows the name box), then
// the text. The text is measured and drawn on one line with Font_TextWidth and
// Font_DrawText, drawn as the speaker name, laid out whole by Msg_DrawText, and
// revealed by Msg_Reveal with no key pressed, one frame per character (so the layout
// runs at every partial length too).
#include <stdlib.h>
#include <string.h>

#include "engine/config.h"
#include "harness/fuzz_engine.h"
#include "gfx/font.h"
#include "platform/video.h"
#include "save/save.h"
#include "script/stage.h"
#include "ui/msg.h"

constexpr size_t HEAD = 6;
constexpr size_t MAX_TEXT = 512;  // one reveal frame per character: keep runs short

static char text[MAX_TEXT + 1];
static size_t textLength;
static int lineX;
static int lineY;
static int nameFlag;

static int16_t Get16(const uint8_t *p) { return (int16_t)(p[0] | p[1] << 8); }

static void Draw(void) {
    int width = Font_TextWidth(text);
    // Every byte advances by 12 or 13, except a lone lead byte at the end.
    if (width < 0 || (size_t)width > 13 * textLength)
        FuzzEngine_Fail("width %d for %zu bytes", width, textLength);
    Font_DrawText(screen, lineX, lineY, text, colWhite);

    Stage_Restore();
    size_t nameLength = textLength < SPEAKER_MAX - 1 ? textLength : SPEAKER_MAX - 1;
    memcpy(gameState.speakerName, text, nameLength);
    gameState.speakerName[nameLength] = 0;
    nameShown = nameFlag;
    nameOffsetX = (nameBox->surface->w - Font_TextWidth(gameState.speakerName)) / 2;

    msgText = text;
    revealing = 0;
    Msg_DrawText();
    Msg_Reveal();
    if (revealing != 0 || revealPos != nullptr) FuzzEngine_Fail("reveal state left set");
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    FuzzEngine_Init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < HEAD) return 0;
    textX = Get16(data);
    textY = Get16(data + 2);
    lineMax = (int8_t)data[4];
    lineX = textX;
    lineY = textY;
    nameFlag = data[5] & 1;
    textLength = size - HEAD < MAX_TEXT ? size - HEAD : MAX_TEXT;
    memcpy(text, data + HEAD, textLength);
    text[textLength] = 0;
    textLength = strlen(text);

    FuzzEngine_SetPlayer(nullptr, 0, 0);
    FuzzEngine_SetBudget(MAX_TEXT + 10, 0);
    FuzzEngine_Run(Draw, nullptr, 0);
    FuzzEngine_Reset();
    return 0;
}
