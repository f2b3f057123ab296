// A tool that reads a deliverable's header instead of its exports.
#include "interfaces/private_devmode.h"
#include "platform/base/types.h"
#include "render/band_road.h"
#include "tools/zdjob/job_reader.h"
