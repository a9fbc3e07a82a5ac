// The host tables' record buffers, as the run reads and fills them.
//
// Every table is listed once as a field list (NAME_FIELDS below); the same list makes the record
// struct and the column description that the data library uses to move rows between the
// database and the buffer. Column names are the field names. Widths: a field the run only reads
// is declared wide enough for what the run takes from it and for the cut the run relies on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "host/date.h"
#include "host/text.h"

namespace kpl52 {

// A timestamp column held as a date followed by a time (8 bytes).
struct Stamp {
  Date date;
  Time time;
};
static_assert(sizeof(Stamp) == 8);

enum class FieldKind : std::uint8_t { Text, PText, Real, Long, Short, Byte, CalendarDate, Stamp };

template <typename T>
struct field_kind;
template <std::size_t N>
struct field_kind<Text<N>> {
  static constexpr FieldKind value = FieldKind::Text;
};
template <std::size_t N>
struct field_kind<PText<N>> {
  static constexpr FieldKind value = FieldKind::PText;
};
template <>
struct field_kind<double> {
  static constexpr FieldKind value = FieldKind::Real;
};
template <>
struct field_kind<std::int32_t> {
  static constexpr FieldKind value = FieldKind::Long;
};
template <>
struct field_kind<std::int16_t> {
  static constexpr FieldKind value = FieldKind::Short;
};
template <>
struct field_kind<std::uint8_t> {
  static constexpr FieldKind value = FieldKind::Byte;
};
template <>
struct field_kind<Stamp> {
  static constexpr FieldKind value = FieldKind::Stamp;
};
// Date and Long are both int32_t: date fields are declared with DateField.
struct DateField {
  Date value;
};
template <>
struct field_kind<DateField> {
  static constexpr FieldKind value = FieldKind::CalendarDate;
};

struct FieldDesc {
  std::string_view column;
  std::size_t offset;
  std::size_t size;
  FieldKind kind;
};

using Long = std::int32_t;
using Short = std::int16_t;
using Byte = std::uint8_t;

// clang-format off
#define KPL52_CIG_FIELDS(F) \
  F(Text<41>, CNSCIG) F(Text<17>, N_CBTE) F(Text<21>, IDTERCERO) F(DateField, FECHA_PAGO) \
  F(double, VR_NETO) F(Text<2>, OTRO_BENEF) F(Text<101>, BENEFICIARIO) \
  F(Text<4001>, OBSERVACIONES) F(Text<21>, COMPANIA)

#define KPL52_CIGT_FIELDS(F) \
  F(Text<41>, CNSCIGT) F(Text<17>, N_CBTE) F(Text<21>, IDTERCERO) F(DateField, FECHA_PAGO) \
  F(double, VR_NETO) F(Text<21>, COMPANIA)

#define KPL52_CIGD_FIELDS(F) \
  F(Text<41>, CNSCIG) F(Text<41>, CNSFCT) F(Text<17>, N_FACTURA) F(Text<17>, FORMAPAGO) \
  F(Text<5>, BANCO) F(Text<21>, SUCURSAL) F(Text<21>, CTA_BCO) F(Text<21>, N_CHEQUE) \
  F(Text<41>, TABLACNS) F(Text<41>, CNSCIGT) F(double, VALOR)

#define KPL52_FPF_FIELDS(F) F(Text<17>, FORMAPAGO) F(Text<2>, TIPO) F(Text<41>, NOMBRE)

#define KPL52_BCO_FIELDS(F) F(Text<5>, BANCO) F(Text<101>, NOMBRE)

#define KPL52_BCU_FIELDS(F) F(Text<5>, BANCO) F(Text<21>, SUCURSAL) F(Text<41>, NOMBRE)

#define KPL52_FCT_FIELDS(F) \
  F(Text<41>, CNSFCT) F(Text<17>, N_FACTURA) F(double, VR_TOTAL) F(double, ACUM_PAG) \
  F(Text<21>, EMPLEADO) F(Text<21>, COMPROBANTEI) F(Text<31>, CUENTA) F(Text<21>, COMPANIA)

#define KPL52_PRO_FIELDS(F) \
  F(Text<21>, IDTERCERO) F(Text<201>, RAZONSOCIAL) F(Text<21>, NIT) F(Text<101>, CTA_BCO) \
  F(Text<1000>, EMAIL) F(Text<5>, BANCO) F(Text<2>, TIPO_CTA)

#define KPL52_CUE_FIELDS(F) F(Text<21>, COMPANIA) F(Text<31>, CUENTA) F(Text<61>, NOMBRE)

// One accounting movement line: 64 fields, packed, 1218 bytes (the layout of a QMCH entry).
#define KPL52_MCH_FIELDS(F) \
  F(Text<21>, COMPANIA) F(Text<5>, ANO) F(Text<3>, MES) F(Text<21>, UBICACION) \
  F(Text<41>, MCPCNS) F(Text<21>, COMPROBANTE) F(Text<21>, DOCUMENTO) F(Text<41>, NROASIENTO) \
  F(DateField, FECHACTABLE) F(Text<31>, CUENTA) F(Text<21>, IDTERCERO) F(Text<61>, DETALLE) \
  F(double, VALOR) F(double, CANTIDAD) F(Text<3>, TIPO) F(Text<4>, MONEDA) F(double, TASA) \
  F(double, VALOROTRO) F(double, VALORBASE) F(double, PORCENTAJE) F(Text<5>, CPTORETEN) \
  F(Text<21>, REFERENCIA2) F(Text<21>, REFERENCIA1) F(Text<21>, CCOSTO) F(Text<21>, AREA) \
  F(Text<21>, DPTO) F(Text<21>, GRUPO) F(Text<21>, SUBGRUPO) F(Text<21>, PRODUCTO) \
  F(Text<21>, SECCION) F(Text<21>, SUCURSAL) F(Text<5>, BANCO_G) F(Text<21>, SUCURSAL_G) \
  F(Text<21>, CTA_BCO_G) F(Text<21>, N_CHEQUE) \
  F(Text<31>, USUARIO) F(Stamp, FECHA_MDF) F(Text<21>, PROGRAMA) F(Text<131>, AUXILIAR) \
  F(Text<9>, TABLA) F(Text<41>, CNSTABLA) F(Text<21>, PROYECTO) F(Text<21>, NIVEL) \
  F(Text<6>, IDSEDE) F(Text<31>, CNSPUC) F(Text<3>, DIA) F(Text<21>, DIVISION) \
  F(Text<21>, SUBDIVISION) F(Short, N_CUOTA) F(Text<2>, IDMANUAL) F(Text<2>, MNJ_CONVENIO) \
  F(Text<21>, CONVENIO) F(Text<31>, CPTCONVENIO) F(Text<41>, LOTE_SUMINISTRO) \
  F(Stamp, FCH_PRG) F(Text<21>, REMISION) F(Text<13>, N_PRESTAMO) F(Long, CNSEMPZ) \
  F(Text<2>, INDCPTORET) F(Text<5>, ANO_CAUS) F(Text<3>, MES_CAUS) F(Text<21>, DOCUMENTOEQ) \
  F(Text<17>, LIBRO) F(Text<31>, IMPUTACION)

#define KPL52_MCP_FIELDS(F) \
  F(Text<41>, MCPCNS) F(Text<21>, COMPANIA) F(Text<21>, COMPROBANTE) F(Text<21>, DOCUMENTO) \
  F(DateField, FECHA) F(double, VALOR)

#define KPL52_RRU_FIELDS(F) \
  F(PText<1500>, MENSAJE) F(Long, ID) F(Stamp, FECHA) F(Text<31>, USUARIO) F(Text<26>, PROCESO)

#define KPL52_VSV_FIELDS(F) \
  F(Text<41>, CLAVE) F(Text<256>, VALOR) F(Text<256>, DESCRIPCION) F(Text<21>, TIPO)

#define KPL52_USP_FIELDS(F) F(Text<31>, USUARIO) F(Text<13>, APLICACION) F(Text<26>, PROCESO)

#define KPL52_CBTN_FIELDS(F) F(Text<41>, TABLACNS) F(Text<11>, PREFIJO) F(Long, SIGUIENTE)

#define KPL52_BCT_FIELDS(F) \
  F(Text<5>, BANCO) F(Text<21>, SUCURSAL) F(Text<21>, CTA_BCO) F(Text<31>, CUENTA) \
  F(Long, SIG_CHEQUE)

#define KPL52_ID_FIELDS(F) F(Long, ID)
// clang-format on

#define KPL52_DECLARE_FIELD(type, name) type name;

#pragma pack(push, 1)
struct CigRecord {
  KPL52_CIG_FIELDS(KPL52_DECLARE_FIELD)
};
struct CigtRecord {
  KPL52_CIGT_FIELDS(KPL52_DECLARE_FIELD)
};
struct CigdRecord {
  KPL52_CIGD_FIELDS(KPL52_DECLARE_FIELD)
};
struct FpfRecord {
  KPL52_FPF_FIELDS(KPL52_DECLARE_FIELD)
};
struct BcoRecord {
  KPL52_BCO_FIELDS(KPL52_DECLARE_FIELD)
};
struct BcuRecord {
  KPL52_BCU_FIELDS(KPL52_DECLARE_FIELD)
};
struct FctRecord {
  KPL52_FCT_FIELDS(KPL52_DECLARE_FIELD)
};
struct ProRecord {
  KPL52_PRO_FIELDS(KPL52_DECLARE_FIELD)
};
struct CueRecord {
  KPL52_CUE_FIELDS(KPL52_DECLARE_FIELD)
};
struct MchRecord {
  KPL52_MCH_FIELDS(KPL52_DECLARE_FIELD)
};
struct McpRecord {
  KPL52_MCP_FIELDS(KPL52_DECLARE_FIELD)
};
struct RruRecord {
  KPL52_RRU_FIELDS(KPL52_DECLARE_FIELD)
};
struct VsvRecord {
  KPL52_VSV_FIELDS(KPL52_DECLARE_FIELD)
};
struct UspRecord {
  KPL52_USP_FIELDS(KPL52_DECLARE_FIELD)
};
struct CbtnRecord {
  KPL52_CBTN_FIELDS(KPL52_DECLARE_FIELD)
};
struct BctRecord {
  KPL52_BCT_FIELDS(KPL52_DECLARE_FIELD)
};
struct IdRecord {
  KPL52_ID_FIELDS(KPL52_DECLARE_FIELD)
};
#pragma pack(pop)

static_assert(sizeof(DateField) == 4);
static_assert(sizeof(MchRecord) == 1218, "an accounting line has the exact layout of an MCH row");

// Every table the run opens, uses or enlists, plus the host's own.
enum class TableId : std::uint8_t {
  CBT,
  CUI,
  BCO,
  CIG,
  IPF,
  GCSP,
  TDR,
  WDUM,
  WQBS,
  CIGT,
  RRU,
  MBC,
  MBCD,
  FCTI,
  CUE,
  FPF,
  CIGD,
  CIGH,
  PRO,
  FCT,
  EPR,
  BCT,
  BCU,
  MCH,
  MCP,
  SAC,
  CBTN,
  TRC,
  CUZ,
  CIGN,
  GCSS,
  VSV,
  USP,
  Count
};
inline constexpr std::size_t kTableCount = static_cast<std::size_t>(TableId::Count);

// The record buffers of one thread, one per table.
struct Records {
  CigRecord CIG;
  CigtRecord CIGT;
  CigdRecord CIGD;
  FpfRecord FPF;
  BcoRecord BCO;
  BcuRecord BCU;
  FctRecord FCT;
  ProRecord PRO;
  CueRecord CUE;
  MchRecord MCH;
  McpRecord MCP;
  RruRecord RRU;
  VsvRecord VSV;
  UspRecord USP;
  CbtnRecord CBTN;
  BctRecord BCT;
  // The tables the run only opens or enlists share one buffer of their key alone.
  IdRecord OTHER;
};

// How one table lies in the database and in its buffer.
struct TableDesc {
  TableId id;
  std::string_view name;              // table name in the database
  std::span<const FieldDesc> fields;  // in record order
  std::span<const std::string_view> primary_key;
  std::size_t record_size;
};

const TableDesc& table_desc(TableId id);
std::span<const TableDesc> all_tables();
// The buffer of a table inside a thread's records.
void* record_of(Records& r, TableId id);

// Keys the run names in its lookups. Each belongs to one table and lists its fields.
struct Key {
  TableId table;
  std::string_view name;
  std::span<const std::string_view> fields;
};
extern const Key CIG_CIGLLAVE0;    // CNSCIG
extern const Key CIGT_CIGTLLAVE0;  // CNSCIGT
extern const Key FPF_FPFLLAVE;     // FORMAPAGO
extern const Key BCO_BCOLLAVE;     // BANCO
extern const Key BCU_BCULLAVE;     // BANCO, SUCURSAL
extern const Key FCT_FCTLLAVE0;    // CNSFCT
extern const Key PRO_PROLLAVE;     // IDTERCERO
extern const Key CUE_CUELLAVE;     // COMPANIA, CUENTA

// Selection entry of GLO:QGCIG: an order number and its kind flag ("N" is a payment order in
// CIG, any other value a global order in CIGT).
struct SelectionEntry {
  Text<101> CNSCIG;  // the run looks an order up by its first 40 characters
  Text<11> TIPO;
};

}  // namespace kpl52
