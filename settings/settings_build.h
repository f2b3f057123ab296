// The settings core is compiled twice: once for the user-interface plug-in
// and once, with ZD_CACHE_ONLY_BUILD, for the rendering plug-in, which takes
// the model data from the binary caches alone.
#pragma once

#ifdef ZD_CACHE_ONLY_BUILD
inline constexpr bool kCacheOnlyBuild = true;
#else
inline constexpr bool kCacheOnlyBuild = false;
#endif
