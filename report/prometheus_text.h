// The Prometheus text exposition format's pieces: a family's HELP and TYPE
// lines and its samples, each line composed in the writer's own buffer and
// written whole. A writer serves one answer or one file, so that any number
// may write at once; every family opscan exposes is written through one.
#ifndef REPORT_PROMETHEUS_TEXT_H
#define REPORT_PROMETHEUS_TEXT_H

#include <stddef.h>
#include <stdint.h>

#include "report/line_builder.h"
#include "text/output.h"

enum { kMetricLineSize = 2048 };  // the name, three labels of which each byte may grow threefold, the value

// One family's name, type and help, for its HELP and TYPE lines.
struct MetricFamily {
    const char* name;
    const char* type;
    const char* help;
};

class PrometheusText {
public:
    // cppcheck-suppress uninitMemberVar ; the line's buffer, written before it is read
    explicit PrometheusText(Output* out) : out_(out), line_(storage_, sizeof storage_) {}

    // The family's HELP and TYPE lines, as every family begins.
    void Family(const MetricFamily& family);
    // name{key="value",...} VALUE: the labels are given between the two.
    void BeginSample(const char* name);
    // A label, its value escaped and quoted (AppendLabelValue).
    void Label(const char* key, const char* value);
    // A label whose value is escaped and quoted already.
    void QuotedLabel(const char* key, const char* quoted);
    // The value as an integer, or with `places` decimals after dividing by 10^places.
    void EndSample(uint64_t value, int places);
    // A family of one sample without labels.
    void Single(const MetricFamily& family, uint64_t value, int places);

private:
    void LabelKey(const char* key);

    Output* out_;
    char storage_[kMetricLineSize];
    LineBuilder line_;
    int labels_ = 0;
};

// Appends text as a quoted label value: valid UTF-8, each invalid part
// replaced by U+FFFD, as are control characters other than a line end;
// backslash, quote and line end escaped.
void AppendLabelValue(LineBuilder* line, const char* text);

#endif
