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
  Date date;  // the day
  Time time;  // the time of day
};
static_assert(sizeof(Stamp) == 8);

enum class FieldKind : std::uint8_t {
  kText,
  kPText,
  kReal,
  kLong,
  kShort,
  kByte,
  kCalendarDate,
  kStamp
};

template <typename T>
struct field_kind;
template <std::size_t N>
struct field_kind<Text<N>> {
  static constexpr FieldKind value = FieldKind::kText;
};
template <std::size_t N>
struct field_kind<PText<N>> {
  static constexpr FieldKind value = FieldKind::kPText;
};
template <>
struct field_kind<double> {
  static constexpr FieldKind value = FieldKind::kReal;
};
template <>
struct field_kind<std::int32_t> {
  static constexpr FieldKind value = FieldKind::kLong;
};
template <>
struct field_kind<std::int16_t> {
  static constexpr FieldKind value = FieldKind::kShort;
};
template <>
struct field_kind<std::uint8_t> {
  static constexpr FieldKind value = FieldKind::kByte;
};
template <>
struct field_kind<Stamp> {
  static constexpr FieldKind value = FieldKind::kStamp;
};
// Date and Long are both int32_t: date fields are declared with DateField.
struct DateField {
  Date value;  // the date
};
template <>
struct field_kind<DateField> {
  static constexpr FieldKind value = FieldKind::kCalendarDate;
};

struct FieldDesc {
  std::string_view column;  // column name in the database: the field's name
  std::size_t offset;       // bytes from the start of the record
  std::size_t size;         // bytes the field takes
  FieldKind kind;           // how its bytes are read
};

using Long = std::int32_t;
using Short = std::int16_t;
using Byte = std::uint8_t;

// Each table's fields in record order, one F(type, name) a line with what the field holds; a
// Text<N> holds at most N - 1 characters. The fields of the tables that the run reads are
// those the run uses; the others are the host's own.
// clang-format off

// Payment order, one row per order; key CNSCIG.
#define KPL52_CIG_FIELDS(F)                                                                        \
  F(Text<41>, CNSCIG)           /* order number; key; CIGD.CNSCIG and MCH.MCPCNS name it */        \
  F(Text<17>, N_CBTE)           /* voucher number of the payment, set by the posting */            \
  F(Text<21>, IDTERCERO)        /* supplier paid; key of PRO */                                    \
  F(DateField, FECHA_PAGO)      /* payment date written on the cheque */                           \
  F(double, VR_NETO)            /* amount of the cheque */                                         \
  F(Text<2>, OTRO_BENEF)        /* "1": the cheque is made out to another beneficiary */           \
  F(Text<101>, BENEFICIARIO)    /* that beneficiary's name (the run takes 80 characters) */        \
  F(Text<4001>, OBSERVACIONES)  /* free text; a line break is two bytes, a carriage return first */\
  F(Text<21>, COMPANIA)         /* company of the order (the posting's) */

// Global order: several payment orders paid as one; key CNSCIGT.
#define KPL52_CIGT_FIELDS(F)                                                                       \
  F(Text<41>, CNSCIGT)      /* global order number; key; CIGD.CNSCIGT and MCH.MCPCNS name it */    \
  F(Text<17>, N_CBTE)       /* voucher number of the payment, set by the posting */                \
  F(Text<21>, IDTERCERO)    /* supplier paid; key of PRO */                                        \
  F(DateField, FECHA_PAGO)  /* payment date written on the cheque */                               \
  F(double, VR_NETO)        /* amount of the cheque */                                             \
  F(Text<21>, COMPANIA)     /* company of the order (the posting's) */

// Order detail, one row per invoice an order pays; key CNSCIG, CNSFCT.
#define KPL52_CIGD_FIELDS(F)                                                                       \
  F(Text<41>, CNSCIG)     /* payment order the row belongs to */                                   \
  F(Text<41>, CNSFCT)     /* invoice paid; key of FCT */                                           \
  F(Text<17>, N_FACTURA)  /* invoice number as printed on the order */                             \
  F(Text<17>, FORMAPAGO)  /* payment-form code; key of FPF */                                      \
  F(Text<5>, BANCO)       /* bank the cheque is drawn on; key of BCO */                            \
  F(Text<21>, SUCURSAL)   /* branch of that bank; with BANCO, key of BCU */                        \
  F(Text<21>, CTA_BCO)    /* bank account the cheque is drawn on */                                \
  F(Text<21>, N_CHEQUE)   /* cheque number, set by the posting (the run takes 16 characters) */    \
  F(Text<41>, TABLACNS)   /* voucher numbering table; key of CBTN */                               \
  F(Text<41>, CNSCIGT)    /* global order the row belongs to, if any */                            \
  F(double, VALOR)        /* amount paid on the invoice (the posting's) */

