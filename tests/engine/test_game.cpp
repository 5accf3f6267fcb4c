// The main loop between the title and play, driven as a player would.
#include "engine/game.h"
#include "harness/harness.h"
#include "platform/video.h"
#include "save/save.h"

class GameTest : public EngineTest {};

// Title items are drawn with the synthetic font's solid blocks: at the default settings
// item i's first glyph covers columns 226 + 5i to 237 + 5i and rows 136 + 14i to 147 + 14i.
static Uint32 ItemColour(SDL_Surface *shot, int item) {
    return Harness_Pixel(shot, 227 + 5 * item, 140 + 14 * item);
}

TEST_F(GameTest, CancelledLoadReturnsToTheLoadItemAndAPlayEndsAtTheTitle) {
    Harness_WriteDebugGame();
    Harness_WriteFile("qms/media/main.qms", "!");
    Harness_Tap(3, SDLK_s);   // to the load item
    Harness_Tap(5, SDLK_z);   // the slot screen
    Harness_Tap(8, SDLK_x);   // cancel it
    Harness_Capture(12);      // the title again
    Harness_Tap(14, SDLK_w);  // to the new-game item
    Harness_Tap(16, SDLK_z);  // a play that ends at once
    Harness_Capture(20);
    Harness_Tap(22, SDLK_w);  // from new game up to exit
    Harness_Tap(24, SDLK_z);
    EXPECT_EQ(0, Game_Main(0, nullptr));

    SDL_Surface *afterCancel = Harness_Shot(12);
    ASSERT_NE(nullptr, afterCancel);
    EXPECT_EQ(colBlack, ItemColour(afterCancel, 0));
    EXPECT_EQ(colWhite, ItemColour(afterCancel, 1)) << "the cursor stays on the load item";
    SDL_Surface *afterPlay = Harness_Shot(20);
    ASSERT_NE(nullptr, afterPlay);
    EXPECT_EQ(colWhite, ItemColour(afterPlay, 0)) << "the cursor is on the item that began the play";
    EXPECT_EQ(colBlack, ItemColour(afterPlay, 1));
}

TEST_F(GameTest, AfterALoadedGameEndsTheCursorIsOnTheLoadItem) {
    Harness_WriteDebugGame();
    Harness_WriteFile("qms/media/main.qms", "\xb0\xa1 !");  // 啊: one line, then the end
    Save_NewGame();
    Save_Write("qms/save/0.qmd");  // a save standing at that line, as one made while it waits
    Harness_Tap(3, SDLK_s);   // to the load item
    Harness_Tap(5, SDLK_z);   // the slot screen
    Harness_Tap(8, SDLK_z);   // slot 1: the line again
    Harness_Capture(10);
    Harness_Tap(11, SDLK_z);  // past it: the play ends
    Harness_Capture(16);      // the title again
    Harness_Tap(18, SDLK_s);  // from load down to exit
    Harness_Tap(20, SDLK_z);
    EXPECT_EQ(0, Game_Main(0, nullptr));

    SDL_Surface *line = Harness_Shot(10);
    ASSERT_NE(nullptr, line);
    EXPECT_EQ(Harness_Rgb(0, 0, 128), Harness_Pixel(line, 15, 230)) << "the loaded line waits";
    SDL_Surface *afterPlay = Harness_Shot(16);
    ASSERT_NE(nullptr, afterPlay);
    EXPECT_EQ(colBlack, ItemColour(afterPlay, 0));
    EXPECT_EQ(colWhite, ItemColour(afterPlay, 1)) << "the cursor is on the item that began the play";
}
