// Sprites: the plain blit, the rotozoom path's placement and its temporary surface.
#include <dlfcn.h>  // dlsym, RTLD_NEXT
#include <SDL/SDL_rotozoom.h>

#include <set>

#include "gfx/sprite.h"
#include "harness/harness.h"
#include "platform/video.h"

// Surfaces made through SDL_CreateRGBSurface (SDL_gfx makes its copies that way) are
// tracked by interposing the two SDL entry points, so a test can count what is alive.
static std::set<SDL_Surface *> liveSurfaces;
static int surfacesMade;

extern "C" SDL_Surface *SDL_CreateRGBSurface(Uint32 flags, int width, int height, int depth,
                                             Uint32 rmask, Uint32 gmask, Uint32 bmask,
                                             Uint32 amask) {
    typedef SDL_Surface *(*Create)(Uint32, int, int, int, Uint32, Uint32, Uint32, Uint32);
    static Create real = (Create)dlsym(RTLD_NEXT, "SDL_CreateRGBSurface");
    SDL_Surface *s = real(flags, width, height, depth, rmask, gmask, bmask, amask);
    if (s) {
        liveSurfaces.insert(s);
        surfacesMade++;
    }
    return s;
}

extern "C" void SDL_FreeSurface(SDL_Surface *surface) {
    typedef void (*Free)(SDL_Surface *);
    static Free real = (Free)dlsym(RTLD_NEXT, "SDL_FreeSurface");
    if (surface && surface->refcount <= 1) liveSurfaces.erase(surface);
    real(surface);
}

namespace {

class SpriteTest : public EngineTest {
protected:
    // A surface in the screen's format with a distinct raw value in every pixel.
    SDL_Surface *Pattern(int w, int h) {
        SDL_PixelFormat *f = screen->format;
        SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, f->BitsPerPixel, f->Rmask,
                                              f->Gmask, f->Bmask, f->Amask);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) Video_PutPixel(s, x, y, (Uint32)(1 + x * 37 + y * 1031) & 0xFFFF);
        return s;
    }
    SDL_Surface *Solid(int w, int h) {
        SDL_PixelFormat *f = screen->format;
        SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, f->BitsPerPixel, f->Rmask,
                                              f->Gmask, f->Bmask, f->Amask);
        SDL_FillRect(s, nullptr, colWhite);
        return s;
    }
    // Bounding box of the pixels that are not black.
    SDL_Rect Footprint() {
        int minX = SCREEN_W, minY = SCREEN_H, maxX = -1, maxY = -1;
        for (int y = 0; y < SCREEN_H; y++)
            for (int x = 0; x < SCREEN_W; x++)
                if (Harness_Pixel(screen, x, y) != colBlack) {
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                    minY = std::min(minY, y);
                    maxY = std::max(maxY, y);
                }
        SDL_Rect r;
        r.x = (Sint16)minX;
        r.y = (Sint16)minY;
        r.w = (Uint16)(maxX - minX + 1);
        r.h = (Uint16)(maxY - minY + 1);
        return r;
    }
    int CountNotBlack() {
        int n = 0;
        for (int y = 0; y < SCREEN_H; y++)
            for (int x = 0; x < SCREEN_W; x++) n += Harness_Pixel(screen, x, y) != colBlack;
        return n;
    }
};

// The plain path copies the image pixel for pixel, clipped at every screen edge.
TEST_F(SpriteTest, PlainPathIsPixelExactAndClipped) {
    struct Case {
        int x, y;
    } cases[] = {{0, 0}, {-10, -10}, {310, 235}, {-25, 100}};
    SDL_Surface *image = Pattern(20, 12);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "at (" << c.x << ", " << c.y << ")");
        Sprite *sprite = Sprite_Create();
        sprite->surface = image;
        sprite->x = c.x;
        sprite->y = c.y;
        Video_Clear();
        Sprite_Draw(sprite);
        int wrong = 0;
        for (int y = 0; y < SCREEN_H; y++)
            for (int x = 0; x < SCREEN_W; x++) {
                int sx = x - c.x, sy = y - c.y;
                bool inside = sx >= 0 && sx < image->w && sy >= 0 && sy < image->h;
                Uint32 want = inside ? Harness_Pixel(image, sx, sy) : colBlack;
                Uint32 got = Harness_Pixel(screen, x, y);
                if (got != want && wrong++ == 0)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << "): expected " << want
                                  << ", got " << got;
            }
        EXPECT_EQ(0, wrong) << "wrong pixels";
        Sprite_Free(sprite, 0);
    }
    SDL_FreeSurface(image);
}

TEST_F(SpriteTest, LoadedRecordHasDefaultsAndDrawsAtOrigin) {
    Harness_WriteDebugGame();
    Harness_WriteBmp("qms/media/a.bmp", 30, 20, 255, 255, 255);
    Sprite *sprite = Sprite_Load("a.bmp");
    ASSERT_NE(nullptr, sprite->surface);
    EXPECT_EQ(30, sprite->surface->w);
    EXPECT_EQ(20, sprite->surface->h);
    EXPECT_EQ(0, sprite->x);
    EXPECT_EQ(0, sprite->y);
    EXPECT_EQ(1.0, sprite->zoomX);
    EXPECT_EQ(1.0, sprite->zoomY);
    EXPECT_EQ(0, sprite->angle);
    EXPECT_EQ(1, sprite->visible);
    Video_Clear();
    Sprite_Draw(sprite);
    SDL_Rect r = Footprint();
    EXPECT_EQ(0, r.x);
    EXPECT_EQ(0, r.y);
    EXPECT_EQ(30, r.w);
    EXPECT_EQ(20, r.h);
    Sprite_Free(sprite, 1);
}

