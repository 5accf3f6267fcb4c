// The tokenizer, offsets, the token limit and the decimal-fraction parser.
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "harness/harness.h"
#include "script/script.h"

// Checks the script tokenizer by loading a text, calling Script_NextToken and comparing the global
// token and the offset from Script_Tell with a table. Script_SetBuffer starts a new text, and each
// read leaves the cursor where the next one begins, so expectations depend on order. Further tests
// cover missing text, seeking, the token limit, fraction parsing and string copying.
struct Tok {
    std::string text;
    int offsetAfter;  // Script_Tell() right after reading it
};

struct TokenCase {
    const char *name;
    std::string text;
    std::vector<Tok> tokens;  // read in turn; the final "!" repeats
};

// Copies by size and adds the terminating zero, so an empty string still gives a valid one-byte
// block. The tests hand the block to Script_SetBuffer and do not free it.
static char *Heap(const std::string &s) {
    char *b = (char *)malloc(s.size() + 1);
    memcpy(b, s.data(), s.size());
    b[s.size()] = 0;
    return b;
}

class ScriptTest : public EngineTest {};

TEST_F(ScriptTest, TokenSequencesAndOffsets) {
    // In the first row "bg" ends at 2, two spaces are skipped, "sky.jpg" covers 4 to 11, and
    // skipping the newline puts the end marker at 12. A comment yields an empty token and stops
    // before its newline or '!', which the next read then meets.
    const TokenCase cases[] = {
        {"plain words", "bg  sky.jpg\n", {{"bg", 2}, {"sky.jpg", 11}, {"!", 12}}},
        {"plain token stops at '!'", "go end!rest", {{"go", 2}, {"end", 6}, {"!", 7}, {"rest", 11}, {"!", 11}}},
        {"comment then command", "# note\nbg x", {{"", 6}, {"bg", 9}, {"x", 11}}},
        {"comment ends at '!'", "# a ! b\nc", {{"", 4}, {"!", 5}, {"b", 7}}},
        {"bracket keeps spaces and breaks", "[a b\nc] d", {{"a b\nc", 7}, {"d", 9}}},
        {"empty bracket", "[] x", {{"", 2}, {"x", 4}}},
        {"bracket stopped by '!' swallows it", "[ab!c]d e", {{"ab", 4}, {"c]d", 7}, {"e", 9}}},
        {"unclosed bracket takes the rest", "[abc", {{"abc", 4}, {"!", 4}}},
        {"hash, brackets inside a plain token", "a#b[c]d", {{"a#b[c]d", 7}, {"!", 7}}},
        {"no closing '!'", "last", {{"last", 4}, {"!", 4}, {"!", 4}}},
        {"zero-length text", "", {{"!", 0}}},
        {"every whitespace byte", " \t\n\v\f\rx", {{"x", 7}}},
        {"high bytes are token bytes", "\xc4\xe3\xba\xc3 n", {{"\xc4\xe3\xba\xc3", 4}, {"n", 6}}},  // 你好
    };
    for (const TokenCase &c : cases) {
        SCOPED_TRACE(c.name);
        Script_SetBuffer(Heap(c.text));
        for (const Tok &t : c.tokens) {
            Script_NextToken();
            EXPECT_EQ(t.text, std::string(token));
            EXPECT_EQ(t.offsetAfter, Script_Tell());
        }
    }
}

TEST_F(ScriptTest, NoTextReadsEndMarker) {
    Script_SetBuffer(nullptr);
    for (int i = 0; i < 3; i++) {
        Script_NextToken();
        EXPECT_STREQ("!", token);
    }
}

TEST_F(ScriptTest, ZeroByteInsideDataEndsText) {
    // The explicit length keeps the byte after the zero; building from the literal alone would
    // stop at "a".
    std::string text("a\0b", 3);
    char *b = (char *)malloc(4);
    memcpy(b, text.data(), 3);
    b[3] = 0;
    Script_SetBuffer(b);
    EXPECT_EQ(1, scriptLength);
    Script_NextToken();
    EXPECT_STREQ("a", token);
    Script_NextToken();
    EXPECT_STREQ("!", token);
}

TEST_F(ScriptTest, SeekRereadsFromOffset) {
    Script_SetBuffer(Heap("bg  one two"));
    Script_NextToken();
    EXPECT_EQ(2, Script_Tell());  // at the first of the two spaces
    Script_NextToken();
    // This is 7, just past "one", so seeking back to it skips one space and reads "two" again.
    int afterOne = Script_Tell();
    Script_NextToken();
    EXPECT_STREQ("two", token);
    Script_Seek(afterOne);
    Script_NextToken();
    EXPECT_STREQ("two", token);
}

TEST_F(ScriptTest, LongestTokenFitsAndOneMoreIsRefused) {
    std::string fits(MAX_TOKEN - 1, 'a');
    // The brackets do not count towards the limit: the text is MAX_TOKEN + 1 bytes long, the token
    // MAX_TOKEN - 1.
    Script_SetBuffer(Heap("[" + fits + "]"));
    Script_NextToken();
    EXPECT_EQ(fits.size(), strlen(token));

    Script_SetBuffer(Heap(fits + "b"));
    try {
        Script_NextToken();
        FAIL() << "an overlong token was accepted";
    } catch (const FatalError &e) {
        EXPECT_STREQ("script token too long at offset 0: limit 8191 bytes", e.what());
    }
}

TEST(ScriptParseReal, Table) {
    // Any byte counts as its code less 48, digit or not: "1a" is 10 + 49 = 59, and "\xB0\xA1" is
    // 128 * 10 + 113 = 1393.
    const struct {
        const char *text;
        double value;
    } cases[] = {
        {"0.5", 0.5}, {"-1.25", -1.25}, {"+3", 3.0}, {".5", 0.5},  {"2.", 2.0},
        {"", 0.0},    {"1a", 59.0},     {"0.3333", 0.3333},        {"-0", 0.0},
        // Bytes of 0x80 and above count as their unsigned code less '0', as on any machine.
        {"1\xB0", 138.0}, {".\xB0", 12.8}, {"-\xFF", -207.0}, {"\xB0\xA1", 1393.0},
    };
    // This comparison allows a few units of rounding error and takes -0.0 as equal to 0.0, which
    // the "-0" row may need.
    for (const auto &c : cases) EXPECT_DOUBLE_EQ(c.value, Script_ParseReal(c.text)) << c.text;
}

TEST(StrDup, CopiesIntoOwnBlock) {
    const char *s = "\xc4\xe3 ab";
    char *d = Str_Dup(s);
    EXPECT_STREQ(s, d);
    EXPECT_NE(s, d);
    free(d);
}
