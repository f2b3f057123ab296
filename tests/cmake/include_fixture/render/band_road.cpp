// A rendering file that reaches into the user-interface plug-in.
#include "render/band_road.h"
#include "ui/controls/sheet_context.h"
