// The host's variables that the run shares. QVT: and GLO: are shared by every thread of the
// host; GLOBALREQUEST and GLOBALRESPONSE are the calling thread's own.
#pragma once

#include <cstdint>

#include "host/queues.h"
#include "host/text.h"

namespace kpl52 {

// Output settings of the signed-in user, set by the device choice.
struct Qvt {
  PText<25> PROCESO;
  PText<12> APLICACION;
  Text<31> USUARIO;
  PText<9> DESTINO;
  PText<60> TMPFILE;
  PText<30> SAVPRINTER;
  Text<31> GENPRINT;
  Short NCOPIAS = 1;
  Byte SLCFONT = 0;
  Byte LANDSCAPE = 0;
  PText<20> TYPEFACE;
  Long FONTSIZE = 0;
  Long FONTCOLOR = 0;
  Long FONTSTYLE = 0;
};

struct Glo {
  SelectionQueue QGCIG;  // the selected orders, read by position
  Text<256> STRING99;    // posting switch: first character "0" posts each order
  Long TREG = 0;         // progress percentage of the selected orders
  Text<21> CIAUSR;       // the user's company
  Text<31> USUARIO;      // the user name, printed on the voucher
  Long FECHA = 0;        // today's date at the start of the run
  Long HORA = 0;         // the time at the start of the run
};

extern Qvt QVT;
extern Glo GLO;
// constinit: reached directly, with no per-thread initialisation call behind them.
extern thread_local constinit Byte GLOBALREQUEST;
extern thread_local constinit Byte GLOBALRESPONSE;

}  // namespace kpl52
