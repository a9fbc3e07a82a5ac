/*
 * Turns a laid-out page into the bytes of a metafile. PageRecorder lays out the items one by one
 * and sends their runs to a RecordWriter, leaving out font, colour and alignment records that
 * would repeat the current state. The headers are built last and put in front, because they hold
 * the total size, the object count and the largest record. When a Metafile is passed in, it is
 * filled from the same clamped values as the records, so the two must be changed together. A
 * PageRecorder serves for one record() call, since finish() moves the body out.
 */
#include "platform/report/metafile_writer.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "platform/files/output_file.h"
#include "platform/report/metafile_format.h"
#include "platform/report/text_layout.h"

namespace kpl52::report {
namespace {

// Out-of-range values stop at the limit instead of wrapping: 40000 becomes 32767, not -25536.
std::int16_t clamp16(int v) { return static_cast<std::int16_t>(std::clamp(v, -32768, 32767)); }

// Appends little-endian values to a byte string. A record lies between begin() and end() and
// cannot be nested, as there is one start_; values written outside such a pair are plain bytes,
// which is how finish() writes the headers.
class RecordWriter {
 public:
  // Starts a record; the size is filled in by end().
  void begin(std::uint16_t function) {
    start_ = out_.size();
    word32(0);
    word(function);
  }
  void end() {
    // Sizes count whole words, so an odd record gets a padding byte. A clipless text of 5 bytes
    // takes 6 + 8 + 5 = 19 bytes, is padded to 20 and has size 10; its own length field still says
    // 5.
    if ((out_.size() - start_) % 2 != 0) out_ += '\0';
    const std::uint32_t words = static_cast<std::uint32_t>((out_.size() - start_) / 2);
    // Overwrites the four zero bytes that begin() reserved, low byte first.
    for (int i = 0; i < 4; ++i) out_[start_ + i] = static_cast<char>((words >> (8 * i)) & 0xFF);
    max_record_ = std::max(max_record_, words);
  }
  void word(std::uint16_t v) {
    out_ += static_cast<char>(v & 0xFF);
    out_ += static_cast<char>(v >> 8);
  }
  void word(std::int16_t v) { word(static_cast<std::uint16_t>(v)); }
  void word32(std::uint32_t v) {
    word(static_cast<std::uint16_t>(v & 0xFFFF));
    word(static_cast<std::uint16_t>(v >> 16));
  }
  void byte(std::uint8_t v) { out_ += static_cast<char>(v); }
  void bytes(std::string_view s) { out_ += s; }

  std::string& data() { return out_; }
  std::uint32_t max_record() const { return max_record_; }

 private:
  std::string out_;
  std::size_t start_ = 0;
  std::uint32_t max_record_ = 0;
};

// Keeps the font, colour and alignment last recorded, as a player would hold them. Their starting
// values match no text, so the first text records all three.
class PageRecorder {
 public:
  PageRecorder(const Page& page, FontLibrary& fonts, Metafile* drawn)
      : page_(page), fonts_(fonts), drawn_(drawn) {}

  std::string record() {
    r_.begin(wmf::kSetMapMode);
    r_.word(wmf::kMapAnisotropic);
    r_.end();
    r_.begin(wmf::kSetWindowOrg);
    r_.word(std::int16_t{0});
    r_.word(std::int16_t{0});
    r_.end();
    r_.begin(wmf::kSetWindowExt);
    // The format takes the vertical value first here, and likewise for the position in ExtTextOut;
    // the clip rectangle goes left, top, right, bottom.
    r_.word(clamp16(page_.paper.height));
    r_.word(clamp16(page_.paper.width));
    r_.end();
    if (drawn_) {
      drawn_->paper = {clamp16(page_.paper.width), clamp16(page_.paper.height)};
      drawn_->texts.clear();
    }
    r_.begin(wmf::kSetBkMode);
    r_.word(wmf::kTransparent);
    r_.end();
    for (const auto& item : page_.items) {
      for (const auto& run : lay_out(item, fonts_)) text(run);
    }
    // The last font has no successor whose selection would delete it.
    if (selected_ >= 0) delete_object(selected_);
    r_.begin(wmf::kEof);
    r_.end();
    return finish();
  }