TEST_F(SpriteTest, NothingIsDrawnForNoneHiddenOrImageless) {
    SDL_Surface *image = Solid(10, 10);
    Sprite *hidden = Sprite_Create();
    hidden->surface = image;
    hidden->visible = 0;
    Sprite *imageless = Sprite_Create();
    const Sprite *cases[] = {nullptr, hidden, imageless};
    for (const Sprite *s : cases) {
        Video_Clear();
        Sprite_Draw(s);
        EXPECT_EQ(0, CountNotBlack()) << "sprite " << (const void *)s;
    }
    Sprite_Free(hidden, 1);
    Sprite_Free(imageless, 1);  // no surface: only the record goes
    Sprite_Free(nullptr, 1);
}

// The surface is owned by the test with an extra reference, so whether Sprite_Free
// released it shows in the reference count without touching freed memory.
TEST_F(SpriteTest, FreeReleasesTheImageOnlyWhenAsked) {
    SDL_Surface *image = Solid(4, 4);
    image->refcount = 2;
    Sprite *keep = Sprite_Create();
    keep->surface = image;
    Sprite_Free(keep, 0);
    EXPECT_EQ(2, image->refcount) << "freeSurface 0 must leave the image alone";
    Sprite *drop = Sprite_Create();
    drop->surface = image;
    Sprite_Free(drop, 1);
    EXPECT_EQ(1, image->refcount) << "freeSurface 1 must free the image once";
    SDL_FreeSurface(image);
}

// Any angle or zoom other than exactly 0 and 1.0 takes the rotozoom path, which makes a
// temporary surface and frees it again within the call; the plain path makes none.
TEST_F(SpriteTest, TransformedPathIsChosenExactlyAndLeavesNoSurface) {
    struct Case {
        int32_t angle;
        double zoomX, zoomY;
        bool transformed;
    } cases[] = {
        {0, 1.0, 1.0, false},      {0, 1.0000001, 1.0, true}, {0, 1.0, 0.5, true},
        {90, 1.0, 1.0, true},      {360, 1.0, 1.0, true},     {-30, 2.0, 2.0, true},
    };
    SDL_Surface *image = Pattern(40, 30);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "angle " << c.angle << " zoom " << c.zoomX << " x "
                                        << c.zoomY);
        Sprite *sprite = Sprite_Create();
        sprite->surface = image;
        sprite->x = 100;
        sprite->y = 80;
        sprite->angle = c.angle;
        sprite->zoomX = c.zoomX;
        sprite->zoomY = c.zoomY;
        size_t liveBefore = liveSurfaces.size();
        int madeBefore = surfacesMade;
        Video_Clear();
        Sprite_Draw(sprite);
        EXPECT_EQ(c.transformed, surfacesMade > madeBefore) << "surfaces made: "
                                                            << surfacesMade - madeBefore;
        EXPECT_EQ(liveBefore, liveSurfaces.size()) << "surfaces left alive by the draw";
        EXPECT_GT(CountNotBlack(), 0);
        Sprite_Free(sprite, 0);
    }
    SDL_FreeSurface(image);
}

// A zoom that shrinks. SDL_gfx reports 52x22 for a 101x41 image at 0.51 but returns a
// 52x21 copy: placement uses the reported size, and each negative odd difference is
// halved toward zero: x - (52 - 101) / 2 = x + 24, y - (22 - 41) / 2 = y + 9.
TEST_F(SpriteTest, ShrunkImageKeepsItsCentre) {
    int w = 0, h = 0;
    rotozoomSurfaceSizeXY(101, 41, 0.0, 0.51, 0.51, &w, &h);
    ASSERT_EQ(52, w) << "SDL_gfx's reported width";
    ASSERT_EQ(22, h) << "SDL_gfx's reported height";
    SDL_Surface *image = Solid(101, 41);
    Sprite *sprite = Sprite_Create();
    sprite->surface = image;
    sprite->x = 50;
    sprite->y = 60;
    sprite->zoomX = 0.51;
    sprite->zoomY = 0.51;
    Video_Clear();
    Sprite_Draw(sprite);
    SDL_Rect r = Footprint();
    EXPECT_EQ(50 + 24, r.x);
    EXPECT_EQ(60 + 9, r.y);
    EXPECT_EQ(52, r.w) << "width of the returned copy";
    EXPECT_EQ(21, r.h) << "height of the returned copy";
    Sprite_Free(sprite, 1);
}

// A quarter turn turns a 20x10 image about its centre (110, 105): the result stands
// above the plain image's top and leaves its left end empty.
TEST_F(SpriteTest, RotationTurnsAboutTheCentre) {
    SDL_Surface *image = Solid(20, 10);
    Sprite *sprite = Sprite_Create();
    sprite->surface = image;
    sprite->x = 100;
    sprite->y = 100;
    sprite->angle = 90;
    Video_Clear();
    Sprite_Draw(sprite);
    EXPECT_NE(colBlack, Harness_Pixel(screen, 110, 97)) << "above the plain top";
    EXPECT_NE(colBlack, Harness_Pixel(screen, 110, 112)) << "below the plain bottom";
    EXPECT_EQ(colBlack, Harness_Pixel(screen, 101, 105)) << "plain left end";
    EXPECT_EQ(colBlack, Harness_Pixel(screen, 118, 105)) << "plain right end";
    SDL_Rect r = Footprint();
    EXPECT_NEAR(110, r.x + r.w / 2, 1);
    EXPECT_NEAR(105, r.y + r.h / 2, 1);
    Sprite_Free(sprite, 1);
}

}  // namespace
