#pragma once
// Clang's thread-safety annotations: with clang and -Wthread-safety the compiler checks that a
// lock is held where a function says it must be. Other compilers ignore them.

#if defined(__clang__)
#define SKELVOR_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define SKELVOR_THREAD_ANNOTATION(x)
#endif

// A type whose objects are locks.
#define CAPABILITY(name) SKELVOR_THREAD_ANNOTATION(capability(name))
// A type whose objects hold a lock for their lifetime.
#define SCOPED_CAPABILITY SKELVOR_THREAD_ANNOTATION(scoped_lockable)
// A function that takes the lock, lets go of it, or must be called holding it.
#define ACQUIRE(...) SKELVOR_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) SKELVOR_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define REQUIRES(...) SKELVOR_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
// A function whose body the analysis does not follow: the lock's own implementation.
#define NO_THREAD_SAFETY_ANALYSIS SKELVOR_THREAD_ANNOTATION(no_thread_safety_analysis)
