/*
 * Takes a word from a stdio stream byte by byte; a full buffer ends the storing, not the reading.
 */
#include "cli/read_word.h"

#include "text/ascii.h"

int ReadWord(FILE* input, char* word, size_t size, int* wasCut, int* heldNul) {
    int c;
    do {
        c = getc(input);
    } while (c != EOF && IsBlankByte(c));
    size_t length = 0;
    int cut = 0;
    int nul = 0;
    for (; c != EOF && !IsBlankByte(c); c = getc(input)) {
        // One byte is held for the terminator: with size 4, "abcde" is stored as "abc" and `cut`
        // is set.
        if (length + 1 < size) {
            nul |= c == '\0';
            word[length++] = static_cast<char>(c);
        } else {
            cut = 1;
        }
    }
    if (c != EOF) ungetc(c, input);
    if (size > 0) word[length] = '\0';
    if (wasCut != nullptr) *wasCut = cut;
    if (heldNul != nullptr) *heldNul = nul;
    return length > 0;
}
