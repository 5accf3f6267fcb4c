// The stage: slots, background, placement, what is recorded, and the rebuild from a save.
#include <string.h>

#include <string>

#include "engine/config.h"
#include "gfx/font.h"
#include "harness/harness.h"
#include "save/save.h"
#include "script/stage.h"
#include "ui/msg.h"

namespace {

// Checks the stage against two parallel states: the live sprites (slotSprites, bgSprite, the
// dialogue window) and the recorded values in gameState. The last argument of the setters decides
// whether a change is also recorded. Stage_FreeAll drops the sprites and leaves the record, and
// Stage_Restore builds sprites from the record, so a load must come before a restore. SetUp writes
// small bitmaps of known sizes, from which the expected positions on the 320x240 screen follow.
class StageTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Harness_WriteDebugGame();
        Harness_WriteBmp("qms/media/tall.bmp", 40, 100, 200, 0, 0);   // bottom-aligned at 140
        Harness_WriteBmp("qms/media/short.bmp", 50, 60, 0, 200, 0);   // bottom-aligned at 180
        Harness_WriteBmp("qms/media/odd.bmp", 101, 30, 0, 0, 200);
        Harness_WriteBmp("qms/media/even.bmp", 100, 30, 0, 0, 200);
        Harness_WriteBmp("qms/media/bg.bmp", 320, 240, 50, 50, 50);
        Harness_WriteBmp("qms/media/bg2.bmp", 160, 120, 90, 90, 90);
    }
};

TEST_F(StageTest, SlotIntoEmptySlotIsBottomAlignedAtColumnZero) {
    // A stale position makes the two states differ: the new sprite starts at column 0 while the
    // recorded 77 stays, and the recorded row 5 becomes 240 - 100 = 140.
    gameState.slotPos[2] = {77, 5};  // left from an earlier image of this slot
    Stage_SetSlot(2, "tall.bmp", 1);
    ASSERT_NE(nullptr, slotSprites[2]);
    EXPECT_EQ(0, slotSprites[2]->x);
    EXPECT_EQ(140, slotSprites[2]->y);
    EXPECT_STREQ("tall.bmp", gameState.slotImage[2]);
    EXPECT_EQ(77, gameState.slotPos[2].x) << "the recorded column is kept";
    EXPECT_EQ(140, gameState.slotPos[2].y);
}

TEST_F(StageTest, SlotIntoOccupiedSlotKeepsColumnAndRealigns) {
    Stage_SetSlot(2, "tall.bmp", 1);
    Stage_SetX(2, 30, 1);
    // Held to show that the swap changes the surface inside the same sprite. Column 30 survives,
    // while the row is worked out again as 240 - 60 = 180.
    Sprite *before = slotSprites[2];
    Stage_SetSlot(2, "short.bmp", 1);
    ASSERT_EQ(before, slotSprites[2]) << "the slot's record is reused";
    EXPECT_EQ(50, slotSprites[2]->surface->w);
    EXPECT_EQ(30, slotSprites[2]->x);
    EXPECT_EQ(180, slotSprites[2]->y);
    EXPECT_STREQ("short.bmp", gameState.slotImage[2]);
    EXPECT_EQ(30, gameState.slotPos[2].x);
    EXPECT_EQ(180, gameState.slotPos[2].y);
}

TEST_F(StageTest, WithoutRecordGameStateIsUntouched) {
    GameState before = gameState;
    Stage_SetSlot(3, "tall.bmp", 0);
    Stage_SetX(3, 9, 0);
    Stage_SetRatioX(3, 0.5, 0);
    Stage_SetBackground("bg.bmp", 0);
    ASSERT_NE(nullptr, slotSprites[3]);
    EXPECT_EQ(140, slotSprites[3]->y);
    // The ratio call replaced the 9 set before it: 320 * 0.5 - 40 / 2 = 140. That it equals the
    // row is chance.
    EXPECT_EQ(140, slotSprites[3]->x);
    EXPECT_NE(nullptr, bgSprite);
    // Comparing the whole structure also catches a write to a field this test does not name.
    EXPECT_EQ(0, memcmp(&before, &gameState, sizeof gameState));
}

