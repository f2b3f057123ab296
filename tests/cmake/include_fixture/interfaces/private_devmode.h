#pragma once
#include "platform/base/devmode.h"
