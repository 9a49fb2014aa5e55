// Lets the compiler check a printf-like function's format against its values.
#ifndef TEXT_PRINTF_LIKE_H
#define TEXT_PRINTF_LIKE_H

#if defined(__GNUC__)
#define PRINTF_LIKE(formatIndex, firstValue) __attribute__((format(printf, formatIndex, firstValue)))
#else
#define PRINTF_LIKE(formatIndex, firstValue)
#endif

#endif
