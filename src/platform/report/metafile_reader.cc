/*
 * Reads a placeable Windows metafile and returns its paper size and its texts, placed in
 * thousandths of an inch. read_metafile() loads the file and hands the bytes to parse_metafile(),
 * which checks the headers, counts the text records to reserve room, and then plays the records in
 * order. State records change a DeviceState, and each text record is turned into a MetafileText
 * under the state in force at that moment, so the order of records matters. Malformed data ends in
 * a std::runtime_error, not in a partial page.
 */
#include "platform/report/metafile_reader.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <stdexcept>

#include "host/messages.h"
#include "platform/report/metafile_format.h"

namespace kpl52::report {
namespace {

// Little-endian reads over the file's bytes, each checked against the end of the data: the bytes
// 0x34 0x12 read as 0x1234. It views the data without owning it, so the buffer must outlive it.
class Bytes {
 public:
  explicit Bytes(std::string_view data) : data_(data) {}
  std::size_t size() const { return data_.size(); }
  std::uint16_t u16(std::size_t at) const {
    need(at, 2);
    return static_cast<std::uint16_t>(static_cast<unsigned char>(data_[at]) |
                                      static_cast<unsigned char>(data_[at + 1]) << 8);
  }
  std::int16_t s16(std::size_t at) const { return static_cast<std::int16_t>(u16(at)); }
  std::uint32_t u32(std::size_t at) const {
    return u16(at) | static_cast<std::uint32_t>(u16(at + 2)) << 16;
  }
  std::uint8_t u8(std::size_t at) const {
    need(at, 1);
    return static_cast<unsigned char>(data_[at]);
  }
  std::string_view slice(std::size_t at, std::size_t n) const {
    need(at, n);
    return data_.substr(at, n);
  }

