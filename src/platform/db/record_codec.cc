/*
 * Converts single fields between a raw record buffer and database values, led by a FieldDesc that
 * gives offset, size and kind. On the way out field_value reads the bytes and turns dates and
 * timestamps into text; on the way in store_column converts a column of the current row and
 * overwrites the field's bytes. Both switch on the same kinds, and stamp_text and stamp_from_text
 * mirror each other, so a change to one side needs its counterpart on the other.
 */
#include "platform/db/record_codec.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/encoding/cp1252.h"

namespace kpl52::db {

namespace {

template <typename T>
T load(const void* record, const FieldDesc& f) {
  T v;
  // Copied byte by byte because a field's offset need not be aligned for T.
  std::memcpy(&v, static_cast<const char*>(record) + f.offset, sizeof v);
  return v;
}

template <typename T>
void save(void* record, const FieldDesc& f, T v) {
  std::memcpy(static_cast<char*>(record) + f.offset, &v, sizeof v);
}

// The field's characters: up to its zero byte, without trailing blanks.
std::string_view text_of(const void* record, const FieldDesc& f) {
  const char* p = static_cast<const char*>(record) + f.offset;
  // strnlen stops at f.size: a padded field may fill its whole width without a zero byte.
  return clip(std::string_view(p, strnlen(p, f.size)));
}

void store_text(void* record, const FieldDesc& f, std::string_view cp1252) {
  char* p = static_cast<char*>(record) + f.offset;
  if (f.kind == FieldKind::kPText) {
    const std::size_t n = std::min(cp1252.size(), f.size);
    std::memcpy(p, cp1252.data(), n);
    std::memset(p + n, ' ', f.size - n);
  } else {
    // One byte stays free for the terminator, so a field of size 5 takes 4 characters.
    // Windows-1252 uses one byte per character, so the cut cannot split one.
    const std::size_t n = std::min(cp1252.size(), f.size - 1);
    std::memcpy(p, cp1252.data(), n);
    std::memset(p + n, 0, f.size - n);
  }
}

// Fixes the width that save() writes: it copies sizeof(T) bytes, and a plain std::int64_t would
// run 8 bytes over a 2-byte field.
template <typename T>
T narrow(std::int64_t v) {
  return static_cast<T>(v);
}

}  // namespace

std::string stamp_text(Stamp s) {
  std::string out = iso_of(s.date);
  if (out.empty() || s.time <= 0) return out;
  // Times count from 1, as 0 stands for no time: 151 gives 150 % 100 = 50, written ".50".
  const int cs = (s.time - 1) % 100;
  out += ' ';
  out += iso_of_time(s.time);
  if (cs != 0) {
    char buf[8];
    std::snprintf(buf, sizeof buf, ".%02d", cs);
    out += buf;
  }
  return out;
}

Stamp stamp_from_text(std::string_view t) {
  Stamp s{date_from_iso(t), 0};
  if (s.date == 0) return s;
  if (t.size() >= 19 && (t[10] == ' ' || t[10] == 'T')) {
    s.time = time_from_iso(t.substr(11, 8));
    // A time of 0 takes no hundredths, which would make it look set. Two digits are read and a
    // missing one counts as 0: ".5" adds 50, ".129" adds 12.
    if (s.time != 0 && t.size() > 20 && t[19] == '.') {
      int cs = 0;
      for (std::size_t i = 20; i < 22; ++i) {
        const char c = i < t.size() ? t[i] : '0';
        cs = cs * 10 + (c >= '0' && c <= '9' ? c - '0' : 0);
      }
      s.time += cs;
    }
  }
  return s;
}

Value field_value(const void* record, const FieldDesc& f) {
  switch (f.kind) {
    case FieldKind::kText:
    case FieldKind::kPText:
      return encoding::utf8_from_cp1252(text_of(record, f));
    case FieldKind::kReal:
      return load<double>(record, f);
    case FieldKind::kLong:
      return static_cast<std::int64_t>(load<std::int32_t>(record, f));
    case FieldKind::kShort:
      return static_cast<std::int64_t>(load<std::int16_t>(record, f));
    case FieldKind::kByte:
      return static_cast<std::int64_t>(load<std::uint8_t>(record, f));
    case FieldKind::kCalendarDate: {
      std::string iso = iso_of(load<std::int32_t>(record, f));
      if (iso.empty()) return std::monostate{};
      return iso;
    }
    case FieldKind::kStamp: {
      std::string t = stamp_text(load<Stamp>(record, f));
      if (t.empty()) return std::monostate{};
      return t;
    }
  }
  return std::monostate{};
}

void clear_field(void* record, const FieldDesc& f) {
  std::memset(static_cast<char*>(record) + f.offset, f.kind == FieldKind::kPText ? ' ' : 0, f.size);
}

void store_column(void* record, const FieldDesc& f, const Rows& rows, int c) {
  // NULL is settled before the switch, so the conversions below see only values that are present.
  if (rows.is_null(c)) {
    clear_field(record, f);
    return;
  }
  switch (f.kind) {
    case FieldKind::kText:
    case FieldKind::kPText:
      store_text(record, f, encoding::cp1252_from_utf8(rows.text(c)));
      return;
    case FieldKind::kReal:
      save(record, f, rows.real(c));
      return;
    case FieldKind::kLong:
      save(record, f, narrow<std::int32_t>(rows.integer(c)));
      return;
    case FieldKind::kShort:
      save(record, f, narrow<std::int16_t>(rows.integer(c)));
      return;
    case FieldKind::kByte:
      save(record, f, narrow<std::uint8_t>(rows.integer(c)));
      return;
    case FieldKind::kCalendarDate:
      save(record, f, static_cast<std::int32_t>(date_from_iso(rows.text(c))));
      return;
    case FieldKind::kStamp:
      save(record, f, stamp_from_text(rows.text(c)));
      return;
  }
}

}  // namespace kpl52::db
