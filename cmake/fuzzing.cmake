# belmorix_fuzzers(NAME <target> FUZZERS <*_fuzz.cpp...> SOURCES <files...>
#                  INCLUDES <dirs...> DEPENDS <files...> LIBS <link flags...>)
# libFuzzer targets, compiled with clang by custom commands so the rest of the
# build needs no second compiler. They are built with everything else (one
# command per source, so Ninja's job limit holds) into
# ${CMAKE_BINARY_DIR}/fuzz/<fuzzer name>, each linked with all of SOURCES;
# their tests only run them. Without a clang that has libFuzzer and C++23
# nothing is built and the tests skip.
set(BELMORIX_FUZZ_DIR ${CMAKE_BINARY_DIR}/fuzz)
set(BELMORIX_FUZZ_FLAGS -std=c++23 -g1 -O1 -fsanitize=address,undefined -fno-sanitize-recover=undefined)

# A clang found once is kept in the cache; none found is looked for again at
# the next configure, so installing one later is enough.
function(belmorix_find_fuzz_cxx)
  if(BELMORIX_FUZZ_CXX)
    return()
  endif()
  set(probe_dir ${CMAKE_BINARY_DIR}/fuzz_probe)
  file(WRITE ${probe_dir}/probe.cpp "#include <expected>\nstd::expected<int, int> f() { return 1; }\n"
    "extern \"C\" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return *f() - 1; }\n")
  foreach(name clang++-19 clang++-18 clang++-17 clang++-16 clang++)
    unset(candidate)
    find_program(candidate ${name} NO_CACHE)
    if(NOT candidate)
      continue()
    endif()
    execute_process(COMMAND ${candidate} -std=c++23 -fsanitize=fuzzer,address ${probe_dir}/probe.cpp -o ${probe_dir}/probe
      RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
    if(rc EQUAL 0)
      set(BELMORIX_FUZZ_CXX ${candidate} CACHE FILEPATH "clang++ with libFuzzer and C++23 for the fuzz targets")
      message(STATUS "Fuzz targets built with ${candidate}")
      return()
    endif()
  endforeach()
  message(STATUS "No clang++ with libFuzzer and C++23 <expected>: fuzz targets not built, their tests skip "
    "(scripts/install-deps.sh installs clang-19 and libclang-rt-19-dev)")
endfunction()

function(belmorix_fuzzers)
  cmake_parse_arguments(F "" "NAME" "FUZZERS;SOURCES;INCLUDES;DEPENDS;LIBS" ${ARGN})
  belmorix_find_fuzz_cxx()
  if(NOT BELMORIX_FUZZ_CXX)
    return()
  endif()
  list(TRANSFORM F_INCLUDES PREPEND -I OUTPUT_VARIABLE includes)
  set(obj_dir ${BELMORIX_FUZZ_DIR}/obj)
  set(shared_objects)
  set(i 0)
  foreach(src ${F_SOURCES} ${F_FUZZERS})
    get_filename_component(file ${src} NAME)
    # Numbered, since sources from different folders may share a name.
    set(obj ${obj_dir}/${i}-${file}.o)
    math(EXPR i "${i} + 1")
    add_custom_command(OUTPUT ${obj}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${obj_dir}
      COMMAND ${BELMORIX_FUZZ_CXX} ${BELMORIX_FUZZ_FLAGS} -fsanitize=fuzzer-no-link ${includes}
        -MD -MF ${obj}.d -c ${src} -o ${obj}
      DEPENDS ${src} ${F_DEPENDS}
      DEPFILE ${obj}.d
      COMMENT "Compiling ${file} for fuzzing"
      VERBATIM)
    if(src IN_LIST F_FUZZERS)
      set(object_of_${file} ${obj})
    else()
      list(APPEND shared_objects ${obj})
    endif()
  endforeach()
  set(outputs)
  foreach(fuzzer ${F_FUZZERS})
    get_filename_component(file ${fuzzer} NAME)
    get_filename_component(name ${fuzzer} NAME_WE)
    set(out ${BELMORIX_FUZZ_DIR}/${name})
    add_custom_command(OUTPUT ${out}
      COMMAND ${BELMORIX_FUZZ_CXX} ${BELMORIX_FUZZ_FLAGS} -fsanitize=fuzzer ${object_of_${file}} ${shared_objects}
        ${F_LIBS} -o ${out}
      DEPENDS ${object_of_${file}} ${shared_objects}
      COMMENT "Linking fuzzer ${name}"
      VERBATIM)
    list(APPEND outputs ${out})
  endforeach()
  add_custom_target(${F_NAME} ALL DEPENDS ${outputs})
endfunction()
