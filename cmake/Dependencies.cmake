# Every outside library the layers use, gathered behind one interface target.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(CURL REQUIRED)
find_package(Boost 1.81 REQUIRED)
# A baseline of the JSON benchmark only.
if(ORVANE_BUILD_BENCH)
  find_package(simdjson REQUIRED)
endif()

pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(RSVG REQUIRED IMPORTED_TARGET librsvg-2.0)
pkg_check_modules(SECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(CMARK REQUIRED IMPORTED_TARGET libcmark-gfm)
pkg_check_modules(GUMBO REQUIRED IMPORTED_TARGET gumbo)
pkg_check_modules(TREESITTER REQUIRED IMPORTED_TARGET tree-sitter)
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)

find_path(TL_EXPECTED_INCLUDE tl/expected.hpp REQUIRED)
find_path(HTTPLIB_INCLUDE httplib.h REQUIRED)
find_path(DATE_INCLUDE date/tz.h REQUIRED)
find_path(STB_INCLUDE stb/stb_image.h REQUIRED)
find_library(CMARK_EXTENSIONS_LIB cmark-gfm-extensions REQUIRED)
find_library(DATE_TZ_LIB date-tz)

# The SVG library is loaded when the first icon is drawn (platform/ui/gpu/svg_rasterizer.cpp), not
# at every start: its headers only, not its libraries.
add_library(orvane_rsvg_headers INTERFACE)
target_include_directories(orvane_rsvg_headers SYSTEM INTERFACE
  $<TARGET_PROPERTY:PkgConfig::RSVG,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_options(orvane_rsvg_headers INTERFACE $<TARGET_PROPERTY:PkgConfig::RSVG,INTERFACE_COMPILE_OPTIONS>)

add_library(orvane_thirdparty INTERFACE)
add_library(orvane::thirdparty ALIAS orvane_thirdparty)
target_include_directories(orvane_thirdparty SYSTEM INTERFACE
  ${TL_EXPECTED_INCLUDE} ${HTTPLIB_INCLUDE} ${DATE_INCLUDE} ${STB_INCLUDE} ${Boost_INCLUDE_DIRS})
target_compile_definitions(orvane_thirdparty INTERFACE
  SPDLOG_FMT_EXTERNAL BOOST_ASIO_NO_DEPRECATED BOOST_BEAST_USE_STD_STRING_VIEW)
target_link_libraries(orvane_thirdparty INTERFACE
  fmt::fmt spdlog::spdlog OpenSSL::SSL OpenSSL::Crypto CURL::libcurl Threads::Threads
  PkgConfig::SDL2 PkgConfig::EPOXY PkgConfig::EGL PkgConfig::FREETYPE PkgConfig::HARFBUZZ
  PkgConfig::FONTCONFIG orvane_rsvg_headers PkgConfig::SECRET PkgConfig::ICU PkgConfig::CMARK
  ${CMARK_EXTENSIONS_LIB} PkgConfig::GUMBO PkgConfig::TREESITTER PkgConfig::WEBP PkgConfig::X11)
if(DATE_TZ_LIB)
  target_link_libraries(orvane_thirdparty INTERFACE ${DATE_TZ_LIB})
  target_compile_definitions(orvane_thirdparty INTERFACE USE_OS_TZDB=1)
endif()
