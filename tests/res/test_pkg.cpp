// The package reader against archives written by GNU tar and against crafted headers.
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/config.h"
#include "harness/harness.h"
#include "res/pkg.h"

namespace {

// A header block with the given name and raw 12-byte size field; the other fields are
// filled the way tar writes them, though the reader ignores them.
std::string Header(const std::string &name, const std::string &sizeField) {
    std::string h(PKG_BLOCK, '\0');
    h.replace(0, name.size(), name);
    h.replace(100, 8, std::string("0000644\0", 8));
    h.replace(124, sizeField.size(), sizeField);
    h.replace(257, 6, std::string("ustar\0", 6));
    return h;
}

std::string OctalSize(size_t size) {
    char field[13];
    snprintf(field, sizeof field, "%011zo", size);
    return std::string(field, 12);  // 11 digits and a zero byte
}

std::string Padded(const std::string &data) {
    size_t blocks = (data.size() + PKG_BLOCK - 1) / PKG_BLOCK;
    std::string d = data;
    d.resize(blocks * PKG_BLOCK, '\0');
    return d;
}

std::string Member(const std::string &name, const std::string &data) {
    return Header(name, OctalSize(data.size())) + Padded(data);
}

const std::string END_BLOCKS(2 * PKG_BLOCK, '\0');

// One lookup's whole outcome; outSize starts at a marker so "unchanged" can be seen.
struct Lookup {
    bool returned;
    int32_t err;
    int32_t size;
    std::string data;
    bool zeroAfter;
};

constexpr int32_t UNTOUCHED = -77;

Lookup ReadOnce(FILE *f, const std::string &name) {
    Lookup r{false, UNTOUCHED, UNTOUCHED, "", false};
    char *data = Pkg_Read(f, name.c_str(), &r.size, &r.err);
    r.returned = data != nullptr;
    if (data) {
        r.data.assign(data, (size_t)r.size);
        r.zeroAfter = data[r.size] == 0;
        free(data);
    }
    return r;
}

// The fixture holds each package twice: as a plain stream, which Pkg_Read scans, and as
// pkgFile from Pkg_Open, which it looks up in the index. Every lookup on the plain
// stream is made both ways, and both must give the same whole outcome.
FILE *scanned;

Lookup Read(FILE *f, const std::string &name) {
    Lookup r = ReadOnce(f, name);
    if (f && f == scanned && pkgFile) {
        Lookup indexed = ReadOnce(pkgFile, name);
        EXPECT_EQ(r.returned, indexed.returned) << name << ": index and scan differ";
        EXPECT_EQ(r.err, indexed.err) << name << ": index and scan differ";
        EXPECT_EQ(r.size, indexed.size) << name << ": index and scan differ";
        EXPECT_TRUE(r.data == indexed.data) << name << ": index and scan read different data";
        EXPECT_EQ(r.zeroAfter, indexed.zeroAfter) << name << ": index and scan differ";
    }
    return r;
}

void ExpectFound(FILE *f, const std::string &name, const std::string &data) {
    Lookup r = Read(f, name);
    EXPECT_EQ(0, r.err) << name;
    EXPECT_TRUE(r.returned) << name;
    EXPECT_EQ((int32_t)data.size(), r.size) << name;
    EXPECT_TRUE(r.data == data) << name << ": data differs";
    EXPECT_TRUE(r.zeroAfter) << name << ": no zero byte after the data";
}

void ExpectMissing(FILE *f, const std::string &name) {
    Lookup r = Read(f, name);
    EXPECT_EQ(2, r.err) << name;
    EXPECT_FALSE(r.returned) << name;
    EXPECT_EQ(UNTOUCHED, r.size) << name << ": outSize must stay unchanged";
}

// Bytes of a pattern that makes misplaced blocks visible.
std::string Pattern(size_t n, char seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i++) s[i] = (char)(seed + i % 23);
    return s;
}

