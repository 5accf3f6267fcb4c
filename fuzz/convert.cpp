// quillmere-build's conversion of a UTF-8 source to GB2312: arbitrary bytes as a script.
// A text it converts must come back from GB2312 to exactly what it read (a byte order
// mark aside, and a script's dialogue punctuation written full-width), the diagnostics
// it prints must never read past the text, and it reads each token once (the harness
// counts them), so it ends on every input.
#include <iconv.h>
#include <string.h>

#include <string>

#include "build.h"
#include "harness/fuzz_engine.h"
#include "language.h"  // LANG_OPERANDS_MAX

static std::string BackToUtf8(iconv_t cd, const std::string &gb) {
    std::string out(gb.size() * 3 + 4, '\0');
    char *in = const_cast<char *>(gb.data());
    size_t inLeft = gb.size();
    char *to = &out[0];
    size_t toLeft = out.size();
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &in, &inLeft, &to, &toLeft) == (size_t)-1)
        FuzzEngine_Fail("the converted text is no GB2312 (%zu bytes left)", inLeft);
    out.resize(out.size() - toLeft);
    return out;
}

// UTF-8 with the full-width forms of ASCII (U+FF01 to U+FF5E) and "……" written as ASCII.
static std::string Narrow(const std::string &text) {
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        const unsigned char c = (unsigned char)text[i];
        if (c == 0xEF && i + 2 < text.size()) {
            const unsigned cp = ((c & 0x0F) << 12) | (((unsigned char)text[i + 1] & 0x3F) << 6) | ((unsigned char)text[i + 2] & 0x3F);
            if (cp >= 0xFF01 && cp <= 0xFF5E) {
                out += (char)(cp - 0xFF00 + 0x20);
                i += 2;
                continue;
            }
        }
        if (text.compare(i, 6, "\xE2\x80\xA6\xE2\x80\xA6") == 0) {
            out += "...";
            i += 5;
            continue;
        }
        out += (char)c;
    }
    return out;
}

static std::string utf8;
static ConvertResult r;

static void Convert(void) {
    const bool script = utf8.size() % 2 == 0;  // scripts and game settings alike
    r = Convert_Text(utf8, "f.qms", script);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static iconv_t back = iconv_open("UTF-8", "GB2312");
    if (back == (iconv_t)-1) FuzzEngine_Fail("iconv has no GB2312 to UTF-8 converter");
    utf8.assign(reinterpret_cast<const char *>(data), size);
    // A token takes a byte at least, except at the end, where a command's operands and
    // the end marker are read from nothing.
    FuzzEngine_SetBudget(0, (int)size + LANG_OPERANDS_MAX + 2);
    if (FuzzEngine_Run(Convert, nullptr, 0) != FUZZ_FINISHED)
        FuzzEngine_Fail("the conversion read more tokens than its %zu bytes hold", size);
    if (!r.ok) {
        if (!r.out.empty()) FuzzEngine_Fail("a refused text left %zu bytes of output", r.out.size());
        return 0;
    }
    const size_t bom = utf8.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    // A script's dialogue punctuation may come back full-width, and nothing else changes.
    const bool script = size % 2 == 0;
    const std::string source = utf8.substr(bom), read = BackToUtf8(back, r.out);
    if (script ? Narrow(read) != Narrow(source) : read != source)
        FuzzEngine_Fail("the GB2312 text does not read back as its source");
    return 0;
}
