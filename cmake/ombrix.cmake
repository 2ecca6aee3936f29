# One library per layer, its sources found by folder: every .cc below the
# listed folders except *_test.cc (the layer's tests), *_bench.cc,
# *_fuzz.cc and *_main.cc (a program's entry). Tests beside their code are
# gathered into <name>_tests, and each
# test case runs as its own ctest test, in its own process.
#
#   ombrix_layer(NAME <name> [SHARED] DIRS <folder...>
#                [DEPS <libs...>] [TEST_DEPS <libs...>])
function(ombrix_layer)
  cmake_parse_arguments(L "SHARED" "NAME" "DIRS;DEPS;TEST_DEPS" ${ARGN})
  set(srcs)
  set(tests)
  foreach(d ${L_DIRS})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${d}/*.cc")
    foreach(f ${found})
      if(f MATCHES "_test\\.cc$")
        list(APPEND tests ${f})
      elseif(NOT f MATCHES "_(bench|fuzz|main)\\.cc$")
        list(APPEND srcs ${f})
      endif()
    endforeach()
  endforeach()
  if(NOT srcs)
    # A layer whose code is not written yet: an empty interface, so that the
    # layers above it can already name it.
    add_library(${L_NAME} INTERFACE)
    target_include_directories(${L_NAME} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${L_NAME} INTERFACE ${L_DEPS})
    return()
  endif()
  if(L_SHARED)
    add_library(${L_NAME} SHARED ${srcs})
  else()
    add_library(${L_NAME} STATIC ${srcs})
  endif()
  target_include_directories(${L_NAME} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${L_NAME} PUBLIC ${L_DEPS})
  if(OMBRIX_FUZZ)
    # The fuzz configuration has no tests and builds a layer only for a fuzz
    # target that links it.
    set_target_properties(${L_NAME} PROPERTIES EXCLUDE_FROM_ALL ON)
  elseif(tests)
    foreach(t ${tests})
      # ctest splits discovered names at ';', which would turn one test into
      # entries that run nothing and pass.
      file(STRINGS ${t} bad_names REGEX "TEST_CASE[(]\"[^\"]*[;]")
      if(bad_names)
        message(FATAL_ERROR "${t}: a test name holds ';'")
      endif()
    endforeach()
    add_executable(${L_NAME}_tests ${tests})
    target_link_libraries(${L_NAME}_tests PRIVATE ${L_NAME} ombrix_testing ${L_TEST_DEPS})
    doctest_discover_tests(${L_NAME}_tests TEST_PREFIX "${L_NAME}: ")
  endif()
endfunction()
