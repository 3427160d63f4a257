# keystead_layer(NAME [DEPS targets...])
# Builds every .cpp in the calling folder (recursively) into the static library keystead_NAME.
# New files are picked up on the next build without editing any list.
function(keystead_layer name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(keystead_${name} STATIC ${sources})
  target_include_directories(keystead_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(keystead_${name} PUBLIC ${ARG_DEPS})
  add_library(keystead::${name} ALIAS keystead_${name})
endfunction()
