// JSON text the tools write (quillmere-check --json, quillmere-web's game.json).
#pragma once

#include <string>

// `text` as a JSON string literal, quotes included: '"' and '\' escaped, control
// characters as \u00XX, every other byte as it is (the caller hands UTF-8).
std::string Json_String(const std::string &text);
