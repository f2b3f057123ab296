// Names the file behind a driver failure: the driver's interfaces give only
// an error code when a device cannot be opened or a job started, so the
// tool looks at the files they read and names the first one that is
// missing or damaged.
#pragma once

#include <string>

namespace zdprint {

// What is wrong with the printer's driver files, checked in the order the
// driver reads them: the module names of printer data (a plain file name of
// the driver folder), the driver's settings file (ZDHK.DAT), the paper file,
// the model's default and custom files, and the screen and model caches.
// Empty when every one of them looks sound.
std::string DamagedDriverFile(const std::u16string& printerName);

// What is wrong with the model's default or custom file of the printer's
// driver; empty when both look sound. The driver's user-interface plug-in
// rebuilds the model cache from such a file without a fault, and the job
// would then print with settings the model does not have (the default file
// empty: on another paper), so the print tool prints nothing.
std::string DamagedModelFile(const std::u16string& printerName);

// Why the printer's user-interface plug-in gives no default DEVMODE: it is
// not named, missing, cannot be loaded, has no DrvConvertDevMode or refuses.
// Empty when it answers.
std::string UiPluginProblem(const std::u16string& printerName);

}  // namespace zdprint
