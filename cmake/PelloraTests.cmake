# pellora_add_tests(LIBS ...): every test_*.cpp of the calling folder becomes
# its own test executable, linked with the given libraries and the shared
# test support (which brings the test main).
#
# A test source whose comment says "// Runs threads: ..." on a line of its
# own names a program whose code runs threads: its tests get the CTest
# label "threads", and the program is listed in threaded_tests.txt of the
# build folder, which the ThreadSanitizer job runs (scripts/sanitize.sh).

# The CTest properties of the tests of `target` built from `source`: the
# offscreen Qt platform, and the label "threads" when the source says it
# runs threads (the program is then listed).
function(pellora_test_properties target source out)
  set(properties ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  file(STRINGS ${source} runs_threads REGEX "^// Runs threads:" LIMIT_COUNT 1)
  if(runs_threads)
    set_property(GLOBAL APPEND PROPERTY PELLORA_THREADED_TESTS ${target})
    list(APPEND properties LABELS threads)
  endif()
  set(${out} ${properties} PARENT_SCOPE)
endfunction()

# Writes the list of threaded test programs, one a line; called once, after
# every test folder.
function(pellora_write_threaded_tests)
  get_property(programs GLOBAL PROPERTY PELLORA_THREADED_TESTS)
  list(SORT programs)
  list(JOIN programs "\n" text)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/threaded_tests.txt CONTENT "${text}\n")
endfunction()

function(pellora_add_tests)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
  file(RELATIVE_PATH prefix ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" prefix "${prefix}")
  foreach(src ${test_sources})
    get_filename_component(name ${src} NAME_WE)
    set(target ${prefix}_${name})
    add_executable(${target} ${src})
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} test_support pellora_warnings)
    target_compile_options(${target} PRIVATE ${PELLORA_TEST_COMPILE_OPTIONS})
    target_compile_definitions(${target} PRIVATE
      PELLORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      PELLORA_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
    pellora_test_properties(${target} ${src} properties)
    gtest_discover_tests(${target} TEST_PREFIX "${prefix}." DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
  endforeach()
endfunction()
