// JSON string literals, one way for every tool.
#include "json.h"

#include <stdio.h>  // snprintf

// Walks the text byte by byte, appending each byte or its escape to the result.
std::string Json_String(const std::string &text) {
    std::string out = "\"";
    // Unsigned, so UTF-8 bytes from 0x80 up never compare below 0x20.
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += (char)c;
        } else if (c < 0x20) {
            char esc[8];
            snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += (char)c;
        }
    }
    return out + "\"";
}
