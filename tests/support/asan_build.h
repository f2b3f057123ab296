// Whether the code including this is built with AddressSanitizer: gcc says
// so with __SANITIZE_ADDRESS__, clang only through __has_feature.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define ZD_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZD_TEST_ASAN 1
#endif
#endif
#ifndef ZD_TEST_ASAN
#define ZD_TEST_ASAN 0
#endif
