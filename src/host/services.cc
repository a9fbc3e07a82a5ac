/*
 * Holds one unowned process-wide pointer, which must be installed before HOST() dereferences it.
 */
#include "host/services.h"

namespace kpl52 {

namespace {
HostServices* g_services = nullptr;
}

HostServices& HOST() { return *g_services; }
void install_host_services(HostServices* services) { g_services = services; }

}  // namespace kpl52
