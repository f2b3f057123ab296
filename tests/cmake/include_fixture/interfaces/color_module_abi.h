// An interface header that includes a header of a platform library.
#pragma once
#include "platform/gdi/dc.h"
#include "platform/gdi/types.h"
