// Exit status of the kpl52 command.
#pragma once

namespace kpl52::app {

inline constexpr int kExitOk = 0;            // the run reached its end (GLOBALRESPONSE 1)
inline constexpr int kExitRefused = 1;       // the run reached its end, some orders refused
inline constexpr int kExitStopped = 2;       // the run stopped before its order loop
inline constexpr int kExitUsage = 64;        // a wrong command line or selection
inline constexpr int kExitDataError = 65;    // data the command cannot accept (a cheque that cannot
                                             // be voided, books that repeat a number)
inline constexpr int kExitNoInput = 66;      // a database or file that does not exist
inline constexpr int kExitUnavailable = 69;  // a database that cannot be reached or is locked
inline constexpr int kExitSoftware = 70;     // an internal failure
inline constexpr int kExitCantCreate = 73;   // an output file that cannot be written
inline constexpr int kExitNoPermission = 77;  // a right or a database privilege the user lacks
inline constexpr int kExitConfig = 78;        // an unusable configuration

}  // namespace kpl52::app
