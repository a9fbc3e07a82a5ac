// Record types and constants of the Windows Metafile format, as the writer and the player use
// them. Every value is little-endian; sizes are counted in 16-bit words.
#pragma once

#include <cstdint>

namespace kpl52::report::wmf {

inline constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
inline constexpr int kPlaceableBytes = 22;
inline constexpr int kHeaderWords = 9;
inline constexpr std::uint16_t kVersion = 0x0300;
inline constexpr std::uint16_t kMemoryMetafile = 1;

enum Function : std::uint16_t {
  kEof = 0x0000,
  kSaveDc = 0x001E,
  kSetBkMode = 0x0102,
  kSetMapMode = 0x0103,
  kRestoreDc = 0x0127,
  kSelectObject = 0x012D,
  kSetTextAlign = 0x012E,
  kDeleteObject = 0x01F0,
  kSetTextColor = 0x0209,
  kSetWindowOrg = 0x020B,
  kSetWindowExt = 0x020C,
  kCreateFontIndirect = 0x02FB,
  kIntersectClipRect = 0x0416,
  kTextOut = 0x0521,
  kExtTextOut = 0x0A32,
};

inline constexpr std::uint16_t kMapAnisotropic = 8;
inline constexpr std::uint16_t kTransparent = 1;

// Text alignment flags.
inline constexpr std::uint16_t kTaLeft = 0x0000;
inline constexpr std::uint16_t kTaRight = 0x0002;
inline constexpr std::uint16_t kTaCenter = 0x0006;
inline constexpr std::uint16_t kTaHorizontalMask = 0x0006;
inline constexpr std::uint16_t kTaTop = 0x0000;
inline constexpr std::uint16_t kTaBottom = 0x0008;
inline constexpr std::uint16_t kTaBaseline = 0x0018;
inline constexpr std::uint16_t kTaVerticalMask = 0x0018;

// ExtTextOut options.
inline constexpr std::uint16_t kEtoOpaque = 0x0002;
inline constexpr std::uint16_t kEtoClipped = 0x0004;

// LOGFONT fields.
inline constexpr std::uint8_t kAnsiCharset = 0;
inline constexpr std::uint8_t kOutTtPrecis = 4;
inline constexpr std::uint8_t kProofQuality = 2;
inline constexpr std::uint8_t kVariablePitch = 0x02;
inline constexpr std::uint8_t kFamilyRoman = 0x10;
inline constexpr std::uint8_t kFamilySwiss = 0x20;
inline constexpr int kFaceNameBytes = 32;

}  // namespace kpl52::report::wmf
