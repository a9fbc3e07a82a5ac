/*
 * Keeps an unowned pointer per thread, which must be installed before WORKFILE() dereferences it.
 */
#include "host/text_file.h"

namespace kpl52 {

namespace {
thread_local TextFile* t_work_file = nullptr;
}

TextFile& WORKFILE() { return *t_work_file; }
void install_work_file(TextFile* file) { t_work_file = file; }

}  // namespace kpl52
