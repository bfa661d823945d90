// A portable build links libstdc++ into the module, and the copy of it that
// the compiler ships was built against this machine's glibc: its calls name
// the newest symbol versions (the thread functions moved into libc in 2.34,
// arc4random of 2.36, fstat64 of 2.33, getentropy of 2.25). The modules' own
// code does the same when it calls the stat family (2.33, the input
// layer's fstat). The link renames each such call to __wrap_NAME
// (-Wl,--wrap, see CMakeLists.txt), and the wrappers here call the version
// that old glibcs export and new ones still keep.
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <cerrno>
#include <cstddef>
#include <sys/stat.h>
#include <cstdint>

#define VANTREL_HIDDEN __attribute__((visibility("hidden")))
// old_NAME is an undefined symbol that the assembler binds to NAME@VERSION.
#define VANTREL_OLD(name, version) __asm__(".symver old_" #name ", " #name "@" version)

extern "C" {
int old_pthread_create(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
int old_pthread_join(pthread_t, void**);
int old_pthread_detach(pthread_t);
int old_pthread_once(pthread_once_t*, void (*)(void));
int old_pthread_key_create(pthread_key_t*, void (*)(void*));
int old_pthread_key_delete(pthread_key_t);
void* old_pthread_getspecific(pthread_key_t);
int old_pthread_setspecific(pthread_key_t, const void*);
int old_pthread_rwlock_rdlock(pthread_rwlock_t*);
int old_pthread_rwlock_wrlock(pthread_rwlock_t*);
int old_pthread_rwlock_unlock(pthread_rwlock_t*);
int old___xstat(int, const char*, struct stat*);
int old___xstat64(int, const char*, struct stat64*);
int old___lxstat(int, const char*, struct stat*);
int old___lxstat64(int, const char*, struct stat64*);
int old___fxstat(int, int, struct stat*);
int old___fxstat64(int, int, struct stat64*);
int old___fxstatat(int, int, const char*, struct stat*, int);
int old___fxstatat64(int, int, const char*, struct stat64*, int);
VANTREL_OLD(pthread_create, "GLIBC_2.2.5");
VANTREL_OLD(pthread_join, "GLIBC_2.2.5");
VANTREL_OLD(pthread_detach, "GLIBC_2.2.5");
VANTREL_OLD(pthread_once, "GLIBC_2.2.5");
VANTREL_OLD(pthread_key_create, "GLIBC_2.2.5");
VANTREL_OLD(pthread_key_delete, "GLIBC_2.2.5");
VANTREL_OLD(pthread_getspecific, "GLIBC_2.2.5");
VANTREL_OLD(pthread_setspecific, "GLIBC_2.2.5");
VANTREL_OLD(pthread_rwlock_rdlock, "GLIBC_2.2.5");
VANTREL_OLD(pthread_rwlock_wrlock, "GLIBC_2.2.5");
VANTREL_OLD(pthread_rwlock_unlock, "GLIBC_2.2.5");
VANTREL_OLD(__xstat, "GLIBC_2.2.5");
VANTREL_OLD(__xstat64, "GLIBC_2.2.5");
VANTREL_OLD(__lxstat, "GLIBC_2.2.5");
VANTREL_OLD(__lxstat64, "GLIBC_2.2.5");
VANTREL_OLD(__fxstat, "GLIBC_2.2.5");
VANTREL_OLD(__fxstat64, "GLIBC_2.2.5");
VANTREL_OLD(__fxstatat, "GLIBC_2.4");
VANTREL_OLD(__fxstatat64, "GLIBC_2.4");

VANTREL_HIDDEN int __wrap_pthread_create(pthread_t* t, const pthread_attr_t* a, void* (*f)(void*), void* arg) {
  return old_pthread_create(t, a, f, arg);
}
VANTREL_HIDDEN int __wrap_pthread_join(pthread_t t, void** r) { return old_pthread_join(t, r); }
VANTREL_HIDDEN int __wrap_pthread_detach(pthread_t t) { return old_pthread_detach(t); }
VANTREL_HIDDEN int __wrap_pthread_once(pthread_once_t* o, void (*f)(void)) { return old_pthread_once(o, f); }
VANTREL_HIDDEN int __wrap_pthread_key_create(pthread_key_t* k, void (*d)(void*)) {
  return old_pthread_key_create(k, d);
}
VANTREL_HIDDEN int __wrap_pthread_key_delete(pthread_key_t k) { return old_pthread_key_delete(k); }
VANTREL_HIDDEN void* __wrap_pthread_getspecific(pthread_key_t k) { return old_pthread_getspecific(k); }
VANTREL_HIDDEN int __wrap_pthread_setspecific(pthread_key_t k, const void* v) {
  return old_pthread_setspecific(k, v);
}
VANTREL_HIDDEN int __wrap_pthread_rwlock_rdlock(pthread_rwlock_t* l) { return old_pthread_rwlock_rdlock(l); }
VANTREL_HIDDEN int __wrap_pthread_rwlock_wrlock(pthread_rwlock_t* l) { return old_pthread_rwlock_wrlock(l); }
VANTREL_HIDDEN int __wrap_pthread_rwlock_unlock(pthread_rwlock_t* l) { return old_pthread_rwlock_unlock(l); }
// Before glibc 2.33, the stat family were inline calls of __xstat,
// __lxstat, __fxstat and __fxstatat (and their 64 forms) with the
// structure's layout version first.
constexpr int kStatLayout = 1;  // _STAT_VER_LINUX on x86-64
VANTREL_HIDDEN int __wrap_stat(const char* path, struct stat* buf) {
  return old___xstat(kStatLayout, path, buf);
}
VANTREL_HIDDEN int __wrap_stat64(const char* path, struct stat64* buf) {
  return old___xstat64(kStatLayout, path, buf);
}
VANTREL_HIDDEN int __wrap_lstat(const char* path, struct stat* buf) {
  return old___lxstat(kStatLayout, path, buf);
}
VANTREL_HIDDEN int __wrap_lstat64(const char* path, struct stat64* buf) {
  return old___lxstat64(kStatLayout, path, buf);
}
VANTREL_HIDDEN int __wrap_fstat(int fd, struct stat* buf) { return old___fxstat(kStatLayout, fd, buf); }
VANTREL_HIDDEN int __wrap_fstat64(int fd, struct stat64* buf) {
  return old___fxstat64(kStatLayout, fd, buf);
}
VANTREL_HIDDEN int __wrap_fstatat(int dir, const char* path, struct stat* buf, int flags) {
  return old___fxstatat(kStatLayout, dir, path, buf, flags);
}
VANTREL_HIDDEN int __wrap_fstatat64(int dir, const char* path, struct stat64* buf, int flags) {
  return old___fxstatat64(kStatLayout, dir, path, buf, flags);
}
// getentropy (glibc 2.25) straight from the kernel's getrandom, which
// every kernel the wheels' glibcs run on has.
VANTREL_HIDDEN int __wrap_getentropy(void* buffer, size_t length) {
  if (length > 256) {
    errno = EIO;
    return -1;
  }
  auto* bytes = static_cast<unsigned char*>(buffer);
  while (length > 0) {
    long got = syscall(SYS_getrandom, bytes, length, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    bytes += got;
    length -= static_cast<size_t>(got);
  }
  return 0;
}
// std::random_device's default source: 32 bits from the kernel's generator.
VANTREL_HIDDEN uint32_t __wrap_arc4random(void) {
  uint32_t value = 0;
  while (__wrap_getentropy(&value, sizeof value) != 0) {
  }
  return value;
}
}
