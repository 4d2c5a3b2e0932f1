#pragma once
// Hot pixel loops compiled twice, for AVX2 and for any x86-64; the loader picks the better one when the
// program starts. ThreadSanitizer's builds keep the plain version only: the loader runs the picker
// before the sanitizer's runtime is ready, and an instrumented picker crashes there.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUOREL_NO_TARGET_CLONES 1
#endif
#endif
#if defined(__SANITIZE_THREAD__) || !defined(__x86_64__)
#define QUOREL_NO_TARGET_CLONES 1
#endif

#ifdef QUOREL_NO_TARGET_CLONES
#define QUOREL_TARGET_CLONES
#else
#define QUOREL_TARGET_CLONES __attribute__((target_clones("avx2", "default")))
#endif
