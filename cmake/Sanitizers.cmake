# Build-wide sanitizers, for CI and for hunting a fault. VELNOR_SANITIZE is empty (none),
# "address" (AddressSanitizer with UndefinedBehaviorSanitizer) or "thread" (ThreadSanitizer).
# Every target is compiled and linked with it: the programs a test starts and the driver library
# the device host loads report their own findings, not only the test binaries.
#
# Every program of such a build carries its runtime options (SanitizerDefaults.cpp.in), so they
# hold however it is started: by CTest, by a test, by the device host, through the wrapper that
# runs tests as the test account. Reports go to files in <build>/sanitizer-reports, one per
# process, rather than to standard error: a device host or a dismount program started in the
# background has no terminal a report could reach, and a finding at its exit changes no test's
# result. `make test-sanitize` fails when that folder holds a report after the tests. The one
# exception is UndefinedBehaviorSanitizer's report, which GCC's runtime writes to standard error
# when it runs beside AddressSanitizer; the finding ends the process, and so fails its test or
# the test that relied on it. The *SAN_OPTIONS variables still override the built-in options;
# ASAN_OPTIONS=fast_unwind_on_malloc=0 gives a leak's whole stack through a library built
# without frame pointers (libfuse, SQLite), at a cost in speed.

set(VELNOR_SANITIZE "" CACHE STRING "Sanitizers for every target: empty (none), address or thread")
set_property(CACHE VELNOR_SANITIZE PROPERTY STRINGS "" address thread)

set(VELNOR_SANITIZER_FLAGS "")
set(VELNOR_SANITIZER_REPORTS ${CMAKE_BINARY_DIR}/sanitizer-reports)
set(suppressions ${CMAKE_CURRENT_LIST_DIR}/sanitizers)
set(report_options "log_path=${VELNOR_SANITIZER_REPORTS}/@tool@:log_exe_name=1")

if(VELNOR_SANITIZE STREQUAL "address")
  # A finding of undefined behaviour ends the process, so it fails the test that caused it.
  set(VELNOR_SANITIZER_FLAGS
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  string(REPLACE "@tool@" asan VELNOR_ASAN_OPTIONS "${report_options}")
  # The durability tests preload a library of their own into the device host, ahead of the runtime.
  string(APPEND VELNOR_ASAN_OPTIONS ":verify_asan_link_order=0:detect_stack_use_after_return=1")
  set(VELNOR_UBSAN_OPTIONS "print_stacktrace=1")
  set(VELNOR_LSAN_OPTIONS "suppressions=${suppressions}/lsan.supp")
elseif(VELNOR_SANITIZE STREQUAL "thread")
  set(VELNOR_SANITIZER_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
  string(REPLACE "@tool@" tsan VELNOR_TSAN_OPTIONS "${report_options}")
  string(APPEND VELNOR_TSAN_OPTIONS ":suppressions=${suppressions}/tsan.supp:second_deadlock_stack=1")
elseif(NOT VELNOR_SANITIZE STREQUAL "")
  message(FATAL_ERROR "VELNOR_SANITIZE is '${VELNOR_SANITIZE}'; it takes '', 'address' or 'thread'")
endif()

if(VELNOR_SANITIZER_FLAGS)
  message(STATUS "Sanitizers for every target: ${VELNOR_SANITIZER_FLAGS}")
  add_compile_options(${VELNOR_SANITIZER_FLAGS})
  # The instrumentation makes GCC see uninitialised values where there are none (in <regex> and
  # <functional> among others, as GCC's manual warns). The warning stays, but only the ordinary
  # build, which sees the code as it is, fails on it.
  add_compile_options(-Wno-error=maybe-uninitialized)
  add_link_options(${VELNOR_SANITIZER_FLAGS})
  configure_file(${CMAKE_CURRENT_LIST_DIR}/SanitizerDefaults.cpp.in ${CMAKE_BINARY_DIR}/SanitizerDefaults.cpp @ONLY)
  # Tests run as the test account write their reports here too; the sticky bit keeps each
  # account's reports safe from the other's.
  file(MAKE_DIRECTORY ${VELNOR_SANITIZER_REPORTS})
  file(CHMOD ${VELNOR_SANITIZER_REPORTS} DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_WRITE GROUP_EXECUTE
    WORLD_READ WORLD_WRITE WORLD_EXECUTE)
  execute_process(COMMAND chmod +t ${VELNOR_SANITIZER_REPORTS})
endif()

# Called once every target exists. Each program gets the runtime options. A few test binaries
# build their own sources under AddressSanitizer whatever the build; under ThreadSanitizer, which
# cannot share a process with it, those flags give way to the build's.
function(velnor_sanitize_programs)
  if(NOT VELNOR_SANITIZER_FLAGS)
    return()
  endif()
  set(folders ${CMAKE_SOURCE_DIR})
  while(folders)
    list(POP_FRONT folders folder)
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${subfolders})
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "EXECUTABLE")
        target_sources(${target} PRIVATE ${CMAKE_BINARY_DIR}/SanitizerDefaults.cpp)
      endif()
      if(NOT VELNOR_SANITIZE STREQUAL "thread")
        continue()
      endif()
      foreach(property COMPILE_OPTIONS LINK_OPTIONS)
        get_target_property(options ${target} ${property})
        if(NOT options)
          continue()
        endif()
        set(kept "")
        foreach(option IN LISTS options)
          if(option MATCHES "^-f(no-)?sanitize" AND NOT option IN_LIST VELNOR_SANITIZER_FLAGS)
            continue()
          endif()
          list(APPEND kept ${option})
        endforeach()
        set_target_properties(${target} PROPERTIES ${property} "${kept}")
      endforeach()
    endforeach()
  endwhile()
endfunction()
