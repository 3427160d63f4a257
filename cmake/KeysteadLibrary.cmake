# keystead_layer(NAME [DEPS targets...])
# Builds every .cpp in the calling folder (recursively) into the static library keystead_NAME.
# New files are picked up on the next build without editing any list. A folder with no sources yet
# gives an interface library, so that the layers above can already name it.
function(keystead_layer name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(sources)
    add_library(keystead_${name} STATIC ${sources} ${headers})
    target_include_directories(keystead_${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(keystead_${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(keystead_${name} INTERFACE)
    target_include_directories(keystead_${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(keystead_${name} INTERFACE ${ARG_DEPS})
  endif()
  add_library(keystead::${name} ALIAS keystead_${name})
endfunction()
