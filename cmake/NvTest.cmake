# nv_add_test(NAME <group.area.what> SOURCES <files...> [LIBS <libs...>]
#             [GUI] [BACKEND] [GTEST] [NOQT] [DISCOVER] [TIMEOUT <seconds>])
#
# One executable and its CTest entry. The label is the name's first segment
# (unit, ui, integration); the executable is tst_<name with dots as underscores>.
#   (default)  a Qt Test program linked with Qt Test and the shared test support
#   GTEST      a GoogleTest program; with a QCoreApplication main unless NOQT
#   NOQT       plain GoogleTest with its own main (the server's tests)
#   DISCOVER   one CTest entry per GoogleTest case, prefixed with the name
#   GUI        runs on the offscreen platform
#   BACKEND    needs the private local backend (the nv_backend fixture)
function(nv_add_test)
  cmake_parse_arguments(T "GUI;BACKEND;GTEST;NOQT;DISCOVER" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_NAME OR NOT T_SOURCES)
    message(FATAL_ERROR "nv_add_test needs NAME and SOURCES")
  endif()
  string(REPLACE "." "_" target "tst_${T_NAME}")
  string(REGEX MATCH "^[^.]+" label "${T_NAME}")
  add_executable(${target} ${T_SOURCES})
  target_link_libraries(${target} PRIVATE ${T_LIBS})
  if(T_NOQT)
    find_package(GTest REQUIRED)
    target_link_libraries(${target} PRIVATE GTest::gtest_main)
    set_target_properties(${target} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  elseif(T_GTEST)
    find_package(GTest REQUIRED)
    target_link_libraries(${target} PRIVATE nv_gtest_qt_main nv_test_support GTest::gtest)
  else()
    target_link_libraries(${target} PRIVATE nv_test_support)
  endif()

  # No keychain service under test: the session store must notice that by itself.
  set(env "DBUS_SESSION_BUS_ADDRESS=disabled:")
  if(T_GUI)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  if(T_BACKEND)
    list(APPEND env ${NV_TEST_BACKEND_ENV})
  endif()
  set(timeout 120)
  if(T_BACKEND)
    set(timeout 300)
  endif()
  if(T_TIMEOUT)
    set(timeout ${T_TIMEOUT})
  endif()

  if(T_DISCOVER)
    include(GoogleTest)
    gtest_discover_tests(${target} TEST_PREFIX "${T_NAME}." DISCOVERY_MODE PRE_TEST
      PROPERTIES LABELS ${label} TIMEOUT ${timeout} ENVIRONMENT "${env}")
  else()
    add_test(NAME ${T_NAME} COMMAND ${target})
    set_tests_properties(${T_NAME} PROPERTIES LABELS ${label} TIMEOUT ${timeout} ENVIRONMENT "${env}")
    if(T_BACKEND)
      set_tests_properties(${T_NAME} PROPERTIES FIXTURES_REQUIRED nv_backend RESOURCE_LOCK nv_backend)
    endif()
  endif()
endfunction()
