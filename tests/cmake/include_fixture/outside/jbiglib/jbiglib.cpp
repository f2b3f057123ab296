// A module that takes its call interface from the driver's folder, and
// names a header by a path that climbs out of the tree.
#include "outside/jbiglib/t85_encoder.h"
#include "render/jbig_abi.h"
#include "../../interfaces/jbig_abi.h"
