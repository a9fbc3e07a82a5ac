/*
 * Keeps one data library pointer per thread, to be installed on each thread before DATA() is used
 * there, and blanks record buffers field by field from the table's description.
 */
#include "host/data.h"

#include <cstring>

namespace kpl52 {

namespace {
thread_local DataLibrary* t_data = nullptr;
}

void DataLibrary::clear(TableId table) {
  const TableDesc& d = table_desc(table);
  auto* base = static_cast<unsigned char*>(record_of(rec, table));
  for (const FieldDesc& f : d.fields) {
    std::memset(base + f.offset, f.kind == FieldKind::kPText ? ' ' : 0, f.size);
  }
}

// Overwrites whatever the thread's RRU buffer held.
void DataLibrary::log_error(std::string_view text) {
  clear(TableId::RRU);
  rec.RRU.MENSAJE = text;
  add(TableId::RRU);
}

DataLibrary& DATA() { return *t_data; }
void install_data_library(DataLibrary* data) { t_data = data; }

}  // namespace kpl52
