// Dialogs from templates: the dialog manager of the window manager (see
// wnd_dialog.h), under the header name the resource libraries include.
#pragma once

#include "platform/wnd_dialog.h"
