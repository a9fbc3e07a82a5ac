/*
 * Holds each thread's current frame pointer; FRAME() dereferences it, so install_frame() comes
 * first.
 */
#include "host/frame.h"

namespace kpl52 {

namespace {
thread_local Frame* t_frame = nullptr;
}

Frame& FRAME() { return *t_frame; }
Frame* install_frame(Frame* frame) {
  Frame* previous = t_frame;
  t_frame = frame;
  return previous;
}

}  // namespace kpl52
