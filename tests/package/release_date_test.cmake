# The release date in the form the package changelog's trailer needs (cmake/Packaging.cmake), against
# GNU date over days where calendars go wrong: month ends, leap days, century years. A date that is
# no day of the calendar must stop the configure with the setting named.
#   cmake -DSOURCE_DIR=... -P release_date_test.cmake
cmake_minimum_required(VERSION 3.25)

set(module "${SOURCE_DIR}/cmake/Packaging.cmake")
include("${module}")
find_program(DATE date REQUIRED)
set(failed 0)
set(checked 0)

foreach(year 1999 2000 2001 2024 2026 2100)
  foreach(month 01 02 03 04 05 06 07 08 09 10 11 12)
    foreach(day 01 09 28 29 30 31)
      set(date "${year}-${month}-${day}")
      execute_process(COMMAND ${DATE} -u -R -d "${date}" RESULT_VARIABLE rc OUTPUT_VARIABLE expected
                      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(NOT rc EQUAL 0)
        continue()  # no such day; the refusals below cover those
      endif()
      cvn_rfc2822_date("${date}" text)
      math(EXPR checked "${checked} + 1")
      if(NOT text STREQUAL expected)
        message("FAIL ${date}: \"${text}\", expected \"${expected}\"")
        math(EXPR failed "${failed} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()

foreach(bad "2023-02-29" "1900-02-29" "2026-04-31" "2026-13-01" "2026-00-10" "2026-01-00" "0000-01-01"
            "2026-1-01" "26-01-01" "2026-12-18x" "2026/12/18" "")
  execute_process(COMMAND ${CMAKE_COMMAND} "-DCVN_RELEASE_DATE=${bad}" -P "${module}"
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  string(FIND "${err}" "CVN_RELEASE_DATE=\"${bad}\"" at)
  if(rc EQUAL 0 OR at EQUAL -1)
    message("FAIL \"${bad}\" should be refused with the setting named, got exit ${rc}:\n${err}")
    math(EXPR failed "${failed} + 1")
  endif()
endforeach()

if(failed GREATER 0 OR checked LESS 300)
  message(FATAL_ERROR "${failed} failed, ${checked} dates compared")
endif()
message("${checked} dates compared, every bad one refused")