 private:
  void text(const TextRun& run) {
    select_font(*run.font);
    const Colour colour = run.font->colour.value_or(Colour{});
    // Colour is a record of its own, which is why same_face() ignores it. A font without a colour
    // is recorded as black.
    if (!colour_ || !(*colour_ == colour)) {
      r_.begin(wmf::kSetTextColor);
      r_.byte(colour.red);
      r_.byte(colour.green);
      r_.byte(colour.blue);
      r_.byte(0);
      r_.end();
      colour_ = colour;
    }
    std::uint16_t align = wmf::kTaTop | wmf::kTaLeft;
    if (run.align == Align::kRight) align = wmf::kTaTop | wmf::kTaRight;
    if (run.align == Align::kCentre) align = wmf::kTaTop | wmf::kTaCenter;
    if (align != align_) {
      r_.begin(wmf::kSetTextAlign);
      r_.word(align);
      r_.end();
      align_ = align;
    }
    std::string bytes = run.text;
    // Done before the length is written, so that the count agrees with the bytes that follow.
    // Cutting at 8000 keeps the count within a signed 16-bit word; the rest of a longer text is
    // dropped.
    bytes.erase(std::remove(bytes.begin(), bytes.end(), '\0'), bytes.end());
    if (bytes.size() > 8000) bytes.resize(8000);
    r_.begin(wmf::kExtTextOut);
    r_.word(clamp16(run.y));
    r_.word(clamp16(run.x));
    r_.word(static_cast<std::int16_t>(bytes.size()));
    r_.word(run.clip ? wmf::kEtoClipped : std::uint16_t{0});
    if (run.clip) {
      r_.word(clamp16(run.clip->left));
      r_.word(clamp16(run.clip->top));
      r_.word(clamp16(run.clip->right));
      r_.word(clamp16(run.clip->bottom));
    }
    r_.bytes(bytes);
    r_.end();
    if (drawn_) {
      // The text as a reader of this record finds it.
      MetafileText t;
      t.x = clamp16(run.x);
      t.y = clamp16(run.y);
      t.align = align;
      t.font = recorded_;
      t.font.colour = colour;
      // The sign tells the two kinds of height apart: negative is an em height, positive a cell
      // height.
      if (recorded_height_ < 0) t.em = -recorded_height_;
      if (recorded_height_ > 0) t.cell_height = recorded_height_;
      // A recorded height of 0 falls back to the default Font's size, because recorded_ never
      // takes over the points: 9 points, an em of 125.
      if (t.em == 0 && t.cell_height == 0) t.em = t.font.em_height();
      if (run.clip) {
        t.clip = Rect{clamp16(run.clip->left), clamp16(run.clip->top), clamp16(run.clip->right),
                      clamp16(run.clip->bottom)};
      }
      t.text = std::move(bytes);
      drawn_->texts.push_back(std::move(t));
    }
  }

  void select_font(const Font& font) {
    if (font_ && same_face(*font_, font)) return;
    // Objects take the lowest free slot of the object table; two slots suffice: the new font
    // is created and selected before the old one is deleted.
    const int slot = selected_ == 0 ? 1 : 0;
    const auto height = static_cast<std::int16_t>(-font.em_height());
    const int weight = std::clamp(font.weight, 0, 1000);
    r_.begin(wmf::kCreateFontIndirect);
    r_.word(height);
    r_.word(std::int16_t{0});  // width: the face's own
    r_.word(std::int16_t{0});  // escapement
    r_.word(std::int16_t{0});  // orientation
    r_.word(static_cast<std::int16_t>(weight));
    r_.byte(font.italic ? 1 : 0);
    r_.byte(font.underline ? 1 : 0);
    r_.byte(font.strikeout ? 1 : 0);
    r_.byte(wmf::kAnsiCharset);
    r_.byte(wmf::kOutTtPrecis);
    r_.byte(0);  // clip precision: default
    r_.byte(wmf::kProofQuality);
    r_.byte(wmf::kVariablePitch | family(font.face));
    // One byte is held back so that the 32-byte field ends in a zero even for a long name.
    std::string face = font.face.substr(0, wmf::kFaceNameBytes - 1);
    face.erase(std::remove(face.begin(), face.end(), '\0'), face.end());
    if (drawn_) {
      recorded_ = Font{};
      recorded_.face = face;
      // Weight 0 means the default weight in a LOGFONT, so it is noted as regular.
      recorded_.weight = weight == 0 ? kWeightRegular : weight;
      recorded_.italic = font.italic;
      recorded_.underline = font.underline;
      recorded_.strikeout = font.strikeout;
      recorded_height_ = height;
    }
    face.resize(wmf::kFaceNameBytes, '\0');
    r_.bytes(face);
    r_.end();
    // The highest slot used plus one; the header needs it as the size of the object table.
    objects_ = std::max(objects_, slot + 1);
    r_.begin(wmf::kSelectObject);
    r_.word(static_cast<std::uint16_t>(slot));
    r_.end();
    if (selected_ >= 0) delete_object(selected_);
    selected_ = slot;
    // The address is kept, not a copy, so the Font must still exist when the next run is compared
    // with it.
    font_ = &font;
  }

