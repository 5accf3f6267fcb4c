// quillmere-font: builds the engine's HZK12 font file from a 12-pixel font FreeType reads.
//
//   quillmere-font [FONT] OUT.hzk
//
// FONT defaults to Debian's xfonts-wqy WenQuanYi bitmap song (12 px), plain or gzipped.
// OUT holds one 24-byte glyph for every cell of the 94x94 GB2312 table, row by row from
// (0xA1, 0xA1): 12 rows of 2 bytes, bit 7 of the first byte the leftmost pixel, bits 3..0
// of the second byte always clear. Each cell is mapped to Unicode with iconv; cells that
// are not GB2312 characters, and characters the font lacks, stay blank. Every glyph is
// placed by its bearings on one shared baseline, so mixed text lines up; the baseline row
// is the one that keeps the most glyphs whole (see ChooseBaseline). Exit status: 0 done,
// 1 a failure (reported on stderr), 2 wrong usage.
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/cli.h"  // Cli_Parse: the command line every Quillmere program shares
#include "hzk.h"         // Hzk_FromFace: the table itself
#include "output.h"      // Output_WriteFile: the font through a temporary file

#define DEFAULT_FONT "/usr/share/fonts/X11/misc/wenquanyi_9pt.pcf"  // a macro: spliced into the help text

[[noreturn]] static void Fail(const char *format, ...) __attribute__((format(printf, 1, 2)));

static void Fail(const char *format, ...)
{
    fputs("quillmere-font: ", stderr);
    va_list ap;
    va_start(ap, format);
    vfprintf(stderr, format, ap);  // NOLINT(clang-analyzer-valist.Uninitialized): va_start is just above
    va_end(ap);
    fputc('\n', stderr);
    exit(1);
}

static bool FileExists(const std::string &path)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (f) {
        fclose(f);
    }
    return f != nullptr;
}

// Through a temporary file and a rename: a link at the output is replaced, never
// written through, and a failed write leaves the old font in place.
static void WriteFile(const char *path, const std::vector<unsigned char> &data)
{
    std::string why;
    if (!Output_WriteFile(path, data.data(), data.size(), &why)) {
        Fail("%s", why.c_str());
    }
}

static const CliSpec fontCli = {
    "quillmere-font",
    "quillmere-font [FONT] OUT.hzk",
    "Writes the engine's font file (qms/hzk12.hzk: a 12x12 bitmap, 24 bytes a glyph, of\n"
    "each of the 8,836 cells of the GB2312 table) from a 12-pixel font FreeType reads\n"
    "(PCF, BDF, or an outline font set to 12 pixels). FONT defaults to Debian's\n"
    "xfonts-wqy WenQuanYi bitmap song, " DEFAULT_FONT " (or its .gz).\n"
    "Cells that are no GB2312 character, and characters the font lacks, stay blank.\n",
    {},
    CLI_EXIT_STATUS,
    1,
    2,
};

int main(int argc, char **argv)
{
    const CliArgs cli = Cli_Parse(fontCli, argc, argv);
    std::string fontPath = cli.args.size() == 2 ? cli.args[0] : DEFAULT_FONT;
    const char *outPath = cli.args.back().c_str();
    if (cli.args.size() == 1 && !FileExists(fontPath) && FileExists(fontPath + ".gz")) {
        fontPath += ".gz";
    }

    FT_Library library;
    if (FT_Init_FreeType(&library)) {
        Fail("can not start FreeType");
    }
    FT_Face face;
    if (FT_New_Face(library, fontPath.c_str(), 0, &face)) {
        Fail("can not open font %s", fontPath.c_str());
    }
    std::vector<unsigned char> data;
    HzkSummary s;
    std::string why;
    if (!Hzk_FromFace(face, &data, &s, &why)) {
        Fail("%s: %s", fontPath.c_str(), why.c_str());
    }
    WriteFile(outPath, data);

    printf("%s: %ld bytes from %s %s, baseline on row %d (ascent %d)\n", outPath, HZK_FILE_SIZE,
           face->family_name ? face->family_name : "?", face->style_name ? face->style_name : "",
           s.baseline, s.ascent);
    printf("%d GB2312 characters, %d without a glyph, %d clipped to %dx%d; %d undefined cells\n",
           s.characters, s.missing, s.clipped, HZK_CELL_SIZE, HZK_CELL_SIZE, s.undefined);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return 0;
}
