# Fails when a library other than the window's links Qt Widgets, directly or
# through what it links, and when the headless test executable carries the
# Widgets library. Run as a test:
#   cmake -DCLOSURES=FILE -DWIDGETS_ALLOWED=tonalyx_ui -DHEADLESS=EXE -P widgets_link_check.cmake
# FILE holds one line per library, "name: dependency;dependency;...", the
# whole closure of its link interface (written at configure time by
# tests/CMakeLists.txt).
cmake_minimum_required(VERSION 3.25)
file(STRINGS "${CLOSURES}" lines)
set(failures "")
set(allowed_has_widgets FALSE)
foreach(line IN LISTS lines)
  string(REGEX MATCH "^([^:]+): (.*)$" _ "${line}")
  set(library "${CMAKE_MATCH_1}")
  set(closure "${CMAKE_MATCH_2}")
  string(REPLACE "," ";" closure "${closure}")
  if(library STREQUAL "tonalyx_cli")
    message(STATUS "tonalyx_cli links: ${closure}")
  endif()
  if("Qt6::Widgets" IN_LIST closure)
    if(library STREQUAL WIDGETS_ALLOWED)
      set(allowed_has_widgets TRUE)
    else()
      list(APPEND failures "${library} links Qt6::Widgets")
    endif()
  endif()
endforeach()
# The walk must see Widgets where it is: else it proves nothing.
if(NOT allowed_has_widgets)
  list(APPEND failures "${WIDGETS_ALLOWED} shows no Qt6::Widgets: the link walk is broken")
endif()

execute_process(COMMAND ldd "${HEADLESS}" OUTPUT_VARIABLE shared RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  list(APPEND failures "ldd ${HEADLESS} failed")
elseif(shared MATCHES "libQt6Widgets")
  list(APPEND failures "${HEADLESS} loads libQt6Widgets")
elseif(NOT shared MATCHES "libQt6Core")
  list(APPEND failures "ldd shows no libQt6Core in ${HEADLESS}: the check reads the wrong file")
endif()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "Qt Widgets outside the window:\n  ${text}")
endif()
message(STATUS "Qt Widgets only in ${WIDGETS_ALLOWED}")
