#pragma once
// Whether the tests run under the address sanitizer (LUMI_SANITIZE), whose
// allocator and shadow memory some tests cannot measure through.
#if defined(__SANITIZE_ADDRESS__)
#define LUMI_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMI_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef LUMI_ADDRESS_SANITIZER
#define LUMI_ADDRESS_SANITIZER 0
#endif

constexpr bool UnderAddressSanitizer = LUMI_ADDRESS_SANITIZER;