int Shell(const std::string &cmd) {
    int rc = system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

class PkgTest : public EngineTest {
protected:
    FILE *file = nullptr;
    void Open(const std::string &path) {
        if (file) fclose(file);  // a test may have closed it already and set it to none
        Pkg_Close();
        file = fopen(path.c_str(), "rb");
        ASSERT_NE(nullptr, file) << path;
        scanned = file;
        Pkg_Open(path.c_str());
    }
    void OpenBytes(const std::string &bytes) {
        Harness_WriteFile("pkg.tar", bytes);
        Open("pkg.tar");
    }
    void TearDown() override {
        if (file) fclose(file);
        scanned = nullptr;
        EngineTest::TearDown();
    }
};

}  // namespace

TEST(PkgParseSize, SizeRule) {
    const struct {
        std::string field;
        int32_t expected;
    } cases[] = {
        {std::string("00000000017\0", 12), 15},           // nine '0', then 17, zero-terminated
        {std::string("     17\0\0\0\0\0", 12), 15},       // leading spaces of older writers
        {std::string("00000000017 ", 12), 15},            // 11 digits and a space in the 12th byte
        {std::string("000000000017", 12), 1},             // the 12th byte is never a digit of it
        {std::string("00000001000\0", 12), 512},
        {std::string("17777777777\0", 12), INT32_MAX},
        {std::string("20000000000\0", 12), -1},           // 2 GiB: no int32 size
        {std::string("77777777777 ", 12), -1},
        {std::string("99999999999\0", 12), -1},           // not octal, and far too large
        {std::string("0-\0\0\0\0\0\0\0\0\0\0", 12), -1},  // a garbage byte that would make it negative
        {std::string(12, '\0'), 0},
        {std::string(12, ' '), 0},
        {std::string("\x80\0\0\0\0\0\0\0\0\0\x01\0", 12), 0},  // base-256 form: no digit before the zero
    };
    for (const auto &c : cases) {
        // An exact 12-byte heap copy, so a sanitizer build sees any read past the field.
        std::vector<char> field(c.field.begin(), c.field.end());
        ASSERT_EQ(12u, field.size());
        EXPECT_EQ(c.expected, Pkg_ParseSize(field.data())) << "field \"" << c.field << "\"";
    }
}

// Archives from GNU tar in each of its formats, with the records some of them add
// (long-name records, pax headers) ahead of ordinary members.
TEST_F(PkgTest, GnuTarFormats) {
    const std::string text = std::string("hello\0world\n", 12);
    const std::string longName = std::string(60, 'd') + "/" + std::string(60, 'f') + ".txt";
    Harness_WriteFile("media/main.qms", text);
    Harness_WriteFile("media/block512.bin", Pattern(512, 'a'));
    Harness_WriteFile("media/block513.bin", Pattern(513, 'A'));
    Harness_WriteFile("media/empty.qms", "");
    Harness_WriteFile("media/sub/deep.qms", "deep");
    Harness_WriteFile("media/title.jpg", "picture");
    Harness_WriteFile("media/" + longName, "long");
    Harness_WriteFile("media/last.qms", "last member");

    for (const char *format : {"gnu", "ustar", "pax", "v7"}) {
        SCOPED_TRACE(format);
        // v7 cannot hold a long name; the others put it in records of their own first.
        std::string names = std::string(strcmp(format, "v7") == 0 ? "" : longName) +
                            " main.qms block512.bin block513.bin empty.qms sub title.jpg last.qms";
        std::string archive = std::string("pkg-") + format + ".tar";
        ASSERT_EQ(0, Shell(std::string("tar --format=") + format + " -C media -cf " + archive + " " + names));
        Open(archive);

        ExpectFound(file, "main.qms", text);
        ExpectFound(file, "block512.bin", Pattern(512, 'a'));
        ExpectFound(file, "block513.bin", Pattern(513, 'A'));
        ExpectFound(file, "sub/deep.qms", "deep");
        ExpectFound(file, "title.jpg", "picture");
        ExpectFound(file, "last.qms", "last member");
        ExpectFound(file, "main.qms", text);  // a lookup after one that ended at the last member
        ExpectMissing(file, "empty.qms");     // right name, no data
        ExpectMissing(file, "sub/");          // directory entry
        ExpectMissing(file, "sub");
        ExpectMissing(file, "deep.qms");      // a directory part is matched only as a whole
        ExpectMissing(file, "Title.jpg");     // names are compared case-sensitively
        ExpectMissing(file, "");
        ExpectMissing(file, "missing.qms");
        fclose(file);
        file = nullptr;
    }
}

