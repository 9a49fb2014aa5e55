/*
 * Builds metric text one line at a time in the writer's buffer and passes it to the output when
 * complete. A sample is a fixed sequence: BeginSample clears the line, the label calls extend it,
 * and EndSample closes the braces, adds the value and writes. Family uses the same buffer, so it
 * must not be called in the middle of a sample.
 */
#include "report/prometheus_text.h"

#include "text/utf8.h"

namespace {

// The format's three escapes; a control byte is replaced, never passed.
void EscapeLabelCharacter(LineBuilder* line, unsigned codePoint, const char* bytes, size_t length) {
    if (codePoint == '\\') {
        line->Append("\\\\", 2);
    } else if (codePoint == '"') {
        line->Append("\\\"", 2);
    } else if (codePoint == '\n') {
        // Tested ahead of the control characters: a line end is one of them and would otherwise be
        // replaced instead of escaped.
        line->Append("\\n", 2);
    } else if (IsControlCodePoint(codePoint)) {
        line->Append(kUtf8Replacement, sizeof kUtf8Replacement - 1);
    } else {
        line->Append(bytes, length);
    }
}

}  // namespace

void AppendLabelValue(LineBuilder* line, const char* text) { AppendQuotedUtf8(line, text, EscapeLabelCharacter); }

void PrometheusText::Family(const MetricFamily& family) {
    line_.Clear();
    // In pieces: a formatted piece is short, and a name may be long.
    const char* const pieces[] = {"# HELP ",   family.name, " ",         family.help, "\n# TYPE ",
                                  family.name, " ",         family.type, "\n"};
    for (const char* piece : pieces) line_.AppendText(piece);
    line_.WriteTo(out_);
}

void PrometheusText::BeginSample(const char* name) {
    line_.Clear();
    line_.AppendText(name);
    labels_ = 0;
}

void PrometheusText::LabelKey(const char* key) {
    // The count picks the separator: the first label opens the brace, later ones follow a comma.
    line_.AppendText(labels_++ == 0 ? "{" : ",");
    line_.AppendText(key);
    line_.AppendText("=");
}

void PrometheusText::QuotedLabel(const char* key, const char* quoted) {
    LabelKey(key);
    line_.AppendText(quoted);
}

void PrometheusText::Label(const char* key, const char* value) {
    LabelKey(key);
    AppendLabelValue(&line_, value);
}

void PrometheusText::EndSample(uint64_t value, int places) {
    // Without labels no brace was opened, so none is closed: a value of 1500 with 3 places ends
    // the line as " 1.500".
    line_.AppendText(labels_ > 0 ? "} " : " ");
    line_.AppendDecimal(value, places);
    line_.Append("\n", 1);
    line_.WriteTo(out_);
}

void PrometheusText::Single(const MetricFamily& family, uint64_t value, int places) {
    Family(family);
    BeginSample(family.name);
    EndSample(value, places);
}
