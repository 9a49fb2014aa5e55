#ifndef CLI_READ_WORD_H
#define CLI_READ_WORD_H

#include <stddef.h>
#include <stdio.h>

// Reads one white-space-delimited word from input, skipping white space
// (line ends included) before it. A word longer than the buffer is cut and
// the rest of it consumed; *wasCut (when given) then says so. The blank
// after it and the rest of the line stay unread. Returns 0, with word
// empty, when input ends before a word. A NUL byte is kept in the word,
// where it ends the text early: *heldNul (when given) says so.
int ReadWord(FILE* input, char* word, size_t size, int* wasCut = nullptr, int* heldNul = nullptr);

#endif
