// The size of an answer, composed in a fixed buffer.
#ifndef SERVE_ANSWER_TEXT_H
#define SERVE_ANSWER_TEXT_H

#include "text/fixed_text.h"

enum {
    kAnswerSize = 96 * 1024,  // a probe's metrics with 32 operators of long names, and its transcript
};

#endif
