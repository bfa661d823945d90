// A portable build's own copy of glibc's __libc_single_threaded (glibc
// 2.32). libstdc++'s reference counts read it to skip atomic operations in
// a process without threads; held at 0 ("threads may exist"), they always
// take the atomic path, which is correct in every process. Hidden, so that
// it binds inside the module and never stands in for the C library's own.
extern "C" {
__attribute__((visibility("hidden"))) char __libc_single_threaded = 0;
}
