# The library and its tests for Windows, cross-built with MinGW-w64 (see mingw-w64-x86_64.cmake)
# and run under Wine by `make test-windows-lib`. Brotli, libsodium and libcurl (over Schannel)
# come from TAMBRY_WINDOWS_DEPS, built by scripts/windows-deps; nlohmann-json is header-only and
# GoogleTest is built here from Debian's sources.
set(TAMBRY_WINDOWS_DEPS "${TAMBRY_ROOT}/build/win-deps/prefix" CACHE PATH "the MinGW builds of the C libraries")
list(APPEND CMAKE_FIND_ROOT_PATH "${TAMBRY_WINDOWS_DEPS}")
# Windows 10 is the oldest system the host supports.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE)

# The Linux headers' directory holds glibc's too, so only nlohmann's own is made visible.
set(TAMBRY_HEADER_ONLY "${CMAKE_CURRENT_BINARY_DIR}/header-only")
file(MAKE_DIRECTORY "${TAMBRY_HEADER_ONLY}")
file(CREATE_LINK /usr/include/nlohmann "${TAMBRY_HEADER_ONLY}/nlohmann" SYMBOLIC)

find_package(CURL REQUIRED CONFIG)
add_library(tambry_windows_deps INTERFACE)
target_include_directories(tambry_windows_deps INTERFACE "${TAMBRY_WINDOWS_DEPS}/include" "${TAMBRY_HEADER_ONLY}")
target_compile_definitions(tambry_windows_deps INTERFACE SODIUM_STATIC)
target_link_libraries(tambry_windows_deps INTERFACE
  CURL::libcurl
  "${TAMBRY_WINDOWS_DEPS}/lib/libsodium.a"
  "${TAMBRY_WINDOWS_DEPS}/lib/libbrotlidec-static.a"
  "${TAMBRY_WINDOWS_DEPS}/lib/libbrotlienc-static.a"
  "${TAMBRY_WINDOWS_DEPS}/lib/libbrotlicommon-static.a")

add_library(tambry_lib STATIC ${TAMBRY_LIB_SOURCES})
target_include_directories(tambry_lib PUBLIC src/lib "${GEN}")
target_link_libraries(tambry_lib PUBLIC tambry_windows_deps)

if(TAMBRY_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest "${CMAKE_CURRENT_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
  # The tests that need neither the embedded page (made by a build-time tool that runs on Linux)
  # nor POSIX processes (the update tests start real installer scripts). Minisign keys and
  # signatures come from libsodium here, as the minisign tool does not run under Wine.
  add_executable(tambry_windows_tests
    tests/support.cpp
    tests/loopback_server.cpp
    tests/minisign_key_sodium.cpp
    tests/chosen_path_test.cpp
    tests/commands_test.cpp
    tests/download_test.cpp
    tests/file_io_test.cpp
    tests/fuzz_test.cpp
    tests/manifest_test.cpp
    tests/minisign_test.cpp
    tests/nesting_test.cpp
    tests/semver_test.cpp
    tests/text_test.cpp
    tests/url_test.cpp)
  target_link_libraries(tambry_windows_tests PRIVATE tambry_lib gtest_main gmock)
  # Wine shows the Linux file system as drive Z:.
  target_compile_definitions(tambry_windows_tests PRIVATE TAMBRY_PACKAGE_JSON="Z:${TAMBRY_ROOT}/package.json")
endif()
