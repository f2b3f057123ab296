# Which top-level folders the files of each top-level folder may include.
# A folder may always include itself, its subfolders included (render/planes/
# is render). An entry names a folder (every header below it) or a path
# below one (platform/base: that area only; platform/gdi/types.h: that
# header only). Folders the table does not name (tests/, data/) are not
# checked: the tests reach into every library they test.
#
# Read by cmake/CheckFolderIncludes.cmake (the check) and by
# cmake/FolderIncludes.cmake (which runs it in the build).
set(ZD_INCLUDE_RULE_FOLDERS platform interfaces settings render ui langmon dcsloader outside tools)

# The platform layer includes nothing of the driver; its areas are checked
# against each other by cmake/CheckPlatformIncludes.cmake.
set(ZD_INCLUDE_RULE_platform)
# What an outside module and the driver share: the records need the base
# types and the drawing records of platform/gdi, nothing that links code.
set(ZD_INCLUDE_RULE_interfaces platform/base platform/gdi/types.h)
set(ZD_INCLUDE_RULE_settings platform interfaces)
# The plug-ins link the settings core.
set(ZD_INCLUDE_RULE_render settings platform interfaces)
set(ZD_INCLUDE_RULE_ui settings platform interfaces)
set(ZD_INCLUDE_RULE_langmon platform interfaces)
set(ZD_INCLUDE_RULE_dcsloader platform interfaces)
set(ZD_INCLUDE_RULE_outside platform interfaces)
# A tool reaches a deliverable only through its exports.
set(ZD_INCLUDE_RULE_tools platform interfaces)

# Files that still include a deliverable's headers, each with the folders it
# may include besides its folder's rule. The two tools' files read the
# driver data checks, which no deliverable exports.
set(ZD_INCLUDE_EXCEPTIONS
  "tools/zdmachine/settings_queries.cpp:settings"
  "tools/zdprint/driver_files.cpp:settings")