  void delete_object(int slot) {
    r_.begin(wmf::kDeleteObject);
    r_.word(static_cast<std::uint16_t>(slot));
    r_.end();
  }

  static bool same_face(const Font& a, const Font& b) {
    return a.face == b.face && a.em_height() == b.em_height() && a.weight == b.weight &&
           a.italic == b.italic && a.underline == b.underline && a.strikeout == b.strikeout;
  }

  static std::uint8_t family(const std::string& face) {
    static constexpr const char* kRoman[] = {"Garamond", "Times New Roman", "Georgia"};
    for (const char* f : kRoman) {
      if (strcasecmp(f, face.c_str()) == 0) return wmf::kFamilyRoman;
    }
    return wmf::kFamilySwiss;
  }

  std::string finish() {
    std::string body = std::move(r_.data());
    // Counts the standard header and the records but not the placeable header. The division leaves
    // no remainder because end() pads records to whole words.
    const std::uint32_t total_words =
        static_cast<std::uint32_t>(body.size() / 2 + wmf::kHeaderWords);

    RecordWriter head;
    // Placeable header: key, handle, bounding box, units per inch, reserved, checksum.
    head.word32(wmf::kPlaceableKey);
    head.word(std::uint16_t{0});
    head.word(std::int16_t{0});
    head.word(std::int16_t{0});
    head.word(clamp16(page_.paper.width));
    head.word(clamp16(page_.paper.height));
    head.word(std::uint16_t{1000});
    head.word32(0);
    std::uint16_t checksum = 0;
    const std::string& h = head.data();
    // The checksum is the XOR of the ten words before it: key 2, handle 1, box 4, units 1,
    // reserved 2.
    for (std::size_t i = 0; i < 10; ++i) {
      checksum ^= static_cast<std::uint16_t>(static_cast<unsigned char>(h[2 * i]) |
                                             static_cast<unsigned char>(h[2 * i + 1]) << 8);
    }
    head.word(checksum);
    // Metafile header.
    head.word(wmf::kMemoryMetafile);
    head.word(static_cast<std::uint16_t>(wmf::kHeaderWords));
    head.word(wmf::kVersion);
    head.word32(total_words);
    head.word(static_cast<std::uint16_t>(objects_));
    head.word32(r_.max_record());
    head.word(std::uint16_t{0});
    return head.data() + body;
  }

  const Page& page_;
  FontLibrary& fonts_;
  Metafile* drawn_;
  Font recorded_;  // the selected font as its record holds it
  int recorded_height_ = 0;
  RecordWriter r_;
  const Font* font_ = nullptr;
  int selected_ = -1;
  int objects_ = 0;
  std::optional<Colour> colour_;
  std::uint16_t align_ = 0xFFFF;
};

}  // namespace

std::string metafile_bytes(const Page& page, FontLibrary& fonts, Metafile* drawn) {
  return PageRecorder(page, fonts, drawn).record();
}

void write_metafile(const Page& page, const std::string& path, FontLibrary& fonts,
                    Metafile* drawn) {
  std::string error;
  // The bytes are complete before the file is touched, so an exception during layout leaves an
  // existing file as it was.
  if (!files::write_file(path, metafile_bytes(page, fonts, drawn), error))
    throw std::runtime_error(error);
}

}  // namespace kpl52::report
