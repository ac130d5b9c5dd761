# nv_feature(<name> [DEPENDS <other feature libs>...] [LIBS <extra libs>...])
#
# Builds a feature folder app/features/<name> as two static libraries:
#   nv_<name>     domain/, data/ and the top level of presentation/ (states and
#                 controllers): no widgets, unit-testable without a window
#   nv_<name>_ui  presentation/screens/ and presentation/widgets/
# Sources are collected from those folders, so adding a file needs no edit here.
# Features are configured in dependency order (app/CMakeLists.txt), so the screens of
# every feature named in DEPENDS exist when this one links them.
function(nv_feature name)
  cmake_parse_arguments(F "" "" "DEPENDS;LIBS" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB core_sources CONFIGURE_DEPENDS
    ${dir}/domain/*.cpp ${dir}/domain/*.h
    ${dir}/data/*.cpp ${dir}/data/*.h
    ${dir}/presentation/*.cpp ${dir}/presentation/*.h)
  file(GLOB ui_sources CONFIGURE_DEPENDS
    ${dir}/presentation/screens/*.cpp ${dir}/presentation/screens/*.h
    ${dir}/presentation/widgets/*.cpp ${dir}/presentation/widgets/*.h)
  if(core_sources)
    add_library(nv_${name} STATIC ${core_sources})
    set(scope PUBLIC)
  else()
    add_library(nv_${name} INTERFACE) # a feature that has only screens so far
    set(scope INTERFACE)
  endif()
  target_link_libraries(nv_${name} ${scope} nv_core nv_records ${F_DEPENDS} ${F_LIBS})
  set_property(GLOBAL APPEND PROPERTY NV_FEATURE_LIBS nv_${name})
  if(ui_sources)
    add_library(nv_${name}_ui STATIC ${ui_sources})
    set(ui_depends "")
    foreach(dep IN LISTS F_DEPENDS)
      if(TARGET ${dep}_ui)
        list(APPEND ui_depends ${dep}_ui)
      endif()
    endforeach()
    target_link_libraries(nv_${name}_ui PUBLIC nv_${name} nv_ui ${ui_depends})
    set_property(GLOBAL APPEND PROPERTY NV_FEATURE_LIBS nv_${name}_ui)
  endif()
endfunction()
