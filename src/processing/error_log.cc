/*
 * Stores each message as an RRU row, cleared first of earlier field values.
 */
#include "processing/error_log.h"

#include "host/data.h"

namespace kpl52 {

void log_error(std::string_view text) {
  DataLibrary& data = DATA();
  data.clear(TableId::RRU);
  data.rec.RRU.MENSAJE = text;
  data.add(TableId::RRU);
}

}  // namespace kpl52
