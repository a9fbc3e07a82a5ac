#include "host/globals.h"

namespace kpl52 {

Qvt QVT;
Glo GLO;
thread_local Byte GLOBALREQUEST = 0;
thread_local Byte GLOBALRESPONSE = 0;

}  // namespace kpl52
