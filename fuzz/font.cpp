// quillmere-font's reading of a font: arbitrary bytes as the font FreeType opens (a BDF,
// a PCF, an outline font), made into the HZK12 table. A table it makes is whole (every
// cell of GB2312) and has no ink outside the 12x12 cell (bits 3..0 of each row's second
// byte); a font it refuses says why.
#include <string>
#include <vector>

#include "harness/fuzz_engine.h"
#include "hzk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static FT_Library library;
    if (!library && FT_Init_FreeType(&library)) FuzzEngine_Fail("can not start FreeType");
    FT_Face face;
    if (FT_New_Memory_Face(library, data, (FT_Long)size, 0, &face)) return 0;
    std::vector<unsigned char> table;
    HzkSummary summary;
    std::string why;
    if (Hzk_FromFace(face, &table, &summary, &why)) {
        if ((long)table.size() != HZK_FILE_SIZE) FuzzEngine_Fail("a table of %zu bytes", table.size());
        for (size_t i = 1; i < table.size(); i += 2)
            if (table[i] & 0x0F) FuzzEngine_Fail("ink right of the cell at byte %zu", i);
        if (summary.characters - summary.missing < 0 || summary.baseline < 0 || summary.baseline > HZK_CELL_SIZE)
            FuzzEngine_Fail("summary: %d characters, %d missing, baseline %d", summary.characters,
                            summary.missing, summary.baseline);
    } else if (why.empty()) {
        FuzzEngine_Fail("a font refused without a reason");
    }
    FT_Done_Face(face);
    return 0;
}
