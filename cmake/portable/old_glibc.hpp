// Force-included into every file of a portable build (VANTREL_PORTABLE=ON):
// keeps the modules' references to glibc at versions that glibc 2.17 already
// had, so that one wheel loads on old distributions as on new ones.
#pragma once

// The exponential, logarithm and power functions got new symbol versions
// in glibc 2.29 (double) and 2.27 (float) with a faster implementation, and
// lgamma one in 2.23 (how it sets signgam). Every glibc since still exports
// the old versions, as thin wrappers over the same implementation, so on a
// new glibc the old symbol returns the same bits; an old glibc has its own
// implementation, within the documented ulps. A symbol no file uses costs
// nothing: only a reference gets a version.
__asm__(".symver exp, exp@GLIBC_2.2.5");
__asm__(".symver exp2, exp2@GLIBC_2.2.5");
__asm__(".symver log, log@GLIBC_2.2.5");
__asm__(".symver log2, log2@GLIBC_2.2.5");
__asm__(".symver pow, pow@GLIBC_2.2.5");
__asm__(".symver expf, expf@GLIBC_2.2.5");
__asm__(".symver exp2f, exp2f@GLIBC_2.2.5");
__asm__(".symver logf, logf@GLIBC_2.2.5");
__asm__(".symver log2f, log2f@GLIBC_2.2.5");
__asm__(".symver powf, powf@GLIBC_2.2.5");
__asm__(".symver lgamma, lgamma@GLIBC_2.2.5");
__asm__(".symver lgammaf, lgammaf@GLIBC_2.2.5");
__asm__(".symver lgammal, lgammal@GLIBC_2.2.5");

#ifdef __cplusplus
// libstdc++ waits on a steady clock with pthread_cond_clockwait (glibc
// 2.30, versioned 2.34); without it, it converts the deadline to the
// system clock and calls pthread_cond_timedwait, which every glibc has.
#include <bits/c++config.h>
#undef _GLIBCXX_USE_PTHREAD_COND_CLOCKWAIT
#endif