// Payment form; key FORMAPAGO.
#define KPL52_FPF_FIELDS(F)                                                                        \
  F(Text<17>, FORMAPAGO)  /* payment-form code; key */                                             \
  F(Text<2>, TIPO)        /* payment-form type: "C" (any case) is a cheque */                      \
  F(Text<41>, NOMBRE)     /* name of the payment form */

// Bank; key BANCO.
#define KPL52_BCO_FIELDS(F)                                                                        \
  F(Text<5>, BANCO)     /* bank code; key */                                                       \
  F(Text<101>, NOMBRE)  /* bank name (the run takes 100 characters) */

// Bank branch; key BANCO, SUCURSAL. The run uses only whether a row exists.
#define KPL52_BCU_FIELDS(F)                                                                        \
  F(Text<5>, BANCO)      /* bank code; key field 1 */                                              \
  F(Text<21>, SUCURSAL)  /* branch code; key field 2 */                                            \
  F(Text<41>, NOMBRE)    /* branch name */

// Invoice; key CNSFCT.
#define KPL52_FCT_FIELDS(F)                                                                        \
  F(Text<41>, CNSFCT)        /* invoice consecutive; key */                                        \
  F(Text<17>, N_FACTURA)     /* invoice number */                                                  \
  F(double, VR_TOTAL)        /* total value of the invoice */                                      \
  F(double, ACUM_PAG)        /* amount recorded as paid on it so far */                            \
  F(Text<21>, EMPLEADO)      /* employee (the run takes 20 characters) */                          \
  F(Text<21>, COMPROBANTEI)  /* voucher reference (the run takes 20 characters) */                 \
  F(Text<31>, CUENTA)        /* payables account the posting debits */                             \
  F(Text<21>, COMPANIA)      /* company of that account */

// Supplier (third party); key IDTERCERO.
#define KPL52_PRO_FIELDS(F)                                                                        \
  F(Text<21>, IDTERCERO)     /* supplier identifier; key */                                        \
  F(Text<201>, RAZONSOCIAL)  /* supplier name, the payee (the run takes 120 characters) */         \
  F(Text<21>, NIT)           /* tax identifier, printed */                                         \
  F(Text<101>, CTA_BCO)      /* supplier's own bank account (the run takes 100 characters) */      \
  F(Text<1000>, EMAIL)       /* address of the payment notice (the run takes 999 characters) */    \
  F(Text<5>, BANCO)          /* bank of that account; key of BCO */                                \
  F(Text<2>, TIPO_CTA)       /* account type: "D" current, "S" savings */

// Chart of accounts; key COMPANIA, CUENTA.
#define KPL52_CUE_FIELDS(F)                                                                        \
  F(Text<21>, COMPANIA)  /* company; key field 1 */                                                \
  F(Text<31>, CUENTA)    /* account; key field 2 */                                                \
  F(Text<61>, NOMBRE)    /* account name (the run takes 29 characters) */

