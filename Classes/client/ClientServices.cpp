/*
 * Keeps the installed services in one global pointer, null until Install runs.
 */
#include "client/ClientServices.h"

namespace {
IClientServices* g_pClientServices = nullptr;
}

void IClientServices::Install(IClientServices* pServices) { g_pClientServices = pServices; }

IClientServices* IClientServices::Installed() { return g_pClientServices; }
