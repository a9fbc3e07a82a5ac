/*
 * Computes em heights in whole numbers, adding half the divisor to round: 10 points give 10036 /
 * 72 = 139.
 */
#include "platform/report/page.h"

namespace kpl52::report {

int Font::em_height() const { return (points * 1000 + 36) / 72; }

}  // namespace kpl52::report
