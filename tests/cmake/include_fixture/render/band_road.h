#pragma once
#include "interfaces/jbig_abi.h"
#include "settings/model_caps.h"