// One accounting movement line: 64 fields, packed, 1218 bytes (the layout of a QMCH
// entry). The run reads COMPANIA, COMPROBANTE, DOCUMENTO, CUENTA, VALOR, TIPO, REFERENCIA2 and
// CCOSTO.
#define KPL52_MCH_FIELDS(F)                                                                        \
  F(Text<21>, COMPANIA)         /* company of the line's account */                                \
  F(Text<5>, ANO)               /* year of the accounting date, four digits */                     \
  F(Text<3>, MES)               /* month of the accounting date, two digits */                     \
  F(Text<21>, UBICACION)        /* location */                                                     \
  F(Text<41>, MCPCNS)           /* order (or global order) number of the movement */               \
  F(Text<21>, COMPROBANTE)      /* voucher number */                                               \
  F(Text<21>, DOCUMENTO)        /* document: the order number */                                   \
  F(Text<41>, NROASIENTO)       /* entry number */                                                 \
  F(DateField, FECHACTABLE)     /* accounting date */                                              \
  F(Text<31>, CUENTA)           /* ledger account */                                               \
  F(Text<21>, IDTERCERO)        /* third party */                                                  \
  F(Text<61>, DETALLE)          /* text of the line */                                             \
  F(double, VALOR)              /* value of the line */                                            \
  F(double, CANTIDAD)           /* quantity */                                                     \
  F(Text<3>, TIPO)              /* "D" debit or "C" credit */                                      \
  F(Text<4>, MONEDA)            /* currency */                                                     \
  F(double, TASA)               /* exchange rate */                                                \
  F(double, VALOROTRO)          /* value in the other currency */                                  \
  F(double, VALORBASE)          /* base of a withholding */                                        \
  F(double, PORCENTAJE)         /* rate of a withholding */                                        \
  F(Text<5>, CPTORETEN)         /* withholding concept */                                          \
  F(Text<21>, REFERENCIA2)      /* invoice number a debit pays */                                  \
  F(Text<21>, REFERENCIA1)      /* first reference */                                              \
  F(Text<21>, CCOSTO)           /* cost centre */                                                  \
  F(Text<21>, AREA)             /* area */                                                         \
  F(Text<21>, DPTO)             /* department */                                                   \
  F(Text<21>, GRUPO)            /* group */                                                        \
  F(Text<21>, SUBGRUPO)         /* subgroup */                                                     \
  F(Text<21>, PRODUCTO)         /* product */                                                      \
  F(Text<21>, SECCION)          /* section */                                                      \
  F(Text<21>, SUCURSAL)         /* branch */                                                       \
  F(Text<5>, BANCO_G)           /* bank of the cheque */                                           \
  F(Text<21>, SUCURSAL_G)       /* branch of the cheque's bank */                                  \
  F(Text<21>, CTA_BCO_G)        /* bank account of the cheque */                                   \
  F(Text<21>, N_CHEQUE)         /* cheque number */                                                \
  F(Text<31>, USUARIO)          /* user who wrote the line */                                      \
  F(Stamp, FECHA_MDF)           /* when it was written: date and time */                           \
  F(Text<21>, PROGRAMA)         /* program that wrote it: "KPL52" */                               \
  F(Text<131>, AUXILIAR)        /* auxiliary text */                                               \
  F(Text<9>, TABLA)             /* table of the document: "CIG" or "CIGT" */                       \
  F(Text<41>, CNSTABLA)         /* number of the document in that table */                         \
  F(Text<21>, PROYECTO)         /* project */                                                      \
  F(Text<21>, NIVEL)            /* level */                                                        \
  F(Text<6>, IDSEDE)            /* site */                                                         \
  F(Text<31>, CNSPUC)           /* chart-of-accounts consecutive */                                \
  F(Text<3>, DIA)               /* day of the accounting date, two digits */                       \
  F(Text<21>, DIVISION)         /* division */                                                     \
  F(Text<21>, SUBDIVISION)      /* subdivision */                                                  \
  F(Short, N_CUOTA)             /* instalment number */                                            \
  F(Text<2>, IDMANUAL)          /* manual entry flag */                                            \
  F(Text<2>, MNJ_CONVENIO)      /* agreement handling flag */                                      \
  F(Text<21>, CONVENIO)         /* agreement */                                                    \
  F(Text<31>, CPTCONVENIO)      /* agreement concept */                                            \
  F(Text<41>, LOTE_SUMINISTRO)  /* supply batch */                                                 \
  F(Stamp, FCH_PRG)             /* scheduled date and time */                                      \
  F(Text<21>, REMISION)         /* delivery note */                                                \
  F(Text<13>, N_PRESTAMO)       /* loan number */                                                  \
  F(Long, CNSEMPZ)              /* company consecutive */                                          \
  F(Text<2>, INDCPTORET)        /* withholding concept flag */                                     \
  F(Text<5>, ANO_CAUS)          /* year of the accrual */                                          \
  F(Text<3>, MES_CAUS)          /* month of the accrual */                                         \
  F(Text<21>, DOCUMENTOEQ)      /* equivalent document */                                          \
  F(Text<17>, LIBRO)            /* ledger book */                                                  \
  F(Text<31>, IMPUTACION)       /* budget imputation */

// One accounting movement per posted order; key MCPCNS.
#define KPL52_MCP_FIELDS(F)                                                                        \
  F(Text<41>, MCPCNS)       /* order (or global order) number posted; key */                       \
  F(Text<21>, COMPANIA)     /* company of the movement */                                          \
  F(Text<21>, COMPROBANTE)  /* voucher number */                                                   \
  F(Text<21>, DOCUMENTO)    /* document: the order number */                                       \
  F(DateField, FECHA)       /* accounting date: the payment date */                                \
  F(double, VALOR)          /* amount paid, in whole cents */                                      \
  F(Text<5>, BANCO)         /* bank of the cheque it paid with */                                  \
  F(Text<21>, SUCURSAL)     /* branch of that bank */                                              \
  F(Text<21>, CTA_BCO)      /* bank account of that cheque */                                      \
  F(Text<21>, N_CHEQUE)     /* that cheque's number; once per bank account */

// Run error log, one row per failure; the run sets MENSAJE alone.
#define KPL52_RRU_FIELDS(F)                                                                        \
  F(PText<1500>, MENSAJE)  /* the message text */                                                  \
  F(Long, ID)              /* growing key, given by the database */                                \
  F(Stamp, FECHA)          /* when the row was added */                                            \
  F(Text<31>, USUARIO)     /* user of the run that added it */                                     \
  F(Text<26>, PROCESO)     /* process that added it: "KPL52" */