TEST_F(PkgTest, FirstOfTwoMembersWithOneNameWins) {
    Harness_WriteFile("one/same.qms", "first");
    Harness_WriteFile("two/same.qms", "second, longer");
    ASSERT_EQ(0, Shell("tar --format=ustar -cf dup.tar -C one same.qms -C ../two same.qms"));
    Open("dup.tar");
    ExpectFound(file, "same.qms", "first");
}

TEST_F(PkgTest, EmptyMemberDoesNotHideALaterOneOfTheSameName) {
    OpenBytes(Member("x.qms", "") + Member("x.qms", "data") + END_BLOCKS);
    ExpectFound(file, "x.qms", "data");
}

// The member after a 512-byte one is one data block further, after a 513-byte one two.
TEST_F(PkgTest, DataBlocksAreSkippedWhole) {
    OpenBytes(Member("a512", Pattern(512, 'a')) + Member("b513", Pattern(513, 'b')) +
              Member("c", "after") + END_BLOCKS);
    ExpectFound(file, "c", "after");
    ExpectFound(file, "b513", Pattern(513, 'b'));
    ExpectFound(file, "a512", Pattern(512, 'a'));
}

TEST_F(PkgTest, SizeFieldVariantsInHeaders) {
    const std::string data = Pattern(600, 'k');  // two data blocks: a wrong size misplaces "next"
    for (const std::string &field : {std::string("00000001130\0", 12), std::string("     1130\0\0\0", 12),
                                     std::string("00000001130 ", 12), std::string("000000011307", 12)}) {
        SCOPED_TRACE(field);
        OpenBytes(Header("m", field) + Padded(data) + Member("next", "n") + END_BLOCKS);
        ExpectFound(file, "m", data);
        ExpectFound(file, "next", "n");
        fclose(file);
        file = nullptr;
    }
}

TEST_F(PkgTest, DataWithZeroBytesKeepsThemAndEndsWithOne) {
    const std::string data = std::string("\0a\0b\0", 5);
    OpenBytes(Member("z.qms", data) + END_BLOCKS);
    ExpectFound(file, "z.qms", data);
}

TEST_F(PkgTest, ArchiveWithoutEndBlocks) {
    OpenBytes(Member("a", "alpha") + Member("b", Pattern(700, 'b')));
    ExpectFound(file, "b", Pattern(700, 'b'));
    ExpectMissing(file, "c");
}

TEST_F(PkgTest, EndBlockHidesWhatFollows) {
    OpenBytes(Member("a", "alpha") + END_BLOCKS + Member("b", "beta"));
    ExpectFound(file, "a", "alpha");
    ExpectMissing(file, "b");
}

TEST_F(PkgTest, FilesTooShortForAHeader) {
    for (const std::string &bytes : {std::string(), Header("a", OctalSize(1)).substr(0, 300)}) {
        OpenBytes(bytes);
        ExpectMissing(file, "a");
        fclose(file);
        file = nullptr;
    }
}

// A member cut short is not found, and what comes before it still is. A last member
// whose data is whole but whose padding is missing is still read.
TEST_F(PkgTest, TruncatedLastMember) {
    const std::string head = Member("a", "alpha");
    const std::string last = Header("b", OctalSize(700)) + Pattern(700, 'b');
    for (size_t keep : {(size_t)PKG_BLOCK, (size_t)PKG_BLOCK + 300, (size_t)2 * PKG_BLOCK, (size_t)699 + PKG_BLOCK}) {
        SCOPED_TRACE(keep);
        OpenBytes(head + last.substr(0, keep));
        ExpectFound(file, "a", "alpha");
        ExpectMissing(file, "b");
        fclose(file);
        file = nullptr;
    }
    OpenBytes(head + last);  // the data ends the file, its padding is gone
    ExpectFound(file, "b", Pattern(700, 'b'));
}

