# Build helpers: one static library per subsystem folder, one test program per test folder.
# Sources are globbed so a new file joins its library without touching the build files.

# quorbel_library_of(NAME "SOURCES" [DEPS ...]): static library NAME of the listed sources.
function(quorbel_library_of name sources)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()

# quorbel_library(NAME DIR [DEPS ...]): every .cpp below DIR becomes library NAME, but for the
# folders below DIR with a CMakeLists.txt of their own, which build their own target.
function(quorbel_library name dir)
  set(root ${CMAKE_SOURCE_DIR}/${dir})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${root}/*.cpp ${root}/*.c)
  file(GLOB_RECURSE nested CONFIGURE_DEPENDS ${root}/*/CMakeLists.txt)
  foreach(build_file ${nested})
    get_filename_component(folder ${build_file} DIRECTORY)
    set(kept)
    foreach(source ${sources})
      string(FIND "${source}" "${folder}/" at)
      if(NOT at EQUAL 0)
        list(APPEND kept ${source})
      endif()
    endforeach()
    set(sources ${kept})
  endforeach()
  if(sources)
    quorbel_library_of(${name} "${sources}" ${ARGN})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()

# quorbel_test(NAME DIR [DEPS ...]): every .cpp below tests/DIR becomes test program NAME,
# registered with CTest test by test. Tests run the virtual GP2X headless (virtual time, no window).
function(quorbel_test name dir)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${dir}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources} ${CMAKE_SOURCE_DIR}/tests/support/test_environment.cpp)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    QUORBEL_SOURCE_DIR_PATH="${CMAKE_SOURCE_DIR}" QUORBEL_BINARY_DIR_PATH="${CMAKE_BINARY_DIR}")
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main pthread)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endfunction()
