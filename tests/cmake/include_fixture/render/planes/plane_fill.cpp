// A file of a subfolder includes its own folder, the folder above and what
// the folder's rule allows.
#include <vector>

#include "interfaces/color_module_abi.h"
#include "platform/gdi/dc.h"
#include "render/band_road.h"
#include "render/planes/plane_fill.h"
#include "settings/model_caps.h"
