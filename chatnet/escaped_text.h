// Byte strings in scenario files and transcripts: quoted with escapes, or hex.
#ifndef CHATNET_ESCAPED_TEXT_H
#define CHATNET_ESCAPED_TEXT_H

#include <string>

// Decodes the inside of a quoted token: \r \n \t \0 \\ \" and \xNN.
// Returns false, with the reason in *error, on a bad or unfinished escape.
bool DecodeEscapes(const std::string& text, std::string* bytes, std::string* error);

// Two lowercase hex digits per byte, nothing between them.
std::string ToHex(const std::string& bytes);

#endif
