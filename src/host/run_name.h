// The run's name: the process whose right it checks and under which it logs (USP, RRU), the
// program that its movements carry (MCP, MCH), the title of its print jobs and PDFs, and the
// base name of its output files unless the clerk gives another.
#pragma once

namespace kpl52 {

inline constexpr char kRunName[] = "KPL52";

}  // namespace kpl52
