# Warnings for our own targets only; generated code is compiled without them.
function(wendrake_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# The program's allocator: every thread's frees go back to the owning thread without a shared
# lock. glibc's arena lock, held by a lowered worker that was preempted while freeing a big group,
# kept the window's thread waiting for up to a quarter of a second. Linked into the programs only
# (a library loaded later must not change the allocator under memory already handed out), and
# kept even though no symbol of it is called.
# Its delays before freed memory goes back to the system are lengthened at start
# (launcher/common/allocator_tuning.cpp).
function(wendrake_program_allocator target)
  target_link_libraries(${target} PRIVATE "-Wl,--push-state,--no-as-needed" mimalloc "-Wl,--pop-state")
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/launcher/common/allocator_tuning.cpp)
endfunction()

# Test-only code is built for quick compiles: tests still run the optimised library that
# ships, only their own code (gtest macros, coroutine fixtures) is compiled with -Og.
function(wendrake_test_code target)
  target_compile_options(${target} PRIVATE -Og)
  if(WENDRAKE_LEAN_DEBUG_INFO)
    target_compile_options(${target} PRIVATE -g1)
  endif()
endfunction()

# One test binary per area: wendrake_test(<name> LABELS <area>... SOURCES <file>...)
# Links the application's logic library and the shared test main.
function(wendrake_test name)
  cmake_parse_arguments(T "" "" "LABELS;SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE appcore wendrake_test_main ${T_LIBS})
  wendrake_warnings(${name})
  wendrake_test_code(${name})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    LABELS "${T_LABELS}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software;WENDRAKE_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}"
    TIMEOUT 300)
endfunction()

# Adds every direct subdirectory that holds a CMakeLists.txt, so a new
# directory needs no line in its parent.
function(wendrake_add_subdirectories)
  file(GLOB lists CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  list(SORT lists)
  foreach(l IN LISTS lists)
    get_filename_component(dir ${l} DIRECTORY)
    add_subdirectory(${dir})
  endforeach()
endfunction()
