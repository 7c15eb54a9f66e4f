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

# A program that links the application's shared library loads it when it runs: a change inside
# the library needs no relink of the eighty test programs. A symbol that went missing still
# fails, when the program starts.
set(CMAKE_LINK_DEPENDS_NO_SHARED ON)

# Unity builds: most of a file's compile time goes to the headers it shares with its
# neighbours, so the sources of one folder (at most eight at a time) compile as one unit.
# Grouping by folder keeps a new file elsewhere from reshuffling the groups; names local to a
# file must stay unique within its folder.
option(WENDRAKE_UNITY_BUILD "Compile the sources of each folder together" ON)
set(WENDRAKE_UNITY_GROUP_SIZE 8 CACHE STRING "Most sources compiled together as one unit")

# Puts the files, in name order, into units <key>_0, <key>_1, ... of at most `size` files each.
function(wendrake_unity_groups target key size)
  set(files ${ARGN})
  list(SORT files)
  set(index 0)
  foreach(abs IN LISTS files)
    math(EXPR chunk "${index} / ${size}")
    set_source_files_properties(${abs} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP "${key}_${chunk}")
    math(EXPR index "${index} + 1")
  endforeach()
endfunction()

function(wendrake_unity_target target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(by_folder)
  set(qmlcache)
  foreach(src IN LISTS sources)
    if(NOT src MATCHES "\\.cpp$" OR src MATCHES "^\\$<")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE abs)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${abs}" NORMALIZE ours)
    cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${abs}" NORMALIZE generated)
    # The QML compiler's units each include the same engine headers for a few hundred lines of
    # their own, all in namespaces of their own: they compile together as well.
    if(generated AND abs MATCHES "/\\.rcc/qmlcache/.+_(qml|js|mjs)\\.cpp$")
      list(APPEND qmlcache ${abs})
      continue()
    endif()
    if(NOT ours OR generated)
      continue()
    endif()
    get_source_file_property(skip ${abs} TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
    if(skip)
      continue()
    endif()
    cmake_path(GET abs PARENT_PATH folder)
    cmake_path(RELATIVE_PATH folder BASE_DIRECTORY ${PROJECT_SOURCE_DIR})
    string(MAKE_C_IDENTIFIER "${folder}" key)
    list(APPEND by_folder_${key} ${abs})
    list(APPEND by_folder ${key})
  endforeach()
  if(NOT by_folder AND NOT qmlcache)
    return()
  endif()
  math(EXPR qmlcache_size "2 * ${WENDRAKE_UNITY_GROUP_SIZE}")
  wendrake_unity_groups(${target} qmlcache ${qmlcache_size} ${qmlcache})
  list(REMOVE_DUPLICATES by_folder)
  foreach(key IN LISTS by_folder)
    wendrake_unity_groups(${target} ${key} ${WENDRAKE_UNITY_GROUP_SIZE} ${by_folder_${key}})
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  # g++ 12 takes a coroutine frame holding a file-local type for a type shared across files once
  # the file is included into a unit, and warns on every such coroutine: noise only.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()

# Applied once every target is defined (called at the end of the top-level list file).
function(wendrake_unity_all)
  if(NOT WENDRAKE_UNITY_BUILD)
    return()
  endif()
  set(pending ${PROJECT_SOURCE_DIR})
  while(pending)
    list(POP_FRONT pending dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND pending ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t IN LISTS targets)
      get_target_property(type ${t} TYPE)
      if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
        wendrake_unity_target(${t})
      endif()
    endforeach()
  endwhile()
endfunction()
