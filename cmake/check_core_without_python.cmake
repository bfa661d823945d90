# Fails when a file of the native core includes Python.h (directly, by any
# path). The core is built and tested without the interpreter; only the
# binding may use the C API.
#
# Run as a script: cmake -DCORE_DIR=<src/core> [-DSTAMP=<file>] -P this-file
# or include()d with CORE_DIR set.
file(GLOB_RECURSE core_files "${CORE_DIR}/*.hpp" "${CORE_DIR}/*.cpp" "${CORE_DIR}/*.h")
set(offenders "")
foreach(file IN LISTS core_files)
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*/)?Python\\.h[>\"]")
  if(lines)
    list(APPEND offenders "${file}")
  endif()
endforeach()
if(offenders)
  list(JOIN offenders "\n  " listed)
  message(FATAL_ERROR "The native core must not include Python.h; found in:\n  ${listed}")
endif()
if(DEFINED STAMP)
  file(TOUCH "${STAMP}")
endif()