// Run parameter, read through LEERVSV; key CLAVE.
#define KPL52_VSV_FIELDS(F)                                                                        \
  F(Text<41>, CLAVE)         /* parameter key, such as "CIG:NRO_EGRESO"; key */                    \
  F(Text<256>, VALOR)        /* the value, as text */                                              \
  F(Text<256>, DESCRIPCION)  /* what the parameter is for */                                       \
  F(Text<21>, TIPO)          /* "Numerica" or "Alfanumerica" */

// A user's right to run a process; key USUARIO, APLICACION, PROCESO.
#define KPL52_USP_FIELDS(F)                                                                        \
  F(Text<31>, USUARIO)     /* user name */                                                         \
  F(Text<13>, APLICACION)  /* application, such as "CXP" */                                        \
  F(Text<26>, PROCESO)     /* process, such as "KPL52" */

// Voucher numbering; key TABLACNS.
#define KPL52_CBTN_FIELDS(F)                                                                       \
  F(Text<41>, TABLACNS)  /* numbering table; key */                                                \
  F(Text<11>, PREFIJO)   /* prefix of every voucher number */                                      \
  F(Long, SIGUIENTE)     /* next number to give */

// Bank account the cheques are drawn on; key BANCO, SUCURSAL, CTA_BCO.
#define KPL52_BCT_FIELDS(F)                                                                        \
  F(Text<5>, BANCO)      /* bank code; key field 1 */                                              \
  F(Text<21>, SUCURSAL)  /* branch code; key field 2 */                                            \
  F(Text<21>, CTA_BCO)   /* bank account; key field 3 */                                           \
  F(Text<31>, CUENTA)    /* ledger account the posting credits */                                  \
  F(Long, SIG_CHEQUE)    /* next cheque number to give */

// Tables the run only opens or enlists: their key alone.
#define KPL52_ID_FIELDS(F)                                                                         \
  F(Long, ID)  /* key */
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
  CigRecord CIG;    // payment order
  CigtRecord CIGT;  // global order
  CigdRecord CIGD;  // order detail row
  FpfRecord FPF;    // payment form
  BcoRecord BCO;    // bank
  BcuRecord BCU;    // bank branch
  FctRecord FCT;    // invoice
  ProRecord PRO;    // supplier
  CueRecord CUE;    // account of the chart of accounts
  MchRecord MCH;    // accounting movement line
  McpRecord MCP;    // accounting movement
  RruRecord RRU;    // error-log row
  VsvRecord VSV;    // run parameter
  UspRecord USP;    // process right
  CbtnRecord CBTN;  // voucher numbering
  BctRecord BCT;    // bank account
  // The tables the run only opens or enlists share one buffer of their key alone.
  IdRecord OTHER;
};

// How one table lies in the database and in its buffer.
struct TableDesc {
  TableId id;                                     // the table
  std::string_view name;                          // table name in the database
  std::span<const FieldDesc> fields;              // in record order
  std::span<const std::string_view> primary_key;  // key columns, in order
  std::size_t record_size;                        // bytes of its record buffer
};

const TableDesc& table_desc(TableId id);
std::span<const TableDesc> all_tables();
// The buffer of a table inside a thread's records.
void* record_of(Records& r, TableId id);

// Keys the run names in its lookups. Each belongs to one table and lists its fields.
struct Key {
  TableId table;                             // the table the key belongs to
  std::string_view name;                     // its name, such as "CIGLLAVE0"
  std::span<const std::string_view> fields;  // its fields, in order
};
extern const Key CIG_CIGLLAVE0;    // CNSCIG
extern const Key CIGT_CIGTLLAVE0;  // CNSCIGT
extern const Key FPF_FPFLLAVE;     // FORMAPAGO
extern const Key BCO_BCOLLAVE;     // BANCO
extern const Key BCU_BCULLAVE;     // BANCO, SUCURSAL
extern const Key FCT_FCTLLAVE0;    // CNSFCT
extern const Key PRO_PROLLAVE;     // IDTERCERO
extern const Key CUE_CUELLAVE;     // COMPANIA, CUENTA
extern const Key MCP_MCPLLAVE;     // MCPCNS

// Selection entry of GLO:QGCIG: an order number and its kind flag ("N" is a payment order in
// CIG, any other value a global order in CIGT).
struct SelectionEntry {
  Text<101> CNSCIG;  // order number; the run looks an order up by its first 40 characters
  Text<11> TIPO;     // kind flag: "N" a payment order, any other value a global order
};

// The kind of a selected order, the one rule of every step that tells the two apart: a kind
// flag of exactly "N" (trailing blanks ignored) names a payment order in CIG; any other flag,
// "n" among them, names a global order in CIGT.
inline bool is_payment_order(std::string_view kind_flag) { return equal_padded(kind_flag, "N"); }
inline bool is_payment_order(const SelectionEntry& entry) {
  return is_payment_order(entry.TIPO.view());
}

}  // namespace kpl52
