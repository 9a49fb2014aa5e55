#include "text/shown_text.h"

#include <stdio.h>

#include "text/bounded_text.h"

void ShowUserText(char* shown, size_t size, const char* text, size_t length) {
    char cut[kShownTextMax + 4];
    int kept = length > kShownTextMax ? kShownTextMax : static_cast<int>(length);
    snprintf(cut, sizeof cut, "%.*s%s", kept, text, length > kShownTextMax ? "..." : "");
    EscapeControlBytes(shown, size, cut);
}
