// Seconds as people and monitors write them: the one reader of them.
#ifndef TEXT_SECONDS_H
#define TEXT_SECONDS_H

// Digits with an optional fraction ("2.5", "0.125"): 1 with the value in
// milliseconds in *ms (decimals after the third add nothing) and the count
// of decimals written in *decimals; 0 when the text is not that shape or
// the value is above maxMs, and *ms and *decimals are then left alone.
int ReadSeconds(const char* text, unsigned maxMs, unsigned* ms, long* decimals);

#endif
