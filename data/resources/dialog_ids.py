# The ids of the dialog library (ZDHKRLOC.DLL, ZDHKRJPN.DLL): the dialog
# templates (IDD_) and the controls of each template (IDC_). The template
# writers of this folder import it; the build writes it into the header
# resources/dialog_ids.h (cmake/ResourceIds.cmake) that the plug-in, the
# tools and the tests include. A line is "NAME = number  # comment".
