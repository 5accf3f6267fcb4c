// The two settings files: engine settings (plain file) and game settings (resource).
#pragma once

#include "platform/settings.h"  // the values these fill in

void Config_LoadEngine(void);  // "qms/config.qms": debug, fps
void Config_LoadGame(void);    // resource "config.qms": text, name and title placement, sound
void Config_Reset(void);       // every setting to its program-start value (tests, fuzzers, tools)
