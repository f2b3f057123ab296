# The ids of the string library (ZDHKSLOC.DLL): the texts the plug-in loads
# (IDS_). The build writes it into the header resources/string_ids.h
# (cmake/ResourceIds.cmake) that the plug-in, the tools and the tests
# include. A line is "NAME = number  # comment".