// Indices 9 and -1 change neither the stage nor GameState, whatever the operation.
TEST_F(StageTest, IndexOutsideTheSlotsDoesNothing) {
    Stage_SetSlot(0, "tall.bmp", 1);
    GameState before = gameState;
    Sprite *slot0 = slotSprites[0];
    for (int index : {9, -1, SLOT_COUNT, -100}) {
        SCOPED_TRACE(testing::Message() << "index " << index);
        Stage_SetSlot(index, "short.bmp", 1);
        Stage_SetSlot(index, "~", 1);
        Stage_SetX(index, 11, 1);
        Stage_SetY(index, 22, 1);
        Stage_SetRatioX(index, 0.5, 1);
        EXPECT_EQ(0, memcmp(&before, &gameState, sizeof gameState));
        EXPECT_EQ(slot0, slotSprites[0]);
        EXPECT_EQ(0, slotSprites[0]->x);
        EXPECT_EQ(140, slotSprites[0]->y);
        // The other slots must stay empty too, which rules out an index being wrapped or clamped
        // into a valid slot.
        for (int i = 1; i < SLOT_COUNT; i++) EXPECT_EQ(nullptr, slotSprites[i]) << "slot " << i;
    }
}

TEST_F(StageTest, NoImageNamesEmptyTheSlotAndKeepItsPosition) {
    const char *names[] = {"~", "", nullptr};
    for (const char *name : names) {
        SCOPED_TRACE(testing::Message() << "name " << (name ? std::string("\"") + name + "\"" : "none"));
        // Refills the slot on every pass, so each of the three names has an image to remove.
        Stage_SetSlot(4, "tall.bmp", 1);
        Stage_SetX(4, 12, 1);
        Stage_SetSlot(4, name, 1);
        EXPECT_EQ(nullptr, slotSprites[4]);
        EXPECT_STREQ("", gameState.slotImage[4]);
        EXPECT_EQ(12, gameState.slotPos[4].x);
        EXPECT_EQ(140, gameState.slotPos[4].y);
    }
}

TEST_F(StageTest, MovesOfAnEmptySlotAreIgnored) {
    gameState.slotPos[5] = {3, 4};
    GameState before = gameState;
    Stage_SetX(5, 100, 1);
    Stage_SetY(5, 100, 1);
    Stage_SetRatioX(5, 0.5, 1);
    EXPECT_EQ(nullptr, slotSprites[5]);
    EXPECT_EQ(0, memcmp(&before, &gameState, sizeof gameState));
}

// Column = 320 * fraction truncated toward zero, minus half the width truncated.
TEST_F(StageTest, RatioCentresOnAFractionOfTheScreen) {
    // For "odd.bmp", 101 wide, half the width is 50. At 0.3333 the column is 106.656, cut to 106,
    // less 50 = 56; at -0.3333 it is -106 - 50 = -156, where rounding down would give -157.
    struct Case {
        const char *image;
        double fraction;
        int32_t x;
    } cases[] = {
        {"odd.bmp", 0.5, 110},     {"odd.bmp", 0.3333, 56},  {"odd.bmp", 0.0, -50},
        {"odd.bmp", 1.0, 270},     {"odd.bmp", -0.3333, -156}, {"even.bmp", 0.5, 110},
        {"even.bmp", 0.0031, -50},  // 0.992 truncates to 0
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.image << " at " << c.fraction);
        // Slot 1 stays occupied between cases and keeps its old column, but the ratio call sets an
        // absolute column, so no case depends on the one before.
        Stage_SetSlot(1, c.image, 1);
        Stage_SetRatioX(1, c.fraction, 1);
        EXPECT_EQ(c.x, slotSprites[1]->x);
        EXPECT_EQ(c.x, gameState.slotPos[1].x);
        EXPECT_EQ(210, gameState.slotPos[1].y);
    }
}

