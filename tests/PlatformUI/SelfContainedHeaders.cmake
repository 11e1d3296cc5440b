# Every header of the widget layer and the kit compiles on its own: the build makes one translation
# unit per header that includes nothing else, so a header leaning on its includer's includes fails here.
file(GLOB KORVEL_UI_HEADERS CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/Src/Platform/UI/*.h ${CMAKE_SOURCE_DIR}/Src/Kit/UI/*.h)
set(units)
foreach(header IN LISTS KORVEL_UI_HEADERS)
  file(RELATIVE_PATH included ${CMAKE_SOURCE_DIR}/Src ${header})
  string(MAKE_C_IDENTIFIER ${included} name)
  set(unit ${CMAKE_CURRENT_BINARY_DIR}/headers_alone/${name}.cpp)
  file(CONFIGURE OUTPUT ${unit} CONTENT "#include \"${included}\"\n")
  list(APPEND units ${unit})
endforeach()
add_library(korvel_ui_headers_alone OBJECT ${units})
set_target_properties(korvel_ui_headers_alone PROPERTIES AUTOMOC OFF)
target_link_libraries(korvel_ui_headers_alone PRIVATE korvel_ui)
