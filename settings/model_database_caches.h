// The rendering plug-in's refresh of the model database (settings_cache_only).
#pragma once

#include "platform/base/types.h"

// Finds or adds the record of driverName and brings it and the global tables
// up to date from the caches alone (a size check only). A refresh whose cache
// is missing leaves the record unloaded and reuses it the next time. Nothing
// is parsed or written. Returns 0.
INT RefreshModelDatabase(LPCWSTR driverName);
