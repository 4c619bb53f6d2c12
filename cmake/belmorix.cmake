# belmorix_test(NAME <name> LABEL <label> [PROCESSORS <n>] SOURCES <files...> LIBS <targets...>)
# One GoogleTest executable; every case becomes its own CTest test so that
# `ctest -j` spreads them over the cores. A parameterised case is named by its
# suite's name generator alone: without NO_PRETTY_VALUES CTest would append
# the parameter as GoogleTest prints it, raw object bytes for our structs.
# PROCESSORS: each case counts as that many tests in `ctest -j`, for suites
# whose cases keep several cores busy against time limits of the program's.
function(belmorix_test)
  cmake_parse_arguments(T "" "NAME;LABEL;PROCESSORS" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} core_testing GTest::gtest_main)
  # Tests of a whole application's window (*_window_test) run one at a time: each starts a web
  # view on a virtual display and the program on its fixed ports, and several at once starve
  # one another of the time their pages need to come up.
  set(lock)
  if(T_NAME MATCHES "_window_test$")
    set(lock RESOURCE_LOCK application_window)
  endif()
  # Tests of how long a thread looks for work before it sleeps (*_linger_test) time real
  # gaps of tens of microseconds: beside other tests on a machine of two cores their
  # threads wait for a processor longer than that, so they run alone.
  if(T_NAME MATCHES "_linger_test$")
    set(lock RUN_SERIAL TRUE)
  endif()
  if(T_PROCESSORS)
    list(APPEND lock PROCESSORS ${T_PROCESSORS})
  endif()
  gtest_discover_tests(${T_NAME} NO_PRETTY_VALUES PROPERTIES LABELS ${T_LABEL} ${lock} DISCOVERY_TIMEOUT 30)
endfunction()

# One test executable per <dir>/<name>_test.cpp, so a folder's suites build
# and fail independently.
function(belmorix_folder_tests PREFIX LABEL DIR)
  file(GLOB tests CONFIGURE_DEPENDS ${DIR}/*_test.cpp)
  foreach(t ${tests})
    get_filename_component(name ${t} NAME_WE)
    belmorix_test(NAME ${PREFIX}_${name} LABEL ${LABEL} SOURCES ${t} LIBS ${ARGN})
  endforeach()
endfunction()
