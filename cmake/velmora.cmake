# Shared build settings: one warnings target, and helpers that make every module and test alike.

add_library(velmora_warnings INTERFACE)
target_compile_options(velmora_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor -Wcast-align -Woverloaded-virtual
  -Wno-unused-parameter
  # Designated initialisers over in-class defaults are the way definitions are written here; GCC 12
  # would flag every omitted field.
  -Wno-missing-field-initializers)

add_library(velmora_sanitize INTERFACE)
if(VELMORA_SANITIZE)
  target_compile_options(velmora_sanitize INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)
  target_link_options(velmora_sanitize INTERFACE -fsanitize=address,undefined)
endif()

# velmora_module(<target> SOURCES ... [DEPS public-deps...] [PRIVATE_DEPS ...])
# A static library whose headers are included as "<layer>/<module>/<file>.hpp" from src/.
function(velmora_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${M_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${M_DEPS} velmora_sanitize PRIVATE ${M_PRIVATE_DEPS} velmora_warnings)
endfunction()

# velmora_test(<target> SOURCES ... DEPS ...)
# One GoogleTest executable; every test case becomes a CTest test with a time-out.
function(velmora_test name)
  cmake_parse_arguments(T "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_DEPS} velmora_test_support GTest::gtest GTest::gmock velmora_warnings)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120
    ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy;SDL_RENDER_DRIVER=software;VELMORA_ASSETS=${PROJECT_SOURCE_DIR}/assets")
endfunction()

# velmora_bench(<target> SOURCES ... DEPS ...)
function(velmora_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_DEPS} benchmark::benchmark velmora_warnings)
endfunction()