 private:
  void need(std::size_t at, std::size_t n) const {
    // Compares by subtraction because at + n could wrap round for a huge n and pass the test.
    if (at > data_.size() || n > data_.size() - at) {
      throw std::runtime_error(_("metafile record runs past the end of the file"));
    }
  }
  std::string_view data_;
};

// Origin and extents are in logical units, while the clip is already in thousandths of an inch.
// `font` is a slot number in the object table, with -1 for none selected.
struct DeviceState {
  double org_x = 0, org_y = 0;
  double ext_x = 1, ext_y = 1;
  std::uint16_t align = 0;
  Colour colour;
  int font = -1;
  std::optional<Rect> clip;
};

// The height stays in logical units, with its sign, until a text is emitted, because its scale
// depends on the window set at that time.
struct LogFont {
  int height = 0;
  Font font;
};

}  // namespace

Metafile parse_metafile(std::string_view data) {
  const Bytes b(data);
  // The least size is 40 bytes, 22 of placeable header and 18 of standard header; it is tested
  // first, so the key is read only when it is there.
  if (b.size() < wmf::kPlaceableBytes + 18 || b.u32(0) != wmf::kPlaceableKey) {
    throw std::runtime_error(_("not a placeable metafile"));
  }
  const int left = b.s16(6), top = b.s16(8), right = b.s16(10), bottom = b.s16(12);
  const int inch = b.u16(14);
  if (inch == 0 || right <= left || bottom <= top) {
    throw std::runtime_error(_("metafile has no usable bounding box"));
  }
  // The box is in units of `inch` to the inch: at 1440, a box 12240 wide is 8500 thousandths.
  const double to_thousandths = 1000.0 / inch;
  Metafile out;
  out.paper = {static_cast<int>(std::lround((right - left) * to_thousandths)),
               static_cast<int>(std::lround((bottom - top) * to_thousandths))};

  // Until the file sets a window, the window is the bounding box itself, so its left edge maps to
  // 0 and its right edge to the paper's width.
  DeviceState dc;
  dc.org_x = left;
  dc.org_y = top;
  dc.ext_x = right - left;
  dc.ext_y = bottom - top;
  std::vector<DeviceState> saved;
  std::map<int, LogFont> objects;

  // Logical units to thousandths of an inch from the top left corner of the picture.
  const auto px = [&](double x) {
    // Scales from the window to the box, then to thousandths. With a box 12240 wide at 1440 to the
    // inch, origin 0 and extent 1000, x = 500 becomes 4250.
    return (x - dc.org_x) * (right - left) / dc.ext_x * to_thousandths;
  };
  const auto py = [&](double y) {
    return (y - dc.org_y) * (bottom - top) / dc.ext_y * to_thousandths;
  };
  const auto rect = [&](int l, int t, int r, int bm) {
    return Rect{static_cast<int>(std::lround(px(l))), static_cast<int>(std::lround(py(t))),
                static_cast<int>(std::lround(px(r))), static_cast<int>(std::lround(py(bm)))};
  };

  // Adds one text under the current state; `clip` is the record's own rectangle, if it has one,
  // already in thousandths.
  const auto emit = [&](double x, double y, std::string_view text, std::optional<Rect> clip) {
    MetafileText& t = out.texts.emplace_back();
    t.x = px(x);
    t.y = py(y);
    t.align = dc.align;
    t.text = std::string(text);
    const auto it = objects.find(dc.font);
    if (it != objects.end()) {
      t.font = it->second.font;
      // The absolute value keeps sizes positive when a negative extent flips the vertical axis.
      const double scale = std::fabs((bottom - top) / dc.ext_y * to_thousandths);
      // A negative height gives the em and a positive one the whole cell; a height of 0, or no
      // font found, falls back to the font's own em height below.
      if (it->second.height < 0) t.em = -it->second.height * scale;
      if (it->second.height > 0) t.cell_height = it->second.height * scale;
    }
    if (t.em == 0 && t.cell_height == 0) t.em = t.font.em_height();
    t.font.colour = dc.colour;
    // A text must lie inside both clips, so the rectangles are intersected when the state and the
    // record each have one.
    if (dc.clip && clip) {
      clip = Rect{std::max(dc.clip->left, clip->left), std::max(dc.clip->top, clip->top),
                  std::min(dc.clip->right, clip->right), std::min(dc.clip->bottom, clip->bottom)};
    } else if (dc.clip) {
      clip = dc.clip;
    }
    t.clip = clip;
  };

  const std::size_t header = wmf::kPlaceableBytes;
  const std::size_t header_words = b.u16(header + 2);
  if (header_words < wmf::kHeaderWords) throw std::runtime_error(_("bad metafile header"));
  // The header states its own length, so records start after that many words: at byte 40 for the
  // usual 9.
  std::size_t at = header + header_words * 2;
  // Room for every text at once: a page holds a few hundred.
  std::size_t texts = 0;
  for (std::size_t r = at; r + 6 <= b.size();) {
    const std::uint32_t words = b.u32(r);
    const std::uint16_t function = b.u16(r + 4);
    // A size below 3 would stall or misalign this count, so it just stops; the loop below reports
    // the error.
    if (words < 3 || function == wmf::kEof) break;
    if (function == wmf::kTextOut || function == wmf::kExtTextOut) ++texts;
    r += static_cast<std::size_t>(words) * 2;
  }
  out.texts.reserve(texts);
  // Leaves only by the end record or an exception; data that stops without an end record throws on
  // the next read.
  while (true) {
    const std::uint32_t words = b.u32(at);
    const std::uint16_t function = b.u16(at + 4);
    // A record has at least a two-word size and a one-word function. Refusing less also ensures
    // that each pass moves forward.
    if (words < 3) throw std::runtime_error(_("bad metafile record size"));
    const std::size_t bytes = static_cast<std::size_t>(words) * 2;
    // Called only for its check that the whole record lies within the data.
    b.slice(at, bytes);
    const std::size_t p = at + 6;  // first parameter
    switch (function) {
      case wmf::kEof:
        return out;
      case wmf::kSetWindowOrg:
        // Parameters are stored last first, so y comes before x.
        dc.org_y = b.s16(p);
        dc.org_x = b.s16(p + 2);
        break;
      case wmf::kSetWindowExt:
        dc.ext_y = b.s16(p);
        dc.ext_x = b.s16(p + 2);
        // The extents are divisors in the conversion to thousandths.
        if (dc.ext_x == 0 || dc.ext_y == 0) throw std::runtime_error(_("zero window extent"));
        break;
      case wmf::kSetTextAlign:
        dc.align = b.u16(p);
        break;
      case wmf::kSetTextColor:
        dc.colour = {b.u8(p), b.u8(p + 1), b.u8(p + 2)};
        break;
      case wmf::kSaveDc:
        saved.push_back(dc);
        break;
      case wmf::kRestoreDc: {
        // The parameter counts back from the newest saved state: -1 takes that one, and -3 drops
        // two and takes the third.
        const int n = -b.s16(p);
        for (int i = 1; i < n && !saved.empty(); ++i) saved.pop_back();
        if (!saved.empty()) {
          const int font = dc.font;
          dc = saved.back();
          dc.font = font;
          saved.pop_back();
        }
        break;
      }
      case wmf::kIntersectClipRect: {
        // Stored as bottom, right, top, left. The rectangle is converted now, so a later window
        // change does not move it, and a further clip record can only shrink it.
        Rect r = rect(b.s16(p + 6), b.s16(p + 4), b.s16(p + 2), b.s16(p));
        if (dc.clip) {
          r = Rect{std::max(dc.clip->left, r.left), std::max(dc.clip->top, r.top),
                   std::min(dc.clip->right, r.right), std::min(dc.clip->bottom, r.bottom)};
        }
        dc.clip = r;
        break;
      }
      case wmf::kCreateFontIndirect: {
        LogFont f;
        f.height = b.s16(p);
        f.font.weight = b.s16(p + 8);
        if (f.font.weight == 0) f.font.weight = kWeightRegular;
        f.font.italic = b.u8(p + 10) != 0;
        f.font.underline = b.u8(p + 11) != 0;
        f.font.strikeout = b.u8(p + 12) != 0;
        const std::size_t face_at = p + 18;
        const std::size_t end = at + bytes;
        // The record may end before the full 32 bytes of the name, so only what it holds is read;
        // the name then stops at the first NUL, if there is one.
        const std::size_t face_room =
            face_at < end ? std::min<std::size_t>(wmf::kFaceNameBytes, end - face_at) : 0;
        const std::string_view face = b.slice(face_at, face_room);
        f.font.face = std::string(face.substr(0, face.find('\0')));
        // The record carries no handle: a new font takes the lowest free slot, so after slot 0 is
        // deleted the next font is number 0 again.
        int slot = 0;
        while (objects.count(slot)) ++slot;
        objects[slot] = std::move(f);
        break;
      }
      case wmf::kSelectObject:
        // An index with no font in the table leaves the current selection alone.
        if (objects.count(b.u16(p))) dc.font = b.u16(p);
        break;
      case wmf::kDeleteObject:
        objects.erase(b.u16(p));
        break;
      case wmf::kTextOut: {
        const int n = b.s16(p);
        if (n < 0) throw std::runtime_error(_("bad text length"));
        // The string is padded to an even length before y and x: 5 characters take 6 bytes.
        const std::size_t q = p + 2 + ((n + 1) & ~1);
        if (q + 4 > at + bytes) throw std::runtime_error(_("text runs past its record"));
        const std::string_view s = b.slice(p + 2, n);
        emit(b.s16(q + 2), b.s16(q), s, std::nullopt);
        break;
      }
      case wmf::kExtTextOut: {
        const double y = b.s16(p), x = b.s16(p + 2);
        const int n = b.s16(p + 4);
        const std::uint16_t options = b.u16(p + 6);
        if (n < 0) throw std::runtime_error(_("bad text length"));
        std::size_t s = p + 8;
        std::optional<Rect> clip;
        // Either flag means that a rectangle of 8 bytes precedes the string and must be stepped
        // over, but only the clipping flag makes it a clip. Its edges run left, top, right,
        // bottom, unlike those of a clip record.
        if (options & (wmf::kEtoClipped | wmf::kEtoOpaque)) {
          const Rect r = rect(b.s16(s), b.s16(s + 2), b.s16(s + 4), b.s16(s + 6));
          if (options & wmf::kEtoClipped) clip = r;
          s += 8;
        }
        if (s + n > at + bytes) throw std::runtime_error(_("text runs past its record"));
        emit(x, y, b.slice(s, n), clip);
        break;
      }
      // Other record types are passed over by their stated size.
      default:
        break;
    }
    at += bytes;
  }
}

// Opening at the end lets tellg() give the size; its -1 on failure is raised to 0. A read that
// comes up short at the end of the file is accepted and the buffer cut to what arrived, leaving
// parse_metafile() to judge it.
Metafile read_metafile(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) throw std::runtime_error(say(_("cannot read %s"), path.c_str()));
  // The whole file in one read: a page is a few kilobytes.
  std::string data(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)), '\0');
  in.seekg(0);
  in.read(data.data(), static_cast<std::streamsize>(data.size()));
  if (!in && !in.eof()) throw std::runtime_error(say(_("cannot read %s"), path.c_str()));
  data.resize(static_cast<std::size_t>(in.gcount()));
  return parse_metafile(data);
}

}  // namespace kpl52::report