TEST_F(PkgTest, TruncatedTarOutput) {
    Harness_WriteFile("media/first.qms", "first");
    Harness_WriteFile("media/big.bin", Pattern(5000, 'g'));
    ASSERT_EQ(0, Shell("tar --format=gnu -C media -cf full.tar first.qms big.bin"));
    std::string full = Harness_ReadFile("full.tar");
    OpenBytes(full.substr(0, 2 * PKG_BLOCK + 4000));  // first.qms, then big.bin's header and part of it
    ExpectFound(file, "first.qms", "first");
    ExpectMissing(file, "big.bin");
}

// Damaged headers end the lookup: no endless scan, no read outside the file or a field.
TEST_F(PkgTest, GarbageSizeFields) {
    const std::string after = Member("after", "x") + END_BLOCKS;
    for (const std::string &field : {std::string("99999999999\0", 12), std::string("77777777777 ", 12),
                                     std::string("00000777777\0", 12), std::string("0-\0\0\0\0\0\0\0\0\0\0", 12)}) {
        SCOPED_TRACE(field);
        OpenBytes(Member("before", "b") + Header("bad", field) + Padded("junk") + after);
        ExpectFound(file, "before", "b");
        ExpectMissing(file, "bad");
        ExpectMissing(file, "after");
        fclose(file);
        file = nullptr;
    }
}

// A name that fills all 100 bytes has no terminator: it is no name, and comparing it
// must not run on into the next field ("0000644" follows it in the header).
TEST_F(PkgTest, NameFieldWithoutTerminator) {
    const std::string full(100, 'n');
    OpenBytes(Header(full, OctalSize(3)) + Padded("abc") + Member("after", "ok") + END_BLOCKS);
    ExpectMissing(file, full);
    ExpectMissing(file, full + "0000644");
    ExpectMissing(file, full.substr(0, 99));
    ExpectFound(file, "after", "ok");
}

TEST_F(PkgTest, NoFileIsErrorOne) {
    Lookup r = Read(nullptr, "main.qms");
    EXPECT_EQ(1, r.err);
    EXPECT_FALSE(r.returned);
    EXPECT_EQ(UNTOUCHED, r.size);
    EXPECT_EQ(nullptr, Pkg_Read(nullptr, "main.qms", nullptr, nullptr));
}

TEST_F(PkgTest, OutPointersAreOptional) {
    OpenBytes(Member("a", "alpha") + END_BLOCKS);
    char *data = Pkg_Read(file, "a", nullptr, nullptr);
    ASSERT_NE(nullptr, data);
    EXPECT_STREQ("alpha", data);
    free(data);
    EXPECT_EQ(nullptr, Pkg_Read(file, "b", nullptr, nullptr));
}

TEST_F(PkgTest, OpenAndClose) {
    Harness_WriteFile("qms/game.qmp", Member("main.qms", "go") + END_BLOCKS);
    Pkg_Open("qms/game.qmp");
    ASSERT_NE(nullptr, pkgFile);
    ExpectFound(pkgFile, "main.qms", "go");
    Pkg_Close();
    EXPECT_EQ(nullptr, pkgFile) << "a closed stream must not stay in pkgFile";
    Pkg_Close();  // nothing left to close

    try {
        Pkg_Open("qms/none.qmp");
        FAIL() << "no fatal report";
    } catch (const FatalError &e) {
        EXPECT_STREQ("can not open package:qms/none.qmp", e.what());
    }
}

