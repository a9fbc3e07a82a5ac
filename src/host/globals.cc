/*
 * Defines the host's shared variables and the two per-thread bytes, which start at zero.
 */
#include "host/globals.h"

namespace kpl52 {

Qvt QVT;
Glo GLO;
thread_local constinit Byte GLOBALREQUEST = 0;
thread_local constinit Byte GLOBALRESPONSE = 0;

}  // namespace kpl52
