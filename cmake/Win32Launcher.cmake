# The Win32 launcher as a second build with the mingw-w64 toolchain, its tests run under Wine.
# On by default where both are installed (scripts/setup installs them).
find_program(WENDRAKE_MINGW_CXX x86_64-w64-mingw32-g++-posix)
find_program(WENDRAKE_WINE wine)
if(WENDRAKE_MINGW_CXX AND WENDRAKE_WINE)
  set(win32_default ON)
else()
  set(win32_default OFF)
endif()
option(WENDRAKE_BUILD_WIN32 "Cross compile the Win32 launcher and run its tests under Wine" ${win32_default})

if(WENDRAKE_BUILD_WIN32)
  include(ExternalProject)
  set(win32_args
    -G Ninja
    -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64.cmake
    -DCMAKE_BUILD_TYPE=RelWithDebInfo)
  if(WENDRAKE_CCACHE)
    list(APPEND win32_args -DCMAKE_CXX_COMPILER_LAUNCHER=${WENDRAKE_CCACHE} -DCMAKE_C_COMPILER_LAUNCHER=${WENDRAKE_CCACHE})
  endif()
  ExternalProject_Add(launcher_win32_build
    SOURCE_DIR ${PROJECT_SOURCE_DIR}/launcher/win32
    BINARY_DIR ${CMAKE_BINARY_DIR}/win32
    CMAKE_ARGS ${win32_args}
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target win32_launcher_tests
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    USES_TERMINAL_BUILD ON)

  if(WENDRAKE_BUILD_TESTS)
    set(prefix ${CMAKE_BINARY_DIR}/wine-prefix)
    # Wine's first start takes seconds: one prefix, made once before the tests.
    add_test(NAME wine_prefix COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine-prefix ${prefix})
    set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine LABELS "launcher;wine" TIMEOUT 600)
    add_test(NAME win32_launcher_tests
      COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine-run ${prefix} ${CMAKE_BINARY_DIR}/win32/win32_launcher_tests.exe)
    # One window station per prefix: the program tests share the window title and the mutex.
    set_tests_properties(win32_launcher_tests PROPERTIES
      FIXTURES_REQUIRED wine LABELS "launcher;wine" TIMEOUT 900 RESOURCE_LOCK wine_prefix)
  endif()
endif()
