// Clang's thread-safety annotations; they compile to nothing elsewhere.
#ifndef ORVEL_THREAD_ANNOTATIONS_H_
#define ORVEL_THREAD_ANNOTATIONS_H_

#if defined(__clang__)
#define ORVEL_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define ORVEL_THREAD_ANNOTATION(x)
#endif

#define GUARDED_BY(x) ORVEL_THREAD_ANNOTATION(guarded_by(x))
#define REQUIRES(...) ORVEL_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))

#endif  // ORVEL_THREAD_ANNOTATIONS_H_
