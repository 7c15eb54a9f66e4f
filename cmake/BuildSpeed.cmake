# Accelerators that change nothing in what is built: a compiler cache and a faster linker,
# each used when the machine has it. Without them the build is the same, only slower.

option(WENDRAKE_USE_CCACHE "Compile through ccache when it is installed" ON)
option(WENDRAKE_USE_MOLD "Link with mold when it is installed" ON)
# Line tables and function names only (-g1): backtraces still name files and lines, at a
# fraction of the compile and link time. CI turns it on; a developer's build keeps full -g.
option(WENDRAKE_LEAN_DEBUG_INFO "Build with line-table debug information only" OFF)
if(WENDRAKE_LEAN_DEBUG_INFO)
  add_compile_options(-g1)
endif()

if(WENDRAKE_USE_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  find_program(WENDRAKE_CCACHE ccache)
  if(WENDRAKE_CCACHE)
    # Paths under the source root are hashed relative to it, so another clone of the same
    # sources (CI next to a working copy) hits the same entries; the working directory is left
    # out of the hash for the same reason.
    set(launcher ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=true
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${WENDRAKE_CCACHE})
    set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
    message(STATUS "Compiler cache: ${WENDRAKE_CCACHE}")
  else()
    message(STATUS "Compiler cache: none (install ccache for faster rebuilds)")
  endif()
endif()

if(WENDRAKE_USE_MOLD)
  find_program(WENDRAKE_MOLD mold)
  if(WENDRAKE_MOLD)
    include(CheckLinkerFlag)
    check_linker_flag(CXX -fuse-ld=mold WENDRAKE_HAVE_FUSE_LD_MOLD)
  endif()
  if(WENDRAKE_HAVE_FUSE_LD_MOLD)
    add_link_options(-fuse-ld=mold)
    message(STATUS "Linker: mold")
  else()
    message(STATUS "Linker: the default (install mold for faster links)")
  endif()
endif()
