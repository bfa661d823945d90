// Force-included into every file of a portable build (VANTREL_PORTABLE=ON):
// keeps the modules' references to glibc at versions that glibc 2.17 already
// had, so that one wheel loads on old distributions as on new ones.
#pragma once

// The math functions got new symbol versions in glibc 2.29 (a faster
// implementation, same results to within the documented ulps); the old
// versions are still exported by every glibc since.
__asm__(".symver log2, log2@GLIBC_2.2.5");
__asm__(".symver log, log@GLIBC_2.2.5");
__asm__(".symver exp, exp@GLIBC_2.2.5");
__asm__(".symver pow, pow@GLIBC_2.2.5");

#ifdef __cplusplus
// libstdc++ waits on a steady clock with pthread_cond_clockwait (glibc
// 2.30, versioned 2.34); without it, it converts the deadline to the
// system clock and calls pthread_cond_timedwait, which every glibc has.
#include <bits/c++config.h>
#undef _GLIBCXX_USE_PTHREAD_COND_CLOCKWAIT
#endif
