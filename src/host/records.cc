/*
 * Turns the field lists of the header into run-time descriptions of the host's tables. Each list
 * is expanded a second time here, into column names, offsets, sizes and kinds, so a description
 * follows its record struct without being written by hand. Those arrays and the primary-key lists
 * are gathered into one table indexed by TableId, which table_desc and all_tables expose.
 * record_of gives the matching buffer, and a field's address is that pointer plus the field's
 * offset. The named keys at the end reuse the same primary-key lists.
 */
#include "host/records.h"

#include <array>
#include <cstddef>

namespace kpl52 {

namespace {

// The field's own spelling becomes the column name, so renaming a field renames the column asked
// of the database. A type with no field_kind specialisation fails to compile. In IdRecord, F(Long,
// ID) gives {"ID", 0, 4, kLong}.
#define KPL52_DESCRIBE(type, name) \
  FieldDesc{#name, offsetof(Rec, name), sizeof(type), field_kind<type>::value},

// The list macro passes only a type and a name, so the Rec alias is how KPL52_DESCRIBE learns
// which struct to measure. The lambda gives each table its own alias, and to_array counts the
// fields.
#define KPL52_TABLE_FIELDS(REC, LIST)                        \
  []() {                                                     \
    using Rec = REC;                                         \
    return std::to_array<FieldDesc>({LIST(KPL52_DESCRIBE)}); \
  }()

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
const auto kCig = KPL52_TABLE_FIELDS(CigRecord, KPL52_CIG_FIELDS);
const auto kCigt = KPL52_TABLE_FIELDS(CigtRecord, KPL52_CIGT_FIELDS);
const auto kCigd = KPL52_TABLE_FIELDS(CigdRecord, KPL52_CIGD_FIELDS);
const auto kFpf = KPL52_TABLE_FIELDS(FpfRecord, KPL52_FPF_FIELDS);
const auto kBco = KPL52_TABLE_FIELDS(BcoRecord, KPL52_BCO_FIELDS);
const auto kBcu = KPL52_TABLE_FIELDS(BcuRecord, KPL52_BCU_FIELDS);
const auto kFct = KPL52_TABLE_FIELDS(FctRecord, KPL52_FCT_FIELDS);
const auto kPro = KPL52_TABLE_FIELDS(ProRecord, KPL52_PRO_FIELDS);
const auto kCue = KPL52_TABLE_FIELDS(CueRecord, KPL52_CUE_FIELDS);
const auto kMch = KPL52_TABLE_FIELDS(MchRecord, KPL52_MCH_FIELDS);
const auto kMcp = KPL52_TABLE_FIELDS(McpRecord, KPL52_MCP_FIELDS);
const auto kRru = KPL52_TABLE_FIELDS(RruRecord, KPL52_RRU_FIELDS);
const auto kVsv = KPL52_TABLE_FIELDS(VsvRecord, KPL52_VSV_FIELDS);
const auto kUsp = KPL52_TABLE_FIELDS(UspRecord, KPL52_USP_FIELDS);
const auto kCbtn = KPL52_TABLE_FIELDS(CbtnRecord, KPL52_CBTN_FIELDS);
const auto kBct = KPL52_TABLE_FIELDS(BctRecord, KPL52_BCT_FIELDS);
const auto kId = KPL52_TABLE_FIELDS(IdRecord, KPL52_ID_FIELDS);
#pragma GCC diagnostic pop

using Names = std::string_view;
// Key columns are plain strings that must match the field names of the record. The arrays have
// static storage because TableDesc and Key keep only spans over them.
constexpr Names kPkCig[] = {"CNSCIG"};
constexpr Names kPkCigt[] = {"CNSCIGT"};
constexpr Names kPkCigd[] = {"CNSCIG", "CNSFCT"};
constexpr Names kPkFpf[] = {"FORMAPAGO"};
constexpr Names kPkBco[] = {"BANCO"};
constexpr Names kPkBcu[] = {"BANCO", "SUCURSAL"};
constexpr Names kPkFct[] = {"CNSFCT"};
constexpr Names kPkPro[] = {"IDTERCERO"};
constexpr Names kPkCue[] = {"COMPANIA", "CUENTA"};
constexpr Names kPkMcp[] = {"MCPCNS"};
// Serves the tables described by IdRecord and also RRU, whose own record has an ID field.
constexpr Names kPkId[] = {"ID"};
constexpr Names kPkVsv[] = {"CLAVE"};
constexpr Names kPkUsp[] = {"USUARIO", "APLICACION", "PROCESO"};
constexpr Names kPkCbtn[] = {"TABLACNS"};
constexpr Names kPkBct[] = {"BANCO", "SUCURSAL", "CTA_BCO"};
// MCH rows are found by MCPCNS; the host keeps no key of its own on them.
constexpr Names kPkNone[] = {"MCPCNS"};

// R cannot be deduced and is used only for its size, so the caller must name the same struct that
// the field array was built from.
template <typename R>
TableDesc make(TableId id, std::string_view name, std::span<const FieldDesc> f,
               std::span<const Names> pk) {
  return TableDesc{id, name, f, pk, sizeof(R)};
}

// Slot i describes the table whose TableId value is i. The 17 key-only tables and the 16 with
// their own record fill all 33 slots. An id added to the enum but not here would keep an empty
// name and id 0, which reads as CBT.
const std::array<TableDesc, kTableCount> kTables = [] {
  std::array<TableDesc, kTableCount> t{};
  auto other = [&](TableId id, std::string_view name) {
    t[static_cast<std::size_t>(id)] = make<IdRecord>(id, name, kId, kPkId);
  };
  for (auto [id, name] :
       std::initializer_list<std::pair<TableId, std::string_view>>{{TableId::CBT, "CBT"},
                                                                   {TableId::CUI, "CUI"},
                                                                   {TableId::IPF, "IPF"},
                                                                   {TableId::GCSP, "GCSP"},
                                                                   {TableId::TDR, "TDR"},
                                                                   {TableId::WDUM, "WDUM"},
                                                                   {TableId::WQBS, "WQBS"},
                                                                   {TableId::MBC, "MBC"},
                                                                   {TableId::MBCD, "MBCD"},
                                                                   {TableId::FCTI, "FCTI"},
                                                                   {TableId::CIGH, "CIGH"},
                                                                   {TableId::EPR, "EPR"},
                                                                   {TableId::SAC, "SAC"},
                                                                   {TableId::TRC, "TRC"},
                                                                   {TableId::CUZ, "CUZ"},
                                                                   {TableId::CIGN, "CIGN"},
                                                                   {TableId::GCSS, "GCSS"}})
    other(id, name);
  // The slot comes from the descriptor's own id, so the two cannot disagree: CIG has value 3 and
  // lands in slot 3.
  auto set = [&](TableDesc d) { t[static_cast<std::size_t>(d.id)] = d; };
  set(make<CigRecord>(TableId::CIG, "CIG", kCig, kPkCig));
  set(make<CigtRecord>(TableId::CIGT, "CIGT", kCigt, kPkCigt));
  set(make<CigdRecord>(TableId::CIGD, "CIGD", kCigd, kPkCigd));
  set(make<FpfRecord>(TableId::FPF, "FPF", kFpf, kPkFpf));
  set(make<BcoRecord>(TableId::BCO, "BCO", kBco, kPkBco));
  set(make<BcuRecord>(TableId::BCU, "BCU", kBcu, kPkBcu));
  set(make<FctRecord>(TableId::FCT, "FCT", kFct, kPkFct));
  set(make<ProRecord>(TableId::PRO, "PRO", kPro, kPkPro));
  set(make<CueRecord>(TableId::CUE, "CUE", kCue, kPkCue));
  set(make<MchRecord>(TableId::MCH, "MCH", kMch, kPkNone));
  set(make<McpRecord>(TableId::MCP, "MCP", kMcp, kPkMcp));
  set(make<RruRecord>(TableId::RRU, "RRU", kRru, kPkId));
  set(make<VsvRecord>(TableId::VSV, "VSV", kVsv, kPkVsv));
  set(make<UspRecord>(TableId::USP, "USP", kUsp, kPkUsp));
  set(make<CbtnRecord>(TableId::CBTN, "CBTN", kCbtn, kPkCbtn));
  set(make<BctRecord>(TableId::BCT, "BCT", kBct, kPkBct));
  return t;
}();

}  // namespace

// The id is not range-checked; TableId::Count is one past the last slot and must not be passed.
const TableDesc& table_desc(TableId id) { return kTables[static_cast<std::size_t>(id)]; }
std::span<const TableDesc> all_tables() { return kTables; }

// The case chosen here must agree with the record type given to make for the same id, since the
// offsets in the description are applied to this untyped pointer.
void* record_of(Records& r, TableId id) {
  switch (id) {
    case TableId::CIG:
      return &r.CIG;
    case TableId::CIGT:
      return &r.CIGT;
    case TableId::CIGD:
      return &r.CIGD;
    case TableId::FPF:
      return &r.FPF;
    case TableId::BCO:
      return &r.BCO;
    case TableId::BCU:
      return &r.BCU;
    case TableId::FCT:
      return &r.FCT;
    case TableId::PRO:
      return &r.PRO;
    case TableId::CUE:
      return &r.CUE;
    case TableId::MCH:
      return &r.MCH;
    case TableId::MCP:
      return &r.MCP;
    case TableId::RRU:
      return &r.RRU;
    case TableId::VSV:
      return &r.VSV;
    case TableId::USP:
      return &r.USP;
    case TableId::CBTN:
      return &r.CBTN;
    case TableId::BCT:
      return &r.BCT;
    // Key-only tables share this one buffer, so filling it for one replaces the key left by
    // another. A table given its own record needs a case above, or its offsets would run past
    // these four bytes.
    default:
      return &r.OTHER;
  }
}

// The header's extern declarations give these const objects external linkage.
const Key CIG_CIGLLAVE0{TableId::CIG, "CIGLLAVE0", kPkCig};
const Key CIGT_CIGTLLAVE0{TableId::CIGT, "CIGTLLAVE0", kPkCigt};
const Key FPF_FPFLLAVE{TableId::FPF, "FPFLLAVE", kPkFpf};
const Key BCO_BCOLLAVE{TableId::BCO, "BCOLLAVE", kPkBco};
const Key BCU_BCULLAVE{TableId::BCU, "BCULLAVE", kPkBcu};
const Key FCT_FCTLLAVE0{TableId::FCT, "FCTLLAVE0", kPkFct};
const Key PRO_PROLLAVE{TableId::PRO, "PROLLAVE", kPkPro};
const Key CUE_CUELLAVE{TableId::CUE, "CUELLAVE", kPkCue};
const Key MCP_MCPLLAVE{TableId::MCP, "MCPLLAVE", kPkMcp};

}  // namespace kpl52
