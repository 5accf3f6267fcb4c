// Inputs found by fuzzing and by hand that once made the engine misbehave, replayed
// through the code that failed on them. Most are undefined behaviour that only the
// sanitizer build sees (where it ends the test); each also checks what must be seen.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/config.h"
#include "gfx/font.h"
#include "harness/harness.h"
#include "platform/sys.h"
#include "platform/video.h"
#include "res/pkg.h"
#include "res/res.h"
#include "save/save.h"
#include "script/stage.h"
#include "ui/msg.h"
#include "ui/title.h"

namespace {

const char *const LINE = "\xb0\xa1\xb0\xa2\\n\xb0\xa3";  // 啊阿\n埃

class RegressionTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Harness_WriteDebugGame();
        Harness_WriteBmp("qms/media/ch.bmp", 40, 100, 200, 0, 0);
    }
    // The screen after `draw`, as raw pixels.
    static std::vector<Uint32> Picture(const std::function<void()> &draw) {
        Video_Clear();
        draw();
        std::vector<Uint32> pixels;
        for (int y = 0; y < SCREEN_H; y++)
            for (int x = 0; x < SCREEN_W; x++) pixels.push_back(Harness_Pixel(screen, x, y));
        return pixels;
    }
};

// A placement at the edge of the int32 range is as far off the screen as any other
// far value: the arithmetic that moves from it must neither overflow (undefined, which
// the sanitizer build reports) nor wrap round onto the screen. Each case draws with the
// extreme value and with a moderate off-screen one, and the pictures must agree.
//   font.cpp Font_BlitBits: x + 8 * j + 8 - bit with x near INT32_MAX (via textX or ttx)
//   font.cpp Font_DrawText: x += 13 near INT32_MAX
//   msg.cpp Msg_DrawText: x += 14, y += 14 near INT32_MAX (textX, textY)
//   msg.cpp Msg_Redraw: nameBox->x + nameOffsetX with nameX near INT32_MAX
//   title.cpp Title_Draw: ttx + i * ttw, tty + i * tth (2 * INT32_MIN wraps to 0)
//   video.cpp Video_Blit: a position cut to 16 bits (65536 lands on column 0)
TEST_F(RegressionTest, ExtremePlacementsStayOffTheScreen) {
    struct Case {
        const char *what;
        int32_t *setting;
        int32_t extreme, moderate;
        int screen;  // 0 dialogue text, 1 dialogue window with name, 2 title, 3 slot x, 4 slot y
    } cases[] = {
        {"textX max", &textX, INT32_MAX, 1000, 0},
        {"textX near max", &textX, INT32_MAX - 20, 1000, 0},
        {"textY max", &textY, INT32_MAX, 1000, 0},
        {"textY near max", &textY, INT32_MAX - 13, 1000, 0},
        {"nameX max", &nameX, INT32_MAX, 1000, 1},
        {"nameX 65536", &nameX, 65536, 1000, 1},
        {"ttx max", &ttx, INT32_MAX, 1000, 2},
        {"ttw max", &ttw, INT32_MAX, 1000, 2},
        {"ttw min", &ttw, INT32_MIN, -1000, 2},
        {"tth min", &tth, INT32_MIN, -1000, 2},
        {"tty max", &tty, INT32_MAX, 1000, 2},
        {"slot x 65536", nullptr, 65536, 1000, 3},
        {"slot x min", nullptr, INT32_MIN, -1000, 3},
        {"slot y 65536", nullptr, 65536, 1000, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t saved = c.setting ? *c.setting : 0;
        auto draw = [&c](int32_t value) {
            if (c.setting) *c.setting = value;
            return Picture([&c, value] {
                switch (c.screen) {
                case 0:
                    msgText = LINE;
                    Msg_DrawText();
                    break;
                case 1:
                    Stage_Restore();
                    Str_Copy(gameState.speakerName, sizeof gameState.speakerName, "AB", "name");
                    nameShown = 1;
                    msgText = LINE;
                    Msg_Redraw();
                    Stage_FreeAll();
                    break;
                case 2:
                    titleCursor = 2;  // the last item in white: black would not show
                    Title_Draw();
                    break;
                default:
                    Stage_SetSlot(0, "ch.bmp", 0);
                    if (c.screen == 3) Stage_SetX(0, value, 0);
                    else Stage_SetY(0, value, 0);
                    Sprite_Draw(slotSprites[0]);
                    Stage_SetSlot(0, nullptr, 0);
                    break;
                }
            });
        };
        const std::vector<Uint32> moderate = draw(c.moderate);
        const std::vector<Uint32> extreme = draw(c.extreme);
        size_t differ = 0;
        for (size_t i = 0; i < moderate.size(); i++) differ += moderate[i] != extreme[i];
        EXPECT_EQ(0u, differ) << "pixels that differ from the picture at " << c.moderate;
        if (c.setting) *c.setting = saved;
    }
}

// A picture's header names its size, and the decoders allocate and clear a surface of
// that size before they read a pixel: a 54-byte BMP header claiming 30000x30000 made
// the engine take 2.7 GB (libFuzzer: out-of-memory, malloc(2700000040), in
// SDL_LoadBMP_RW from Res_LoadImage), and a 287-byte JPEG claiming 8000x8000 decoded
// to a 192 MB picture. Sides above 4096 are now refused before decoding.
TEST_F(RegressionTest, HugePictureHeadersAreRefusedBeforeDecoding) {
    // A real picture of each kind, whose header is then made to claim another size.
    Harness_WriteBmp("qms/media/small.bmp", 4, 2, 0, 0, 255);
    ASSERT_EQ(0, system("convert -size 16x8 xc:red -quality 50 jpg:qms/media/small.jpg"));
    const std::string bmp = Harness_ReadFile("qms/media/small.bmp");
    const std::string jpg = Harness_ReadFile("qms/media/small.jpg");
    auto withBmpSize = [&bmp](int32_t w, int32_t h) {
        std::string b = bmp;
        for (int i = 0; i < 4; i++) {
            b[18 + i] = (char)(w >> (8 * i));
            b[22 + i] = (char)(h >> (8 * i));
        }
        return b;
    };
    auto withJpegSize = [&jpg](int w, int h) {
        std::string j = jpg;
        size_t sof = j.find("\xff\xc0");
        j[sof + 5] = (char)(h >> 8);
        j[sof + 6] = (char)h;
        j[sof + 7] = (char)(w >> 8);
        j[sof + 8] = (char)w;
        return j;
    };
    ASSERT_NE(std::string::npos, jpg.find("\xff\xc0"));
    const struct {
        const char *name;
        std::string bytes;
        bool refused;
    } cases[] = {
        {"wide.bmp", withBmpSize(30000, 30000), true},
        {"tall.bmp", withBmpSize(4, 4097), true},
        {"topdown.bmp", withBmpSize(4, -16384), true},
        {"edge.bmp", withBmpSize(4097, 1), true},
        {"big.jpg", withJpegSize(8000, 8000), true},
        {"wide.jpg", withJpegSize(4097, 8), true},
        {"limit.jpg", withJpegSize(4096, 8), false},  // decodes (rows it lacks come out grey)
    };
    for (const auto &c : cases) Harness_WriteFile(std::string("qms/media/") + c.name, c.bytes);
    std::string names;
    for (const auto &c : cases) names += std::string(" ") + c.name;
    ASSERT_EQ(0, system(("tar --format=ustar -C qms/media -cf qms/game.qmp" + names).c_str()));

    for (int mode : {1, 0}) {
        debug = mode;
        if (mode == 0) Pkg_Open("qms/game.qmp");
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (mode ? " (debug)" : " (package)"));
            std::string report;
            SDL_Surface *image = nullptr;
            try {
                image = Res_LoadImage(c.name);
            } catch (const FatalError &e) {
                report = e.what();
            }
            const std::string shown = mode ? std::string("(path):qms/media/") + c.name : c.name;
            if (c.refused) {
                EXPECT_EQ("image too large:" + shown + " (limit 4096 pixels a side)", report);
            } else {
                EXPECT_EQ("", report);
                EXPECT_NE(nullptr, image);
            }
            SDL_FreeSurface(image);
        }
    }
    Pkg_Close();
    debug = 0;
}

}  // namespace
