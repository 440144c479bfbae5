# kavrel_library(<name> DEPS <targets...>)
# One static library per folder, built from every .cpp below the calling folder.
# Headers are included by their path from the repository root ("link/communicate.h").
function(kavrel_library name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER srcs INCLUDE REGEX "\\.cpp$")
  if(srcs)
    file(GLOB_RECURSE hdrs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    add_library(${name} STATIC ${srcs} ${hdrs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${A_DEPS})
  endif()
endfunction()

# kavrel_tests(<folder> DEPS <targets...>)
# One test program per tested folder, from every .cpp in tests/<folder>/.
function(kavrel_tests folder)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  set(exe test_${folder})
  add_executable(${exe} ${srcs})
  target_link_libraries(${exe} PRIVATE ${A_DEPS} testsupport GTest::gtest GTest::gmock)
  # A few shards per program rather than one process per test: every process pays for
  # the sanitizers' and Qt's start-up, and CI machines may have only two cores.
  set(shards 4)
  math(EXPR last "${shards} - 1")
  foreach(shard RANGE 0 ${last})
    add_test(NAME ${exe}_${shard} COMMAND ${exe} --gtest_brief=1)
    set_tests_properties(${exe}_${shard} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KAVREL_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures;GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${shard}"
      TIMEOUT 900)
  endforeach()
endfunction()