TEST_F(StageTest, HugeRatioIsHeldToTheIntegerRange) {
    Stage_SetSlot(1, "odd.bmp", 1);
    Stage_SetRatioX(1, 1e300, 1);
    // The product is held to INT32_MAX before half the width, 50, is taken off. At the other end
    // the subtraction would leave the range, so the result stays at INT32_MIN.
    EXPECT_EQ(INT32_MAX - 50, slotSprites[1]->x);
    Stage_SetRatioX(1, -1e300, 1);
    EXPECT_EQ(INT32_MIN, slotSprites[1]->x);
}

TEST_F(StageTest, BackgroundIsReplacedAndRemoved) {
    Stage_SetBackground("bg.bmp", 1);
    ASSERT_NE(nullptr, bgSprite);
    EXPECT_EQ(320, bgSprite->surface->w);
    EXPECT_EQ(0, bgSprite->x);
    EXPECT_EQ(0, bgSprite->y);
    EXPECT_STREQ("bg.bmp", gameState.bgName);
    Stage_SetBackground("bg2.bmp", 1);
    ASSERT_NE(nullptr, bgSprite);
    // The surface keeps the image's own width of 160 and is not stretched to the screen.
    EXPECT_EQ(160, bgSprite->surface->w);
    EXPECT_STREQ("bg2.bmp", gameState.bgName);
    Stage_SetBackground("~", 1);
    EXPECT_EQ(nullptr, bgSprite);
    EXPECT_STREQ("", gameState.bgName);
}

// 127 bytes fit bgName and slotImage; 128 are refused before anything changes.
TEST_F(StageTest, NamesOverTheFieldAreRefused) {
    // RES_NAME_MAX counts the terminating zero, so the longest name is one byte shorter.
    std::string fits(RES_NAME_MAX - 1, 'n');
    Harness_WriteBmp("qms/media/" + fits, 10, 10, 1, 2, 3);
    Stage_SetSlot(6, fits.c_str(), 1);
    EXPECT_EQ(fits, gameState.slotImage[6]);
    Stage_SetBackground(fits.c_str(), 1);
    EXPECT_EQ(fits, gameState.bgName);

    std::string tooLong(RES_NAME_MAX, 'n');
    try {
        Stage_SetSlot(7, tooLong.c_str(), 1);
        FAIL() << "a 128-byte slot image name was accepted";
    } catch (const FatalError &e) {
        EXPECT_STREQ("slot image name too long: 128 bytes, limit 127", e.what());
    }
    // The refusal must leave no trace: neither a sprite nor a cut name in slot 7, and below, the
    // earlier background name still recorded.
    EXPECT_EQ(nullptr, slotSprites[7]);
    EXPECT_STREQ("", gameState.slotImage[7]);
    try {
        Stage_SetBackground(tooLong.c_str(), 1);
        FAIL() << "a 128-byte background name was accepted";
    } catch (const FatalError &e) {
        EXPECT_STREQ("background image name too long: 128 bytes, limit 127", e.what());
    }
    EXPECT_EQ(fits, gameState.bgName);
}

TEST_F(StageTest, RestorePlacesTheDialogueWindow) {
    // Both values are set to show how Restore treats them: nameX is used as the name box's column,
    // while revealing is reset to 0.
    nameX = 8;
    revealing = 1;
    Stage_Restore();
    ASSERT_NE(nullptr, msgWindow);
    ASSERT_NE(nullptr, nameBox);
    // (320 - 300) / 2 = 10 and 240 - 60 = 180; the name box then sits at 180 - 20 = 160.
    EXPECT_EQ(10, msgWindow->x);  // 300x60 centred at the bottom
    EXPECT_EQ(180, msgWindow->y);
    EXPECT_EQ(8, nameBox->x);  // 20 high, on top of the window
    EXPECT_EQ(160, nameBox->y);
    EXPECT_EQ(0, nameShown);
    EXPECT_EQ(30, nameOffsetX) << "an empty name is centred in the 60-wide box";
    EXPECT_EQ(0, revealing);
    EXPECT_EQ(nullptr, bgSprite);
    for (int i = 0; i < SLOT_COUNT; i++) EXPECT_EQ(nullptr, slotSprites[i]) << "slot " << i;
}

