#pragma once
// Which system the test program was built for, for the few expectations that take the system's
// own form (how the APPKEY is stored, which characters a file name may hold). Named here once,
// so test bodies hold no preprocessor tests.

namespace upm::testing {

#ifdef _WIN32
inline constexpr bool kWindows = true;
#else
inline constexpr bool kWindows = false;
#endif

}  // namespace upm::testing