TEST_F(PkgTest, DebugModeOpensAndClosesNothing) {
    debug = 1;
    Pkg_Open("qms/game.qmp");  // no such file, and no report: it is not looked at
    EXPECT_EQ(nullptr, pkgFile);

    OpenBytes(Member("a", "alpha") + END_BLOCKS);
    pkgFile = file;
    Pkg_Close();
    EXPECT_EQ(file, pkgFile);
    ExpectFound(file, "a", "alpha");  // still open
    pkgFile = nullptr;
}

// Hundreds of members, with repeated names and empty members among them, each looked
// up both ways (see Read): the first member of a name with data is the one found.
TEST_F(PkgTest, ManyMembersWithRepeatedAndEmptyNames) {
    const int members = 600;
    std::string bytes;
    std::vector<std::string> expected(members / 3);
    for (int i = 0; i < members; i++) {
        int n = i % (members / 3);  // each name three times over
        std::string data = i % 7 == 0 ? "" : Pattern(1 + (size_t)i * 37 % 1500, (char)('a' + i % 20));
        if (expected[n].empty()) expected[n] = data;
        bytes += Member("m" + std::to_string(n), data);
    }
    OpenBytes(bytes + END_BLOCKS);
    for (int n = 0; n < members / 3; n++) {
        if (expected[n].empty())
            ExpectMissing(file, "m" + std::to_string(n));
        else
            ExpectFound(file, "m" + std::to_string(n), expected[n]);
    }
    ExpectMissing(file, "m" + std::to_string(members));
}

// The package's headers are read once, at open: a lookup then goes straight to the data.
// A file that grows or shrinks while open is walked again, so what a scan would find
// is still found.
TEST_F(PkgTest, IndexIsBuiltAtOpenAndFollowsTheFileLength) {
    const std::string a = Member("a", "alpha");
    OpenBytes(a + Member("b", "beta"));
    ExpectFound(file, "b", "beta");

    Harness_WriteFile("pkg.tar", a + Member("b", "beta") + Member("c", "gamma"));
    ExpectFound(file, "c", "gamma");
    Harness_WriteFile("pkg.tar", a);
    ExpectMissing(file, "b");
    ExpectFound(file, "a", "alpha");

    // Same length, another name: a scan sees the new header, the index the old one.
    Harness_WriteFile("pkg.tar", Member("z", "alpha"));
    FILE *fresh = fopen("pkg.tar", "rb");  // a stream without the old bytes in its buffer
    ASSERT_NE(nullptr, fresh);
    EXPECT_EQ(2, ReadOnce(fresh, "a").err);
    fclose(fresh);
    Lookup indexed = ReadOnce(pkgFile, "a");
    EXPECT_EQ(0, indexed.err) << "the index was walked again without a change of length";
    EXPECT_EQ("alpha", indexed.data);
}

// The header checksum, with the field itself taken as spaces, written the way a writer
// writes it (unsigned sum) or as some old writers did (signed bytes).
static std::string WithSum(std::string header, int digits, const std::string &after, bool signedBytes) {
    header.replace(148, 8, std::string(8, ' '));
    long sum = 0;
    for (unsigned char c : header) sum += signedBytes ? (long)(signed char)c : (long)c;
    char text[16];
    snprintf(text, sizeof text, "%0*lo", digits, sum);
    const std::string field = std::string(text) + after;
    EXPECT_EQ(8u, field.size());
    header.replace(148, 8, field);
    return header;
}

