#include "report/watch_change.h"

#include <string.h>

namespace {

int Lists(const VisitRecord& record, const char* user) {
    for (int i = 0; i < record.operatorCount && i < kOperatorsMax; ++i) {
        if (strcmp(record.operators[i].user, user) == 0) return 1;
    }
    return 0;
}

// Each name of one in the other, both ways: a repeated name counts once.
int SameOperators(const VisitRecord& a, const VisitRecord& b) {
    for (int i = 0; i < a.operatorCount && i < kOperatorsMax; ++i) {
        if (!Lists(b, a.operators[i].user)) return 0;
    }
    for (int i = 0; i < b.operatorCount && i < kOperatorsMax; ++i) {
        if (!Lists(a, b.operators[i].user)) return 0;
    }
    return 1;
}

}  // namespace

int VisitChanged(const VisitRecord& was, const VisitRecord& now) {
    return was.result != now.result || !SameOperators(was, now);
}
