# The suites of tests/ that do not depend on the host, built for Windows and
# run under wine through CTest: the tests over the simulated
# machine, the in-memory files and the code every host shares. Each folder
# of tests/ gives NAME_tests.exe from its files, as on POSIX, less the files
# listed here, which use the POSIX host (its classes or its system calls).

# lopshear_windows_exclude(FILE REASON ...): FILE (relative to tests/) is not
# built for Windows, for REASON.
set(lopshear_windows_excluded)
function(lopshear_windows_exclude)
  set(arguments ${ARGN})
  list(LENGTH arguments count)
  math(EXPR odd "${count} % 2")
  if(odd)
    message(FATAL_ERROR "lopshear_windows_exclude: a file without its reason")
  endif()
  set(excluded ${lopshear_windows_excluded})
  while(arguments)
    list(POP_FRONT arguments file reason)
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/tests/${file})
      message(FATAL_ERROR "excluded from the Windows build but not there: tests/${file}")
    endif()
    list(APPEND excluded ${PROJECT_SOURCE_DIR}/tests/${file})
  endwhile()
  set(lopshear_windows_excluded ${excluded} PARENT_SCOPE)
endfunction()

lopshear_windows_exclude(
  sim/scratch_directory.cpp        "a folder made by mkdtemp and chmod, only for tests left out here"
  platform/drive_map_test.cpp      "PosixDriveMap is the POSIX host's"
  platform/gathered_writes_test.cpp "PosixFiles and PosixDriveMap on a scratch directory, rlimits"
  platform/host_files_test.cpp     "PosixFiles is the POSIX host's"
  platform/host_process_test.cpp   "PosixProcess is the POSIX host's"
  platform/host_screen_test.cpp    "HostScreen on a pseudo-terminal"
  platform/host_sharing_test.cpp   "PosixFiles is the POSIX host's"
  platform/host_streams_test.cpp   "HostStreams is the POSIX host's"
  platform/interpreter_location_test.cpp "the POSIX host's search for the interpreter"
  platform/terminal_keyboard_test.cpp "HostKeyboard and Terminal on a pseudo-terminal"
  platform/terminal_modes_test.cpp "Terminal, termios and signals"
  trim/host_text_files_test.cpp    "text files over PosixFiles and PosixDriveMap"
  trim/host_trim_test.cpp          "the trim over PosixFiles and PosixDriveMap"
  backup/host_removal_test.cpp     "removal over PosixFiles and PosixDriveMap"
  reliability/whole_run.cpp        "whole runs over PosixFiles and PosixDriveMap with a scratch directory as C:"
  reliability/command_copy.cpp     "the bundled interpreter's copy over the POSIX host, for whole_run.cpp"
  reliability/bad_input_test.cpp   "needs whole_run.cpp"
  reliability/fault_sweep_test.cpp "needs whole_run.cpp"
  reliability/copy_reason_test.cpp "needs whole_run.cpp"
)

file(GLOB shared_sim_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/sim/*.cpp)
list(REMOVE_ITEM shared_sim_sources ${lopshear_windows_excluded})
add_library(windows_shared_sim STATIC ${shared_sim_sources})
target_include_directories(windows_shared_sim PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(windows_shared_sim PUBLIC lopshear_platform)

# Builds every shared suite.
add_custom_target(windows_shared_tests)
function(lopshear_windows_suite name)
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${name}/*.cpp)
  if(sources)
    list(REMOVE_ITEM sources ${lopshear_windows_excluded})
  endif()
  if(NOT sources)
    return()
  endif()
  add_executable(${name}_tests ${sources})
  target_link_libraries(${name}_tests PRIVATE ${ARGN} windows_shared_sim GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name}_tests PRIVATE
    LOPSHEAR_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    LOPSHEAR_BINARY_DIR="${PROJECT_BINARY_DIR}")
  set_target_properties(${name}_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
  add_dependencies(windows_shared_tests ${name}_tests)
  lopshear_wine_tests(${name}_tests)
endfunction()

lopshear_windows_suite(platform lopshear_platform)
lopshear_windows_suite(fatal lopshear_fatal)
lopshear_windows_suite(trim lopshear_trim)
lopshear_windows_suite(backup lopshear_backup)
lopshear_windows_suite(driver lopshear_driver)
lopshear_windows_suite(reliability lopshear_driver)

