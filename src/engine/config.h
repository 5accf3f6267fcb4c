// The two settings files: engine settings (plain file) and game settings (resource).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/settings.h"  // the values these fill in

// What a key's value is, as the readers take it.
enum ConfigValue {
    CONFIG_FLAG,    // a bare word, no value: its setting becomes 1
    CONFIG_NUMBER,  // the next token's atol value
    CONFIG_VOLUME,  // the same, held to 0..SOUND_VOLUME_MAX
    CONFIG_NAME,    // the next token, a resource name; "~" for none
};

// The keys of one settings file; any other word in it is passed over.
struct ConfigKey {
    const char *key;
    ConfigValue value;
    int32_t *number;  // where a flag or a number goes; none for a name
    char *name;       // where a name goes; none for the others
    size_t nameSize;
};
extern const ConfigKey configEngineKeys[];  // qms/config.qms, a plain file
extern const size_t configEngineKeyCount;
extern const ConfigKey configGameKeys[];  // config.qms, a resource
extern const size_t configGameKeyCount;

void Config_LoadEngine(void);  // "qms/config.qms": debug, fps
void Config_LoadGame(void);    // resource "config.qms": text, name and title placement, sound
// The game settings from `text` (a malloc'd block, installed as the script and freed),
// after their defaults: Config_LoadGame's reader, for tools that find the file elsewhere.
void Config_ReadGame(char *text);
void Config_Reset(void);  // every setting to its program-start value (tests, fuzzers, tools)