// A checksum that does not match is told by the walk, and changes nothing a lookup finds:
// a writer that fills in only the name and the size made packages the engine reads.
TEST_F(PkgTest, ChecksumIsToldButNeverStopsALookup) {
    const std::string gbName = "\xb1\xb3\xbe\xb0.qms"; /* 背景.qms: bytes above 0x7f make the two sums differ */
    const std::string data = "data";
    const std::string plain = Header(gbName, OctalSize(data.size()));
    std::string damaged = WithSum(plain, 6, std::string("\0 ", 2), false);
    damaged[140] = '7';  // the time field, which the reader never uses
    const struct {
        const char *what;
        std::string header;
        bool matches;
    } cases[] = {
        {"unsigned sum, six digits, a zero and a space (GNU tar)", WithSum(plain, 6, std::string("\0 ", 2), false), true},
        {"unsigned sum, seven digits and a zero", WithSum(plain, 7, std::string("\0", 1), false), true},
        {"leading spaces, digits, a space", WithSum(plain, 7, " ", false).replace(148, 2, "  "), true},
        {"signed sum", WithSum(plain, 6, std::string("\0 ", 2), true), true},
        {"no checksum written", plain, false},
        {"a byte changed after the sum was taken", damaged, false},
        {"digits, then garbage", WithSum(plain, 6, "x ", false), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        OpenBytes(c.header + Padded(data) + Member("after", "ok") + END_BLOCKS);
        std::vector<bool> sums;
        EXPECT_EQ(PKG_END_BLOCK, Pkg_Walk(file, [](const PkgHeader *h, void *context) {
                      static_cast<std::vector<bool> *>(context)->push_back(h->sumMatches);
                      return false;
                  }, &sums));
        ASSERT_EQ(2u, sums.size());
        EXPECT_EQ(c.matches, (bool)sums[0]);
        ExpectFound(file, gbName, data);
        ExpectFound(file, "after", "ok");
        fclose(file);
        file = nullptr;
    }
}

// Every header the walk reads is visited, those a lookup cannot return included, and the
// walk says why it ended.
TEST_F(PkgTest, WalkVisitsEveryHeaderAndSaysWhyItEnded) {
    struct Seen {
        std::vector<std::string> lines;  // name, size, findable, cut short
        int stopAfter;                   // visits before the visitor asks to stop, or 0
    };
    auto walk = [](FILE *f, Seen *seen) {
        return Pkg_Walk(f, [](const PkgHeader *h, void *context) {
            Seen *s = static_cast<Seen *>(context);
            s->lines.push_back(std::string(h->name).substr(0, 8) + (h->nameEnds ? "" : "...") + " " +
                               std::to_string(h->size) + (Pkg_Findable(h) ? " findable" : "") +
                               (h->cutShort ? " cut" : ""));
            return s->stopAfter > 0 && (int)s->lines.size() == s->stopAfter;
        }, seen);
    };
    const std::string common = Member("a", "alpha") + Member("dir/", "") + Header(std::string(100, 'n'), OctalSize(3)) +
                               Padded("abc") + Member("a", "again");
    const std::vector<std::string> commonLines = {"a 5 findable", "dir/ 0", "nnnnnnnn... 3", "a 5 findable"};
    const struct {
        const char *what;
        std::string tail;
        int stopAfter;
        std::vector<std::string> more;  // after the common lines
        PkgWalkEnd end;
    } cases[] = {
        {"end blocks", END_BLOCKS + Member("hidden", "h"), 0, {}, PKG_END_BLOCK},
        {"no end blocks", "", 0, {}, PKG_END_FILE},
        {"half a header", std::string(300, 'x'), 0, {}, PKG_END_FILE},
        {"an unreadable size", Header("bad", std::string("99999999999\0", 12)) + Member("z", "z"), 0, {"bad -1"},
         PKG_END_BAD_SIZE},
        {"data cut short", Header("cut", OctalSize(700)) + Pattern(600, 'c'), 0, {"cut 700 cut"}, PKG_END_CUT_SHORT},
        {"the visitor stops", END_BLOCKS, 2, {}, PKG_END_VISITOR},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        OpenBytes(common + c.tail);
        Seen seen{{}, c.stopAfter};
        EXPECT_EQ(c.end, walk(file, &seen));
        std::vector<std::string> expected = commonLines;
        if (c.stopAfter) expected.resize((size_t)c.stopAfter);
        expected.insert(expected.end(), c.more.begin(), c.more.end());
        EXPECT_EQ(expected, seen.lines);
        fclose(file);
        file = nullptr;
    }
}
