// The host's variables that the run shares. QVT: and GLO: are shared by every thread of the
// host; GLOBALREQUEST and GLOBALRESPONSE are the calling thread's own.
#pragma once

#include "host/queues.h"
#include "host/records.h"
#include "host/text.h"

namespace kpl52 {

// Output settings of the signed-in user, set by the device choice.
struct Qvt {
  PText<25> PROCESO;     // the process, "KPL52"; blank after the device choice ends the run
  PText<12> APLICACION;  // the application whose right to the process is checked
  Text<31> USUARIO;      // the user whose right is checked
  PText<9> DESTINO;      // where the pages go: "Disco", "Archivo", "MetaFile", "Email", a printer
  PText<60> TMPFILE;     // base name of every output file, trailing blanks removed
  PText<30> SAVPRINTER;  // the printer in use before "Disco" switched it
  Text<31> GENPRINT;     // the printer that "Disco" switches to, printing into TMPFILE
  Short NCOPIAS = 1;     // copies of every printed page
  Byte SLCFONT = 0;      // nonzero: every report control takes the font below
  Byte LANDSCAPE = 0;    // nonzero: the report prints in landscape
  PText<20> TYPEFACE;    // that font's typeface
  Long FONTSIZE = 0;     // its size in points
  Long FONTCOLOR = 0;    // its colour
  Long FONTSTYLE = 0;    // its style (weight and slant)
};

// The host's variables of the signed-in user and of the selection.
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
