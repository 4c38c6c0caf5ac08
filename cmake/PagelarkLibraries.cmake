# The program's libraries, made from the sources below PAGELARK_ROOT: the
# platform, the resources, the program itself, and the platform's testing
# library (for tests, the driver, the fuzzers and the benchmarks only). The main build and the
# fuzzers' build both include this file, each with its own compile options.
include(${CMAKE_CURRENT_LIST_DIR}/EmbedFiles.cmake)

find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Network)
find_library(INIPARSER_LIBRARY iniparser REQUIRED)
find_path(INIPARSER_INCLUDE_DIR iniparser.h PATH_SUFFIXES iniparser REQUIRED)

# The platform: our Windows CE and Pocket PC shell services on Qt and POSIX.
file(GLOB PLATFORM_SOURCES CONFIGURE_DEPENDS ${PAGELARK_ROOT}/platform/*.cpp)
add_library(pagelark_platform STATIC ${PLATFORM_SOURCES})
target_include_directories(pagelark_platform PUBLIC ${PAGELARK_ROOT})
target_link_libraries(pagelark_platform PUBLIC Qt6::Widgets Qt6::Network)
set_target_properties(pagelark_platform PROPERTIES AUTOMOC ON)

# What tests need of the platform: a view of its windows, bars and boxes,
# the recorders, and the hooks that run its loop. Never in the program.
file(GLOB PLATFORM_TESTING_SOURCES CONFIGURE_DEPENDS ${PAGELARK_ROOT}/platform/testing/*.cpp)
add_library(pagelark_platform_testing STATIC ${PLATFORM_TESTING_SOURCES})
target_link_libraries(pagelark_platform_testing PUBLIC pagelark_platform)

# The program's resources: tables, and the pictures embedded as bytes.
file(GLOB RESOURCE_IMAGES CONFIGURE_DEPENDS ${PAGELARK_ROOT}/resources/images/*.png)
embed_files(${CMAKE_BINARY_DIR}/resource_images.cpp ${RESOURCE_IMAGES})
file(GLOB RESOURCE_SOURCES CONFIGURE_DEPENDS ${PAGELARK_ROOT}/resources/*.cpp)
add_library(pagelark_resources STATIC ${RESOURCE_SOURCES} ${CMAKE_BINARY_DIR}/resource_images.cpp)
target_include_directories(pagelark_resources PUBLIC ${PAGELARK_ROOT})

# The program itself; its main() goes only into the executable.
file(GLOB PROGRAM_SOURCES CONFIGURE_DEPENDS ${PAGELARK_ROOT}/app/*.cpp ${PAGELARK_ROOT}/settings/*.cpp
     ${PAGELARK_ROOT}/viewer/*.cpp ${PAGELARK_ROOT}/browser/*.cpp ${PAGELARK_ROOT}/editor/*.cpp)
list(REMOVE_ITEM PROGRAM_SOURCES ${PAGELARK_ROOT}/app/main.cpp)
add_library(pagelark_program STATIC ${PROGRAM_SOURCES})
target_include_directories(pagelark_program PUBLIC ${PAGELARK_ROOT} PRIVATE ${INIPARSER_INCLUDE_DIR})
target_link_libraries(pagelark_program PUBLIC pagelark_platform pagelark_resources ${INIPARSER_LIBRARY})
