// The store's one schema, written once and given in each database's dialect.
#pragma once

#include <string>

#include "server/store/SqlDriver.h"

namespace store {

// The version this server writes; a store of a newer version is refused, an older one is
// migrated when it is opened.
constexpr int kSchemaVersion = 2;

std::string SchemaSql(Dialect dialect);

}  // namespace store