TEST_F(StageTest, RestoreCentresASpeakerName) {
    strcpy(gameState.speakerName, "\xc0\xee\xcb\xc4" /* 李四 */);
    Stage_Restore();
    EXPECT_EQ(1, nameShown);
    // Measures the text instead of using a fixed number, so the check holds for whatever width the
    // font gives.
    EXPECT_EQ((60 - Font_TextWidth(gameState.speakerName)) / 2, nameOffsetX);
}

TEST_F(StageTest, FreeAllEmptiesEverythingAndKeepsGameState) {
    Stage_Restore();
    Stage_SetBackground("bg.bmp", 1);
    Stage_SetSlot(0, "tall.bmp", 1);
    Stage_SetSlot(8, "short.bmp", 1);
    // Taken after the stage is filled, so the names in it are not empty and a FreeAll that cleared
    // them would be noticed.
    GameState before = gameState;
    Stage_FreeAll();
    EXPECT_EQ(nullptr, bgSprite);
    for (int i = 0; i < SLOT_COUNT; i++) EXPECT_EQ(nullptr, slotSprites[i]) << "slot " << i;
    EXPECT_EQ(nullptr, msgWindow);
    EXPECT_EQ(nullptr, nameBox);
    EXPECT_EQ(0, memcmp(&before, &gameState, sizeof gameState));
}

// A stage recorded, saved, reset by a new game and loaded back comes back with its
// recorded rows, not the bottom alignment.
TEST_F(StageTest, RestoreAfterSaveAndLoadUsesTheRecordedRows) {
    Harness_WriteFile("qms/media/main.qms", "\xb0\xa1 !");  // a save stands before a line
    Save_NewGame();
    Stage_Restore();
    Stage_SetBackground("bg.bmp", 1);
    Stage_SetSlot(0, "tall.bmp", 1);
    Stage_SetX(0, 25, 1);
    // Row 17 is far from the bottom-aligned 140, so a restore that aligned the image again would
    // fail below.
    Stage_SetY(0, 17, 1);
    Stage_SetSlot(3, "short.bmp", 1);
    // Leaves a recorded position with an empty image name; the restore must go by the name and
    // keep slot 3 empty.
    Stage_SetSlot(3, "~", 1);
    Stage_SetSlot(8, "odd.bmp", 1);
    Stage_SetRatioX(8, 0.75, 1);
    Save_Write("qms/save/0.qmd");
    // Drops the sprites and then resets the record, so what is checked after the load can come
    // from the save file alone.
    Stage_FreeAll();
    Save_NewGame();
    EXPECT_STREQ("", gameState.slotImage[0]);

    // The load fills gameState and the restore turns it into sprites, so the order of these two
    // calls matters.
    Save_Load("qms/save/0.qmd");
    Stage_Restore();
    ASSERT_NE(nullptr, bgSprite);
    EXPECT_EQ(320, bgSprite->surface->w);
    ASSERT_NE(nullptr, slotSprites[0]);
    EXPECT_EQ(40, slotSprites[0]->surface->w);
    EXPECT_EQ(25, slotSprites[0]->x);
    EXPECT_EQ(17, slotSprites[0]->y);
    EXPECT_EQ(nullptr, slotSprites[3]);
    ASSERT_NE(nullptr, slotSprites[8]);
    // 320 * 0.75 = 240, less half of 101 cut to 50, gives column 190.
    EXPECT_EQ(240 - 50, slotSprites[8]->x);
    EXPECT_EQ(210, slotSprites[8]->y);
    for (int i : {1, 2, 4, 5, 6, 7}) EXPECT_EQ(nullptr, slotSprites[i]) << "slot " << i;
}

}  // namespace
