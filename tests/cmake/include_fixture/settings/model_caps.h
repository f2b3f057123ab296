// The settings core includes the user-interface plug-in's header.
#pragma once
#include "interfaces/private_devmode.h"
#include "ui/controls/sheet_context.h"
