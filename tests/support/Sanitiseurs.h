#pragma once
// KROVA_ASAN is defined in a build with AddressSanitizer, by GCC or Clang
// (Clang 14 has no __SANITIZE_ADDRESS__).
#if defined(__SANITIZE_ADDRESS__)
#define KROVA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KROVA_ASAN 1
#endif
#endif
