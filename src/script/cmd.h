// The command interpreter: one play from the installed script's cursor to its end.
#pragma once

void Cmd_Run(void);
