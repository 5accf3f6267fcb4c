// A game that runs every command of the language's table once, each followed by a
// dialogue line of its own (GB2312, then `lineTail`), from operands of the kinds the table
// names: a jump goes to a label right after it, and the command that ends the script
// (switch) comes last, its line opening next.qms. A consumer that reads any command with
// another operand count than the table misreads the line after it.
#pragma once

#include <string>
#include <vector>

struct EveryCommand {
    std::string main, next;          // main.qms and next.qms
    std::vector<std::string> lines;  // in play order
};
EveryCommand Harness_EveryCommandGame(const std::string &lineTail = "");
