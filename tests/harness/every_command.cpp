// The every-command game, made from the language's table.
#include "harness/every_command.h"

#include <gtest/gtest.h>

#include "script/language.h"  // langCommands

// Builds a script from the named commands in langCommands, giving each command operands to suit
// its declared kinds and its own line of text. The lines are also collected in order, and a
// command that ends the script is held back until the loop is done.
EveryCommand Harness_EveryCommandGame(const std::string &lineTail) {
    EveryCommand game;
    std::string ending, endingLine;
    for (size_t i = 0; i < langCommandCount; i++) {
        const LangCommand &c = langCommands[i];
        if (!Lang_IsNamedWord(&c)) continue;
        std::string text = c.word, label;
        for (int k = 0; k < c.count; k++) {
            switch (c.operands[k]) {
            case LANG_SLOT:
            case LANG_NUMBER:
            case LANG_VALUE: text += " 0"; break;
            case LANG_REAL: text += " 0.5"; break;
            case LANG_OPERATOR: text += " lt"; break;
            case LANG_IMAGE:
            case LANG_SPEAKER:
            case LANG_MUSIC:
            case LANG_CLIP: text += " ~"; break;
            case LANG_CHOICE: text += " \xbc\xd7"; break;  // 甲
            case LANG_SCRIPT: text += " next.qms"; break;
            case LANG_LABEL:
                // The table index keeps labels unique, and the target follows on the same line:
                // index 5 gives "L5 :L5", so a jump lands just before its own text.
                text += " L" + std::to_string(i);
                label = " :L" + std::to_string(i);
                break;
            }
        }
        // Skipped words still use up an index, so second bytes can have gaps but never repeat.
        const std::string line = std::string("\xb0") + (char)(0xa1 + i) + lineTail;  // 啊 and its row
        if (c.flow == FLOW_ENDS) {
            EXPECT_TRUE(ending.empty()) << "one command that ends the script at most: " << c.word;
            ending = text + "\n";
            endingLine = line;
            continue;
        }
        game.main += text + label + " " + line + "\n";
        game.lines.push_back(line);
    }
    // The ending command goes last so it cuts nothing off; its text opens the next script instead.
    game.main += ending + "!";
    game.next = endingLine + "\n!";
    if (!endingLine.empty()) game.lines.push_back(endingLine);
    return game;
}
