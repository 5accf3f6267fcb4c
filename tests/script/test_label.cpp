// Labels: recording, lookup, the forward scan, and the name limit.
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "harness/harness.h"
#include "platform/sys.h"
#include "script/label.h"
#include "script/script.h"

namespace {

class LabelTest : public EngineTest {
protected:
    void Install(const char *text) {
        script = text;
        Script_SetBuffer(Str_Dup(text));
    }
    // Offset just past the first occurrence of `definition` in the installed text.
    int32_t After(const char *definition) const {
        size_t at = script.find(definition);
        EXPECT_NE(std::string::npos, at) << definition;
        return static_cast<int32_t>(at + strlen(definition));
    }
    std::string Fatal(const char *name) {
        try {
            Label_Goto(name);
        } catch (const FatalError &e) {
            return e.what();
        }
        return "(no fatal report)";
    }
    std::string script;
};

TEST_F(LabelTest, ForwardJumpRecordsEveryDefinitionPassed) {
    Install("go far :one a b :two [:bracketed] c :far next :after !");
    Script_NextToken();  // "go"
    Script_NextToken();  // "far"
    Label_Goto("far");
    EXPECT_EQ((LabelRecords{{"one", After(":one")},
                       {"two", After(":two")},
                       {"bracketed", After("[:bracketed]")},
                       {"far", After(":far")}}),
              Harness_Labels());
    EXPECT_EQ(After(":far"), Script_Tell());
    Script_NextToken();
    EXPECT_STREQ("next", token);  // the scan stopped at the target, not beyond
}

TEST_F(LabelTest, BackwardJumpReadsNoToken) {
    Install(":top a b :mid c !");
    Label_Goto("mid");
    Script_NextToken();
    EXPECT_STREQ("c", token);
    Str_Copy(token, sizeof token, "sentinel", "test token");
    Label_Goto("top");
    EXPECT_STREQ("sentinel", token);  // found in the list: no read
    EXPECT_EQ(After(":top"), Script_Tell());
    EXPECT_EQ(2, labelList->count);
    Script_NextToken();
    EXPECT_STREQ("a", token);
}

TEST_F(LabelTest, FirstRecordOfANameWins) {
    Install("x :dup first :dup second :end !");
    Label_Goto("end");  // passes dup twice, at different offsets: one record, the first
    ASSERT_EQ(2, labelList->count);
    Label_Goto("dup");
    Script_NextToken();
    EXPECT_STREQ("first", token);

    // A re-executed definition records nothing more; lookups still take the first.
    Label_Add("end", 0);
    EXPECT_EQ(2, labelList->count);
    Label_Goto("end");
    EXPECT_EQ(After(":end"), Script_Tell());
}

TEST_F(LabelTest, UndefinedAndColonTargetsAreFatal) {
    Install("a :here b !");
    EXPECT_EQ("undefined label:nowhere", Fatal("nowhere"));
    Install(":here b !");
    EXPECT_EQ("undefined label::here", Fatal(":here"));  // names are recorded without ':'
    EXPECT_EQ((LabelRecords{{"here", After(":here")}}), Harness_Labels());
    Install("b :here !");
    Label_Goto("here");
    EXPECT_EQ("undefined label:b", Fatal("b"));  // only forward from the cursor
}

TEST_F(LabelTest, NameLimitIsThirtyOneBytes) {
    const std::string fits(31, 'n');
    const std::string over(32, 'n');
    Install((":" + fits + " after !").c_str());
    Label_Goto(fits.c_str());
    Script_NextToken();
    EXPECT_STREQ("after", token);

    struct Case {
        const char *what;
        std::string text;  // installed script
        std::string jump;  // target, or "" to call Label_Add with `over`
    };
    const std::vector<Case> cases = {
        {"definition passed by a scan", ":" + over + " :end !", "end"},
        {"jump target", ":" + fits + " !", over},
        {"Label_Add", "!", ""},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        Install(k.text.c_str());
        std::string message = "(no fatal report)";
        try {
            if (k.jump.empty()) Label_Add(over.c_str(), 0);
            else Label_Goto(k.jump.c_str());
        } catch (const FatalError &e) {
            message = e.what();
        }
        EXPECT_NE(std::string::npos, message.find("label name too long (limit 31 bytes)")) << message;
        EXPECT_EQ(0, labelList->count);  // nothing cut and recorded
    }
}

TEST_F(LabelTest, ClearEmptiesAndCreatesOnFirstUse) {
    Label_Add("a", 1);
    Label_Add("b", 2);
    Label_Clear();
    EXPECT_EQ(0, labelList->count);
    EXPECT_EQ(nullptr, labelList->head);

    DList *kept = labelList;
    labelList = nullptr;  // as before the first installation
    Label_Clear();
    ASSERT_NE(nullptr, labelList);
    EXPECT_EQ(0, labelList->count);
    free(labelList);
    labelList = kept;

    Script_SetBuffer(Str_Dup(":x !"));
    Label_Add("x", 3);
    Script_SetBuffer(nullptr);  // every installation empties the list
    EXPECT_EQ(0, labelList->count);
}

}  // namespace
